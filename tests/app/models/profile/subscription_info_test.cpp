#include "app/models/subscription_info.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

SubscriptionInfo info(qint64 upload, qint64 download, qint64 total, qint64 expire) {
  return SubscriptionInfo{upload, download, total, expire};
}

TEST(SubscriptionUserInfo, ReadsTheHeader) {
  const struct {
    std::optional<QString> header;
    SubscriptionInfo expected;
  } cases[] = {
      {QStringLiteral("upload=1; download=2; total=3; expire=4"), info(1, 2, 3, 4)},
      {QStringLiteral("expire=4;total=3;download=2;upload=1"), info(1, 2, 3, 4)},
      {QStringLiteral("  UpLoad =  10 ;DOWNLOAD=\t20\t"), info(10, 20, 0, 0)},
      {QStringLiteral("upload=1.5e3; download=12.9; total=-7.9"), info(1500, 12, -7, 0)},
      {QStringLiteral("upload=0x1F; download=-0x10; total=+5"), info(31, -16, 5, 0)},
      {QStringLiteral("upload=; download=abc; total; expire=5"), info(0, 0, 0, 5)},
      {QStringLiteral("upload=1; upload=9"), info(9, 0, 0, 0)},
      {QStringLiteral("upload=1; upload=junk"), info(1, 0, 0, 0)},
      {QStringLiteral("other=5; total=8"), info(0, 0, 8, 0)},
      {QStringLiteral("upload=Infinity; download=NaN; total=1e400; expire=1e-400"), info(0, 0, 0, 0)},
      {QStringLiteral("upload=99999999999999999999; download=0x1FFFFFFFFFFFFFFFF"), info(std::numeric_limits<qint64>::max(), 0, 0, 0)},
      {QStringLiteral("upload=1==2; download=.5; total=5.; expire=1e"), info(0, 0, 5, 0)},
      {QStringLiteral(";;;==;"), info(0, 0, 0, 0)},
      {QString(), info(0, 0, 0, 0)},
      {std::nullopt, info(0, 0, 0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(SubscriptionUserInfo, UsageAndExpiry) {
  EXPECT_EQ(info(600, 600, 1000, 0).usage(), 1.0);
  EXPECT_EQ(info(100, 150, 1000, 0).usage(), 0.25);
  EXPECT_EQ(info(-500, 0, 1000, 0).usage(), 0.0);
  EXPECT_EQ(info(600, 600, 0, 0).usage(), std::nullopt);
  EXPECT_EQ(info(0, 0, -1, 0).usage(), std::nullopt);

  const SubscriptionInfo none = SubscriptionInfo::formHString(std::nullopt);
  EXPECT_EQ(none.usage(), std::nullopt);
  EXPECT_EQ(none.expireDate(), std::nullopt);

  const auto date = info(0, 0, 0, 1700000000).expireDate();
  ASSERT_TRUE(date);
  EXPECT_FALSE(date->isUtc());
  EXPECT_EQ(date->millisecondsSinceEpoch(), 1700000000000LL);
  EXPECT_EQ(info(0, 0, 0, std::numeric_limits<qint64>::max()).expireDate(), std::nullopt);
}

TEST(SubscriptionUserInfo, Json) {
  const SubscriptionInfo i = info(1, 2, 3, 4);
  EXPECT_EQ(toJson(i).dump(), R"({"upload":1,"download":2,"total":3,"expire":4})");
  EXPECT_EQ(fromJson<SubscriptionInfo>(Json::parse(R"({"upload":1.9,"download":null})")), info(1, 0, 0, 0));
  EXPECT_THROW(fromJson<SubscriptionInfo>(Json::parse(R"({"total":"3"})")), JsonReadError);
}

}  // namespace
}  // namespace ov
