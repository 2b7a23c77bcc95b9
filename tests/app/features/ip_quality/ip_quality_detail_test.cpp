// What the IP-quality sheet shows for a lookup: its labels and tones, and a failure with and
// without the sources' reasons.
#include "app/features/ip_quality/ip_quality_detail.h"
#include "app/features/ip_quality/ip_quality_labels.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using Lookup = AsyncValue<IpQuality>;

TEST(IpQualityLabels, TypesLevelsFlagsAndReasons) {
  const AppLocalizations en = AppLocalizationsEn();
  EXPECT_EQ(ipTypeLabel(en, IpType::hosting), QStringLiteral("Data center"));
  EXPECT_EQ(ipTypeLabel(en, IpType::mobile), QStringLiteral("Mobile network"));
  EXPECT_EQ(ipQualityLevelTone(IpQualityLevel::normal), IpLevelTone::plain) << "normal keeps the text colour";
  EXPECT_EQ(ipQualityLevelTone(IpQualityLevel::risky), IpLevelTone::error);

  IpQuality q;
  q.type = IpType::residential;
  q.isTor = q.isVpn = true;
  EXPECT_EQ(q.level(), IpQualityLevel::risky);
  EXPECT_EQ(ipQualityLevelLabel(en, q.level()), QStringLiteral("Risky"));
  EXPECT_EQ(ipFlagLabels(en, q), (QList<QString>{QStringLiteral("Tor"), QStringLiteral("VPN")}));
  q.isTor = q.isVpn = false;
  q.isProxy = q.isAbuser = true;
  EXPECT_EQ(ipFlagLabels(en, q), (QList<QString>{QStringLiteral("Abuse history"), QStringLiteral("Proxy")}));
  EXPECT_TRUE(ipFlagLabels(en, IpQuality{}).isEmpty());

  const std::pair<IpQualitySourceStatus, const char*> reasons[] = {
      {IpQualitySourceStatus::noType, "No type"},
      {IpQualitySourceStatus::timeout, "Timeout"},
      {IpQualitySourceStatus::rateLimited, "Rate limited"},
      {IpQualitySourceStatus::failed, "Check failed"},
      {IpQualitySourceStatus::ipMismatch, "Different outbound IP"},
  };
  for (auto [status, text] : reasons) EXPECT_EQ(ipSourceStatusLabel(en, status), QString::fromLatin1(text));
  EXPECT_EQ(ipAsnText(64500), QStringLiteral("AS64500"));
  EXPECT_EQ(ipAsnText(std::nullopt), std::nullopt);
  EXPECT_EQ(shownIp(QStringLiteral("203.0.113.9"), true), QStringLiteral("*****"));
  EXPECT_EQ(shownIp(QStringLiteral("203.0.113.9"), false), QStringLiteral("203.0.113.9"));
}

TEST(IpQualityDetail, FailuresWithAndWithoutTheSourcesReasons) {
  IpQuality q;
  q.ip = QStringLiteral("203.0.113.9");
  const auto everySourceFailed = std::make_exception_ptr(IpQualityLookupException(
      {{IpQualitySource::geoFlags, IpQualitySourceStatus::timeout},
       {IpQualitySource::proxyDetect, IpQualitySourceStatus::rateLimited}}));
  const auto otherFailure = std::make_exception_ptr(std::runtime_error("network"));

  const IpQualityDetail first = ipQualityDetailOf(Lookup::loading());
  EXPECT_TRUE(first.loading);
  EXPECT_FALSE(first.failed) << "the first lookup shows placeholders";

  const IpQualityDetail sources = ipQualityDetailOf(Lookup::error(everySourceFailed));
  EXPECT_TRUE(sources.failed);
  ASSERT_EQ(sources.sources.size(), 2);
  EXPECT_EQ(sources.sources[0], (IpQualitySourceFailure{IpQualitySource::geoFlags, IpQualitySourceStatus::timeout}));
  EXPECT_EQ(sources.sources[1].status, IpQualitySourceStatus::rateLimited);

  const IpQualityDetail other = ipQualityDetailOf(Lookup::error(otherFailure));
  EXPECT_TRUE(other.failed);
  EXPECT_TRUE(other.sources.isEmpty()) << "no Sources section";

  const IpQualityDetail kept = ipQualityDetailOf(Lookup::error(everySourceFailed, q));
  EXPECT_FALSE(kept.failed) << "an earlier value stays shown";
  EXPECT_TRUE(kept.sources.isEmpty());
  EXPECT_EQ(kept.value, q);
  EXPECT_FALSE(ipQualityDetailOf(Lookup::loading(q)).failed);
}

}  // namespace
}  // namespace ov
