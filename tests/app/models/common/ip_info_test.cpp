/*
 * Checks that the replies of several IP lookup services come down to the same address and country
 * code. A table pairs a reader function with a sample reply, so one loop covers the JSON services;
 * the line-based Cloudflare trace has its own test. Unusable replies must raise FormatException
 * with one fixed message per format.
 */
#include "app/models/common/ip_info.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/models/common/format_exception.h"

namespace ov {
namespace {

using Reader = IpInfo (*)(const Json&);

TEST(IpInfo, JsonReadersTakeTheirKeys) {
  struct Case {
    Reader read;
    Json json;
  };
  // The readers differ in where the country sits: under cc, country or country_code, or nested in
  // location for IpQuery. Additional keys such as city do no harm.
  const Case cases[] = {
      {&IpInfo::fromIdentMeJson, Json{{"ip", "203.0.113.7"}, {"cc", "JP"}}},
      {&IpInfo::fromIpQueryJson, Json{{"ip", "203.0.113.7"}, {"location", {{"country_code", "JP"}}}}},
      {&IpInfo::fromCountryIsJson, Json{{"ip", "203.0.113.7"}, {"country", "JP"}}},
      {&IpInfo::fromIpInfoIoJson, Json{{"ip", "203.0.113.7"}, {"country", "JP"}, {"city", "Tokyo"}}},
      {&IpInfo::fromGeoJsJson, Json{{"ip", "203.0.113.7"}, {"country_code", "JP"}}},
      {&IpInfo::fromIpWhoIsJson, Json{{"ip", "203.0.113.7"}, {"country_code", "JP"}}},
      {&IpInfo::fromIpSbJson, Json{{"ip", "203.0.113.7"}, {"country_code", "JP"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.json), (IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("JP")})) << c.json.dump();
  }
}

TEST(IpInfo, JsonReadersFailWithInvalidJson) {
  struct Case {
    Reader read;
    Json json;
  };
  // Covers a null country, a numeric address, a list in place of an object, a location that is
  // text or empty, and a country under a key that this reader does not use.
  const Case cases[] = {
      {&IpInfo::fromIdentMeJson, Json{{"ip", "1.1.1.1"}, {"cc", nullptr}}},
      {&IpInfo::fromIdentMeJson, Json{{"ip", 17}, {"cc", "JP"}}},
      {&IpInfo::fromIdentMeJson, Json::array()},
      {&IpInfo::fromIpQueryJson, Json{{"ip", "1.1.1.1"}, {"location", "JP"}}},
      {&IpInfo::fromIpQueryJson, Json{{"ip", "1.1.1.1"}, {"location", Json::object()}}},
      {&IpInfo::fromGeoJsJson, Json{{"ip", "1.1.1.1"}, {"country", "JP"}}},
  };
  for (const auto& c : cases) {
    try {
      c.read(c.json);
      ADD_FAILURE() << c.json.dump();
    } catch (const FormatException& e) {
      EXPECT_EQ(e.message(), QStringLiteral("invalid json"));
    }
  }
}

TEST(IpInfo, CloudflareTrace) {
  const IpInfo info = IpInfo::fromCloudflareTrace(
      QStringLiteral("fl=1f\r\nh=example\nip=198.51.100.1\r=odd\rloc=US\n\nip=203.0.113.7\nloc=JP\nts=1=2"));
  EXPECT_EQ(info, (IpInfo{QStringLiteral("203.0.113.7"), QStringLiteral("JP")}));
  // Keys and values are not trimmed.
  EXPECT_EQ(IpInfo::fromCloudflareTrace(QStringLiteral("ip= 1.1.1.1\nloc=JP ")).countryCode, QStringLiteral("JP "));
  // The first text has no loc. In the second, "=loc=JP" starts with "=", so it has an empty key
  // and does not supply loc either.
  for (const QString& bad : {QStringLiteral("ip=1.1.1.1\nuag=x"), QStringLiteral("=ip\nip=1.1.1.1\n=loc=JP"),
                             QString()}) {
    try {
      IpInfo::fromCloudflareTrace(bad);
      ADD_FAILURE() << bad.toStdString();
    } catch (const FormatException& e) {
      EXPECT_EQ(e.message(), QStringLiteral("invalid trace"));
    }
  }
}

}  // namespace
}  // namespace ov
