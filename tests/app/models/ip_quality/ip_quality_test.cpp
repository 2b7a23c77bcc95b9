#include "app/models/ip_quality.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

TEST(IpQuality, ReadsWithDefaultFlagsAndWritesNineKeysInOrder) {
  const IpQuality q = IpQuality::fromJson(
      Json{{"ip", "203.0.113.7"}, {"source", "companyLookup"}, {"type", "hosting"}, {"asn", 13335.9}});
  EXPECT_EQ(q.ip, QStringLiteral("203.0.113.7"));
  EXPECT_EQ(q.source, IpQualitySource::companyLookup);
  EXPECT_EQ(q.type, IpType::hosting);
  EXPECT_EQ(q.asn, 13335);
  EXPECT_FALSE(q.isProxy || q.isVpn || q.isTor || q.isAbuser);
  const Json j = toJson(q);
  EXPECT_EQ(j.dump(),
            R"({"ip":"203.0.113.7","source":"companyLookup","type":"hosting","organization":null,"asn":13335,)"
            R"("isProxy":false,"isVpn":false,"isTor":false,"isAbuser":false})");
  EXPECT_EQ(fromJson<IpQuality>(j), q);
}

TEST(IpQuality, RecordsStoredUnderEarlierSourceNamesStayReadable) {
  const std::pair<const char*, IpQualitySource> cases[] = {
      {"addressEcho", IpQualitySource::addressEcho},     {"identMe", IpQualitySource::addressEcho},
      {"geoFlags", IpQualitySource::geoFlags},           {"ipApiCom", IpQualitySource::geoFlags},
      {"riskQuery", IpQualitySource::riskQuery},         {"ipQuery", IpQualitySource::riskQuery},
      {"privacyLookup", IpQualitySource::privacyLookup}, {"ipLocate", IpQualitySource::privacyLookup},
      {"proxyDetect", IpQualitySource::proxyDetect},     {"proxyCheck", IpQualitySource::proxyDetect},
      {"companyLookup", IpQualitySource::companyLookup}, {"ipApiIs", IpQualitySource::companyLookup},
  };
  for (const auto& [name, source] : cases) {
    const IpQuality q = IpQuality::fromJson(Json{{"ip", "1.1.1.1"}, {"source", name}, {"type", "business"}, {"isVpn", true}});
    EXPECT_EQ(q.source, source) << name;
    EXPECT_TRUE(q.isVpn) << name;
    // Written back under the name it has now.
    EXPECT_EQ(toJson(q)["source"], enumWire(source).toStdString()) << name;
  }
}

TEST(IpQuality, RejectsDamagedRecords) {
  const Json good{{"ip", "1.1.1.1"}, {"source", "addressEcho"}, {"type", "mobile"}};
  const std::vector<std::pair<const char*, Json>> damage = {
      {"ip", nullptr},          {"source", nullptr},       {"type", nullptr},
      {"source", "ipinfo"},     {"type", "datacenter"},    {"ip", 17},
      {"isTor", "yes"},         {"asn", "AS13335"},        {"organization", 5},
  };
  for (const auto& [key, value] : damage) {
    Json j = good;
    j[key] = value;
    EXPECT_THROW(IpQuality::fromJson(j), JsonReadError) << key << "=" << value.dump();
  }
  Json missing = good;
  missing.erase("type");
  EXPECT_THROW(IpQuality::fromJson(missing), JsonReadError);
}

TEST(IpQuality, Level) {
  struct Case {
    IpType type;
    bool proxy, vpn, tor, abuser;
    IpQualityLevel level;
  };
  const Case cases[] = {
      {IpType::residential, false, false, false, false, IpQualityLevel::good},
      {IpType::residential, true, true, false, false, IpQualityLevel::good},
      {IpType::mobile, false, false, false, false, IpQualityLevel::good},
      {IpType::business, false, false, false, false, IpQualityLevel::good},
      {IpType::hosting, false, false, false, false, IpQualityLevel::normal},
      {IpType::hosting, false, false, true, false, IpQualityLevel::risky},
      {IpType::residential, false, false, false, true, IpQualityLevel::risky},
  };
  for (const auto& c : cases) {
    IpQuality q;
    q.type = c.type;
    q.isProxy = c.proxy;
    q.isVpn = c.vpn;
    q.isTor = c.tor;
    q.isAbuser = c.abuser;
    EXPECT_EQ(q.level(), c.level) << textOf(q).toStdString();
  }
}

}  // namespace
}  // namespace ov
