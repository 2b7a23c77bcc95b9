#include <gtest/gtest.h>

#include "app/models/ntp.h"
#include "app/models/sniffer.h"
#include "test_support.h"

namespace ov {
namespace {

TEST(NtpJson, DefaultsFractionsAndWrongTypes) {
  const Ntp ntp = fromJson<Ntp>(Json::object());
  EXPECT_EQ(ntp, Ntp{});
  EXPECT_FALSE(ntp.enable);
  EXPECT_EQ(ntp.port, 123);
  EXPECT_EQ(ntp.interval, 30);
  EXPECT_FALSE(ntp.server.isEmpty());
  EXPECT_EQ(fromJson<Ntp>(Json{{"port", 123.9}}).port, 123);
  EXPECT_THROW(fromJson<Ntp>(Json{{"server", 1}}), JsonReadError);
  EXPECT_THROW(fromJson<Ntp>(Json{{"write-to-system", "no"}}), JsonReadError);
  Ntp custom;
  custom.enable = true;
  custom.dialerProxy = "relay";
  const Json j = toJson(custom);
  EXPECT_EQ(j.size(), 6u);
  EXPECT_EQ(j["dialer-proxy"], "relay");
  EXPECT_EQ(fromJson<Ntp>(j), custom);
}

TEST(NtpSalvage, DamagedServerKeepsTheDefault) {
  test::WarningCapture log;
  const Ntp ntp = Ntp::safeNtpFromJson(Json{{"server", 1}, {"port", 124}});
  EXPECT_EQ(ntp.server, Ntp{}.server);
  EXPECT_EQ(ntp.port, 124);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("ntp config", "server")));
}

TEST(SnifferJson, DefaultsAndPortsAsTexts) {
  const Sniffer s = fromJson<Sniffer>(Json::object());
  EXPECT_FALSE(s.enable);
  EXPECT_TRUE(s.overrideDest);
  EXPECT_TRUE(s.forceDnsMapping);
  EXPECT_TRUE(s.parsePureIp);
  EXPECT_TRUE(s.sniff.isEmpty());

  const Sniffer tls =
      fromJson<Sniffer>(Json::parse(R"({"sniff": {"TLS": {"ports": [443, "8443", null, 1.5]}}})"));
  const SnifferConfig config = tls.sniff.value("TLS");
  EXPECT_EQ(config.ports, (QList<QString>{"443", "8443", "null", "1.5"}));
  EXPECT_EQ(config.overrideDest, std::nullopt);
  EXPECT_EQ(toJson(config), Json::parse(R"({"ports": ["443", "8443", "null", "1.5"]})"));
  const SnifferConfig flagged = fromJson<SnifferConfig>(Json{{"override-destination", false}});
  EXPECT_EQ(toJson(flagged), Json::parse(R"({"ports": [], "override-destination": false})"));
}

TEST(SnifferJson, KeepsProtocolNamesAsWrittenAndFailsOnDamage) {
  const Sniffer s = fromJson<Sniffer>(Json::parse(R"({"sniff": {"tls": {}, "HTTP": {}}})"));
  EXPECT_EQ(s.sniff.keys(), (QList<QString>{"tls", "HTTP"}));
  EXPECT_EQ(s.sniffOf(SnifferOverrideKey::sniffTls), SnifferConfig{});
  EXPECT_FALSE(s.sniff.contains("TLS"));

  const Json bad[] = {
      Json::parse(R"({"sniff": {"HTTP": {"ports": "80"}}})"),
      Json::parse(R"({"sniff": {"HTTP": 80}})"),
      Json::parse(R"({"sniff": [1]})"),
      Json::parse(R"({"force-domain": [1]})"),
      Json::parse(R"({"parse-pure-ip": "true"})"),
  };
  for (const auto& j : bad) EXPECT_THROW(fromJson<Sniffer>(j), JsonReadError) << j.dump();
  EXPECT_EQ(toJson(Sniffer{}).size(), 9u);
}

TEST(SnifferSalvage, DamagedEntriesAreDroppedWhole) {
  struct Case {
    const char* json;
    QList<QString> protocols;
    QString paths;
  };
  const Case cases[] = {
      {R"({"sniff": {"HTTP": {"ports": "80"}}})", {}, "sniff"},
      {R"({"sniff": {"HTTP": {"ports": "80"}, "TLS": {"ports": [443]}}})", {"TLS"},
       "sniff.HTTP"},
  };
  for (const auto& c : cases) {
    test::WarningCapture log;
    const Sniffer s = Sniffer::safeSnifferFromJson(Json::parse(c.json));
    EXPECT_EQ(s.sniff.keys(), c.protocols) << c.json;
    ASSERT_EQ(log.lines().size(), 1) << c.json;
    EXPECT_TRUE(log.lines()[0].startsWith(test::salvagePrefix("sniffer config", c.paths)))
        << log.lines()[0].toStdString();
  }
  // A damaged "ports" beside a valid flag keeps the entry with the flag.
  const Sniffer kept = Sniffer::safeSnifferFromJson(
      Json::parse(R"({"sniff": {"QUIC": {"ports": 1, "override-destination": true}}})"));
  EXPECT_EQ(kept.sniff.value("QUIC").overrideDest, true);
  EXPECT_TRUE(kept.sniff.value("QUIC").ports.isEmpty());
}

TEST(SnifferSniff, WithSniffKeepsPlacesAndAddsNewOnesLast) {
  Sniffer s = fromJson<Sniffer>(Json::parse(R"({"sniff": {"TLS": {"ports": ["443"]}, "HTTP": {}}})"));
  EXPECT_EQ(s.sniffOf(SnifferOverrideKey::sniffQuic), SnifferConfig{});
  EXPECT_FALSE(s.sniff.contains("QUIC"));  // the lookup stores nothing

  const Sniffer withQuic = s.withSniff(SnifferOverrideKey::sniffQuic, SnifferConfig{{"443"}, true});
  EXPECT_EQ(withQuic.sniff.keys(), (QList<QString>{"TLS", "HTTP", "QUIC"}));
  const Sniffer withTls = s.withSniff(SnifferOverrideKey::sniffTls, SnifferConfig{});
  EXPECT_EQ(withTls.sniff.keys(), (QList<QString>{"TLS", "HTTP"}));
  EXPECT_TRUE(withTls.sniffOf(SnifferOverrideKey::sniffTls).ports.isEmpty());
  EXPECT_EQ(s.sniffOf(SnifferOverrideKey::sniffTls).ports, QList<QString>{"443"});  // unchanged
}

}  // namespace
}  // namespace ov
