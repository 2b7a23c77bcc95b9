#include "app/models/override_yaml.h"

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/common/yaml_reader.h"
#include "test_support.h"

namespace ov {
namespace {

std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

QString messageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const MessageException& e) {
    return e.message();
  }
  return QStringLiteral("<no MessageException>");
}

TEST(OverrideJson, FollowsDeclaredOrderAndNestsDottedKeys) {
  const Json j = overrideJson(Dns{}, {DnsOverrideKey::nameserver, DnsOverrideKey::fallbackFilterDomain,
                                      DnsOverrideKey::enable});
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"enable", "nameserver", "fallback-filter"}));
  EXPECT_EQ(j["fallback-filter"], (Json{{"domain", Json::array()}}));
  EXPECT_EQ(overrideJson(Dns{}, {}), Json::object());
  EXPECT_EQ(overrideJson(Dns{}, {DnsOverrideKey::fallbackFilterGeoip}),
            (Json{{"fallback-filter", {{"geoip", true}}}}));

  ProfileTun tun;
  tun.includeUid = {};
  EXPECT_EQ(overrideJson(tun, {TunOverrideKey::includeUid, TunOverrideKey::gso}),
            (Json{{"gso", false}, {"include-uid", Json::array()}}));
  EXPECT_EQ(overrideJson(Ntp{}, {NtpOverrideKey::port}), (Json{{"port", 123}}));
}

TEST(OverrideJson, SnifferFormHoldsTheThreeProtocols) {
  Sniffer s = fromJson<Sniffer>(Json::parse(R"({"sniff": {"tls": {"ports": ["1"]}, "TLS": {"ports": ["443"]}}})"));
  const Json j = overrideJson(s, {SnifferOverrideKey::sniffQuic, SnifferOverrideKey::sniffTls});
  EXPECT_EQ(j.dump(), R"({"sniff":{"TLS":{"ports":["443"]},"QUIC":{"ports":[]}}})");
}

TEST(OverrideYaml, DnsRoundTrip) {
  const OrderedSet<DnsOverrideKey> keys{DnsOverrideKey::enable, DnsOverrideKey::nameserver};
  const QString yaml = overrideYaml(Dns{}, keys);
  EXPECT_EQ(yaml,
            "enable: false\nnameserver:\n  - \"https://doh.pub/dns-query\"\n  - "
            "\"tls://223.5.5.5:853\"\n");
  const DnsOverrideApplied back = applyOverrideYaml(Dns{}, yaml);
  EXPECT_EQ(back.dns, Dns{});
  EXPECT_EQ(back.keys.items(), keys.items());
  EXPECT_EQ(overrideYaml(Dns{}, {}), "{}\n");
}

TEST(OverrideYaml, MultiServerPolicyShowsAsAListAndComesBackJoined) {
  Dns dns;
  dns.nameserverPolicy.insert("geosite:cn", "1.1.1.1;8.8.8.8");
  dns.nameserverPolicy.insert("one.lan", "10.0.0.1");
  const QString yaml = overrideYaml(dns, {DnsOverrideKey::nameserverPolicy});
  EXPECT_EQ(yaml, "nameserver-policy:\n  geosite:cn:\n    - \"1.1.1.1\"\n    - \"8.8.8.8\"\n  "
                  "one.lan: \"10.0.0.1\"\n");
  const DnsOverrideApplied back = applyOverrideYaml(dns, yaml);
  EXPECT_EQ(back.dns.nameserverPolicy,
            (DnsPolicy{{"geosite:cn", "1.1.1.1, 8.8.8.8"}, {"one.lan", "10.0.0.1"}}));
  EXPECT_EQ(back.keys.items(), QList<DnsOverrideKey>{DnsOverrideKey::nameserverPolicy});
}

TEST(OverrideYaml, EmptyTextKeepsValuesAndClearsKeys) {
  Dns dns;
  dns.enable = true;
  dns.nameserverPolicy.insert("a", "1.1.1.1;8.8.8.8");
  for (const QString& text : {QString(), QStringLiteral("  \n# only a comment\n")}) {
    const DnsOverrideApplied r = applyOverrideYaml(dns, text);
    EXPECT_EQ(r.dns, dns);
    EXPECT_TRUE(r.keys.isEmpty());
  }
  // "{}" re-reads the record, the policies normalised by the join.
  const DnsOverrideApplied braces = applyOverrideYaml(dns, "{}");
  EXPECT_TRUE(braces.keys.isEmpty());
  EXPECT_EQ(braces.dns.nameserverPolicy.value("a"), "1.1.1.1, 8.8.8.8");
  EXPECT_TRUE(braces.dns.enable);
}

TEST(OverrideYaml, NestedAndDottedKeysAndDocumentOrder) {
  const DnsOverrideApplied r = applyOverrideYaml(
      Dns{}, "ipv6: true\nfallback-filter:\n  ipcidr: [240.0.0.0/4]\nfallback-filter.geoip: false\n");
  EXPECT_TRUE(r.dns.ipv6);
  EXPECT_EQ(r.dns.fallbackFilter.ipcidr, QList<QString>{"240.0.0.0/4"});
  EXPECT_FALSE(r.dns.fallbackFilter.geoip);
  EXPECT_EQ(r.keys.items(), (QList<DnsOverrideKey>{DnsOverrideKey::ipv6, DnsOverrideKey::fallbackFilterIpcidr,
                                                   DnsOverrideKey::fallbackFilterGeoip}));
}

TEST(OverrideYaml, RefusalsCarryTheirMessages) {
  struct Case {
    std::function<void()> apply;
    QString message;
  };
  const Case cases[] = {
      {[] { applyOverrideYaml(Dns{}, "- enable\n- ipv6\n"); }, "The override must be a map of DNS keys"},
      {[] { applyOverrideYaml(Ntp{}, "just text"); }, "The override must be a map of NTP keys"},
      {[] { applyOverrideYaml(Sniffer{}, "42"); }, "The override must be a map of sniffer keys"},
      {[] { applyOverrideYaml(Dns{}, "enable: true\nbogus: 1\n"); }, "Unknown DNS key: bogus"},
      {[] { applyOverrideYaml(Dns{}, "fallback-filter:\n  country: cn\n"); },
       "Unknown DNS key: fallback-filter.country"},
      {[] { applyOverrideYaml(Ntp{}, "Enable: true\n"); }, "Unknown NTP key: Enable"},
      {[] { applyOverrideYaml(Sniffer{}, "sniff: tls\n"); }, "sniff must be a map"},
      {[] { applyOverrideYaml(Dns{}, "fallback-filter: null\n"); }, "fallback-filter must be a map"},
      {[] { applyOverrideYaml(Sniffer{}, "sniff.tls:\n  ports: [443]\n"); }, "Unknown sniffer key: sniff.tls"},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf(c.apply), c.message);
}

TEST(OverrideYaml, ReaderAndSyntaxErrorsPassThrough) {
  EXPECT_THROW(applyOverrideYaml(Dns{}, "enhanced-mode: fakeip\n"), JsonReadError);
  EXPECT_THROW(applyOverrideYaml(Dns{}, "enable: yes\n"), JsonReadError);  // a text in YAML 1.2
  EXPECT_THROW(applyOverrideYaml(Ntp{}, "port: [1]\n"), JsonReadError);
  EXPECT_THROW(applyOverrideYaml(Dns{}, "enable: [\n"), YamlFormatException);
  EXPECT_THROW(applyOverrideYaml(Dns{}, "nameserver-policy: \"1.1.1.1\"\n"), JsonReadError);
}

TEST(OverrideYaml, HostileDocumentsAreRefusedCleanly) {
  QString deep;
  for (int i = 0; i < 5000; ++i) deep += "[";
  EXPECT_ANY_THROW(applyOverrideYaml(Dns{}, deep));
  QString nested = "nameserver:\n";
  for (int i = 0; i < 600; ++i) nested += QString(2 * (i + 1), u' ') + "- \n";
  EXPECT_ANY_THROW(applyOverrideYaml(Dns{}, nested));
  QString big = "nameserver:\n";
  for (int i = 0; i < 20000; ++i) big += "  - \"tls://10.0.0.1:853\"\n";
  EXPECT_EQ(applyOverrideYaml(Dns{}, big).dns.nameserver.size(), 20000);
}

TEST(OverrideYaml, SnifferProtocolsAnyCaseUnderSniff) {
  Sniffer s;
  s.sniff.insert("BitTorrent", SnifferConfig{{"6881"}, {}});
  const SnifferOverrideApplied r = applyOverrideYaml(s, "sniff:\n  tls:\n    ports: [443]\n");
  EXPECT_EQ(r.keys.items(), QList<SnifferOverrideKey>{SnifferOverrideKey::sniffTls});
  EXPECT_EQ(r.sniffer.sniff.keys(), (QList<QString>{"HTTP", "TLS", "QUIC"}));
  EXPECT_EQ(r.sniffer.sniff.value("TLS").ports, QList<QString>{"443"});
  EXPECT_TRUE(r.sniffer.sniff.value("HTTP").ports.isEmpty());

  const SnifferOverrideApplied round =
      applyOverrideYaml(r.sniffer, overrideYaml(r.sniffer, r.keys));
  EXPECT_EQ(round.sniffer, r.sniffer);
  EXPECT_EQ(round.keys.items(), r.keys.items());
}

TEST(OverrideYaml, NtpApplyKeepsUnnamedValues) {
  Ntp ntp;
  ntp.dialerProxy = "relay";
  const NtpOverrideApplied r = applyOverrideYaml(ntp, "enable: true\ninterval: 60.5\n");
  EXPECT_TRUE(r.ntp.enable);
  EXPECT_EQ(r.ntp.interval, 60);
  EXPECT_EQ(r.ntp.dialerProxy, "relay");
  EXPECT_EQ(r.keys.items(), (QList<NtpOverrideKey>{NtpOverrideKey::enable, NtpOverrideKey::interval}));
}

TEST(OverrideMerge, DnsMergesOnlyTheFallbackFilterFieldByField) {
  const Json profile = Json::parse(
      R"({"enable": true, "fallback-filter": {"geoip": false, "ipcidr": ["1.0.0.0/8"]}, "nameserver-policy": {"a": "1"}})");
  const Json merged = mergeDnsOverride(
      profile, Json::parse(R"({"fallback-filter": {"geoip": true, "domain": ["x"]}, "nameserver-policy": {"b": "2"}, "ipv6": true})"));
  EXPECT_EQ(merged.dump(),
            R"({"enable":true,"fallback-filter":{"geoip":true,"ipcidr":["1.0.0.0/8"],"domain":["x"]},"nameserver-policy":{"b":"2"},"ipv6":true})");
  EXPECT_EQ(mergeDnsOverride(Json("bad"), Json{{"enable", true}}), (Json{{"enable", true}}));
}

TEST(OverrideMerge, SnifferReplacesProtocolsByUpperCasedName) {
  const Json profile =
      Json::parse(R"({"enable": true, "sniff": {"tls": {"ports": [1]}, "http": {"ports": [80]}}})");
  const Json merged = mergeSnifferOverride(profile, Json::parse(R"({"sniff": {"TLS": {"ports": ["443"]}}})"));
  EXPECT_EQ(merged.dump(),
            R"({"enable":true,"sniff":{"http":{"ports":[80]},"TLS":{"ports":["443"]}}})");
}

TEST(OverrideMerge, LegacySniffingListGivesEveryProtocolTheWhitelist) {
  const Json profile =
      Json::parse(R"({"sniffing": ["tls", "http"], "port-whitelist": ["80", "443-8443"]})");
  EXPECT_EQ(rawSniff(profile).dump(),
            R"({"TLS":{"ports":["80","443-8443"]},"HTTP":{"ports":["80","443-8443"]}})");
  const Json merged = mergeSnifferOverride(profile, Json::parse(R"({"sniff": {"QUIC": {"ports": []}}})"));
  EXPECT_EQ(keysOf(merged), (std::vector<std::string>{"sniffing", "port-whitelist", "sniff"}));
  EXPECT_EQ(keysOf(merged["sniff"]), (std::vector<std::string>{"TLS", "HTTP", "QUIC"}));
  EXPECT_EQ(rawSniff(Json{{"sniffing", "tls"}}), Json::object());
  EXPECT_EQ(rawSniff(Json{{"sniffing", {"tls"}}})["TLS"], (Json{{"ports", Json::array()}}));
}

}  // namespace
}  // namespace ov
