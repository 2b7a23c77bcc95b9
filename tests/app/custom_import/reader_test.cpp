/*
 * Feeds small YAML configs to readCustomProfileImport, together with a CustomImportInput that
 * holds the names, labels and sources already stored, and checks the plan that comes back. The
 * plan lists what to create, with the references in groups, rules and dialers rewritten to the
 * final names, so an expected value depends on both the file's text and the input. A refused
 * import throws CustomImportException, which failureOf turns into a value the table of bad files
 * can compare.
 */
#include "app/providers/actions/custom_profile_import.h"

#include <gtest/gtest.h>

#include "app/common/yaml_reader.h"

namespace ov {
namespace {

// The input is taken by value and moved on, so a test can pass one named input to several imports
// without the first one emptying it.
CustomProfileImport importOf(const char* yaml, CustomImportInput input = {}) {
  return readCustomProfileImport(std::move(input), QByteArray(yaml));
}

// The failure of an import, or none when it succeeds.
std::optional<CustomImportException> failureOf(const QByteArray& bytes, CustomImportInput input = {}) {
  // The plan is dropped because just the throw matters here. An exception of another type passes
  // through and fails the test.
  try {
    readCustomProfileImport(std::move(input), bytes);
  } catch (const CustomImportException& e) {
    return e;
  }
  return std::nullopt;
}

// Builds a stored proxy in the same shape as the file's entries. An entry with the same type,
// server and port counts as this proxy even under another name, so the default port 1 lets a test
// decide a match by the server alone.
Json proxy(const char* name, const char* server, Json port = 1) {
  return Json{{"name", name}, {"type", "socks5"}, {"server", server}, {"port", port}};
}

// Broken bytes, broken YAML and a top level that is not a map are unreadable, and so is a map with
// nothing to import: tun with a valid mtu fails that way, while tun beside an empty rules list
// gets far enough to report its bad mtu as an entry failure.
TEST(CustomProfileImport, EachFailureHasItsIssueAndMessage) {
  struct Case {
    QByteArray bytes;
    CustomImportIssue issue;
    QString item;
    QString message;
  };
  const QString unreadable = "This file is not a config that can be imported";
  const Case cases[] = {
      {"\xff\xfe rules: []", CustomImportIssue::unreadable, "", unreadable},
      {"rules: [", CustomImportIssue::unreadable, "", unreadable},
      {"- a\n- b\n", CustomImportIssue::unreadable, "", unreadable},
      {"", CustomImportIssue::unreadable, "", unreadable},
      {"tun:\n  mtu: 1400\n", CustomImportIssue::unreadable, "", unreadable},
      {"mode: rule\n", CustomImportIssue::unreadable, "", unreadable},
      {"rules:\n  - DOMAIN,a.test,DIRECT\n  - foo,bar,DIRECT\n", CustomImportIssue::ruleType, "foo,bar,DIRECT",
       "foo,bar,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"},
      {"dns:\n  ipv6-timeout: soon\n", CustomImportIssue::entry, "DNS", ""},
      {"tun:\n  mtu: big\nrules: []\n", CustomImportIssue::entry, "TUN", ""},
      {"proxy-groups:\n  - {name: G, type: select, interval: often}\n", CustomImportIssue::entry, "G", ""},
      {"proxy-providers:\n  p:\n    type: file\n    health-check: {enable: true, interval: often}\n",
       CustomImportIssue::entry, "p", ""},
  };
  // The issue's index is part of the failure's stored form.
  EXPECT_EQ((QList<int>{int(CustomImportIssue::unreadable), int(CustomImportIssue::ruleType), int(CustomImportIssue::entry)}),
            (QList<int>{0, 1, 2}));
  for (const Case& c : cases) {
    const auto failure = failureOf(c.bytes);
    // Stops the test on an empty optional, which the lines below dereference.
    ASSERT_TRUE(failure) << c.bytes.toStdString();
    EXPECT_EQ(failure->issue(), c.issue) << c.bytes.toStdString();
    EXPECT_EQ(failure->name(), c.item) << c.bytes.toStdString();
    // The table leaves the message empty for entry failures. Their detail just has to be
    // non-empty, and the shown text must be the item, a colon and that detail.
    if (c.issue == CustomImportIssue::entry) {
      EXPECT_FALSE(failure->detail().isEmpty()) << c.bytes.toStdString();
      EXPECT_EQ(customImportMessage(*failure), c.item + ": " + failure->detail());
    } else {
      EXPECT_EQ(customImportMessage(*failure), c.message) << c.bytes.toStdString();
    }
  }
}

// The second A becomes A-01, DIRECT needs a number although no proxy or group holds it, and the
// names "" and "-3" give way to the server, srv.test and s3.test. The list item that is not a map
// is skipped without failing the import.
TEST(CustomProfileImport, ProxiesGetFreeNamesAndReferencesFollowThem) {
  CustomImportInput input;
  // Copy in the file has E's server and port, as the text "443" against the number 443, and is
  // still taken as E, so it is not created. The file's relay has another server than the stored
  // one, so it is a new proxy and becomes relay-01.
  input.proxies = {proxy("E", "1.1.1.1", 443), proxy("relay", "9.9.9.9")};
  // Proxies and groups share one set of names: this stored group turns the file's proxy Other into
  // Other-01.
  input.groupNames = {"Other"};
  const CustomProfileImport plan = importOf(R"(
proxies:
  - {name: Copy, type: socks5, server: 1.1.1.1, port: "443", dialer-proxy: x}
  - {name: A, type: socks5, server: a, port: 1}
  - {name: A, type: socks5, server: b, port: 1}
  - {name: DIRECT, type: socks5, server: d, port: 1}
  - {name: Other, type: socks5, server: o, port: 1}
  - {name: "", type: socks5, server: srv.test, port: 1}
  - {name: "-3", type: socks5, server: s3.test, port: 1}
  - {name: relay, type: socks5, server: r, port: 1}
  - {name: hop, type: socks5, server: h, port: 1, dialer-proxy: relay}
  - not a map
proxy-groups:
  - {name: A, type: select, proxies: [A, Copy, A, hop], default-selected: Copy}
  - {name: " Solo ", type: select, proxies: [Solo]}
  - {name: DIRECT-01, type: select, proxies: [DIRECT]}
rules:
  - MATCH,A
  - DOMAIN,c.test,Copy
  - SUB-RULE,(DOMAIN,x),s
  - SUB-RULE,(DOMAIN,y),s
  - SUB-RULE,(DOMAIN,z),s
tun:
  mtu: 1400
  unknown: 1
)",
                                            input);
  QList<QString> created;
  // The dialer is taken out of the proxy's own JSON and kept in plan.dialers under the proxy's
  // final name.
  for (const Json& p : plan.proxies) {
    created.append(fromUtf8(p["name"].get<std::string>()));
    EXPECT_FALSE(p.contains("dialer-proxy"));
  }
  // The file's own group DIRECT-01 keeps its name: the numbered proxy name skips it.
  EXPECT_EQ(created, (QList<QString>{"A", "A-01", "DIRECT-02", "Other-01", "srv.test", "s3.test", "relay-01", "hop"}));
  // Inside the file, relay means the file's own relay, so hop follows it to relay-01 and not to
  // the stored relay.
  EXPECT_EQ(plan.dialers.value("hop"), "relay-01");
  // Copy was replaced by E, so its dialer is recorded for the stored proxy. The name x matches
  // nothing and stays as written.
  EXPECT_EQ(plan.dialers.value("E"), "x");

  ASSERT_EQ(plan.groups.size(), 3);
  EXPECT_EQ(plan.groups[2].name, "DIRECT-01");
  // The proxies already hold A and A-01, so the group A moves on to A-02.
  EXPECT_EQ(plan.groups[0].name, "A-02");
  // The member A means the proxy and not the group of that name. Its repetition is dropped, and
  // Copy is rewritten to E here and in the default selection.
  EXPECT_EQ(plan.groups[0].proxies, (QList<QString>{"A", "E", "hop"}));
  EXPECT_EQ(plan.groups[0].defaultSelected, "E");
  EXPECT_EQ(plan.groups[1].name, "Solo");
  EXPECT_EQ(plan.groups[0].id, 0);

  QList<QString> rules;
  for (const Rule& r : plan.rules) rules.append(r.rawValue());
  // Rule targets follow the same renaming. SUB-RULE lines are left out and counted instead of
  // failing the import.
  EXPECT_EQ(rules, (QList<QString>{"MATCH,A", "DOMAIN,c.test,E"}));
  EXPECT_EQ(plan.droppedSubRules, 3);
  EXPECT_EQ(plan.overrides.tunOverrideKeys, OrderedSet<TunOverrideKey>{TunOverrideKey::mtu});
  EXPECT_EQ(plan.overrides.tun.mtu, 1400);
}

TEST(CustomProfileImport, NumberedGroupNamesSkipTheFilesOwnGroupNames) {
  struct Case {
    const char* yaml;
    QList<QString> proxies, groups;
  };
  // In the first case the group X finds X held by the proxy and X-01 claimed by a later group of
  // the file, so it becomes X-02. The third case does the same with groups alone: the second G
  // skips G-01.
  const Case cases[] = {
      {"proxies: [{name: X, type: socks5, server: x, port: 1}]\nproxy-groups:\n  - {name: X, type: select}\n"
       "  - {name: X-01, type: select}\n",
       {"X"}, {"X-02", "X-01"}},
      // The proxy takes the stored copy's name and claims nothing.
      {"proxies: [{name: Y, type: socks5, server: s, port: 1}]\nproxy-groups: [{name: Y, type: select}, {name: Y, type: select}]\n", {}, {"Y", "Y-01"}},
      {"proxy-groups:\n  - {name: G, type: select}\n  - {name: G, type: select}\n  - {name: G-01, type: select}\n", {},
       {"G", "G-02", "G-01"}},
  };
  CustomImportInput input;
  input.proxies = {proxy("Stored", "s")};
  for (const Case& c : cases) {
    const CustomProfileImport plan = importOf(c.yaml, input);
    QList<QString> proxies, groups;
    for (const Json& p : plan.proxies) proxies.append(fromUtf8(p["name"].get<std::string>()));
    for (const ProxyGroup& g : plan.groups) groups.append(g.name);
    EXPECT_EQ(proxies, c.proxies) << c.yaml;
    EXPECT_EQ(groups, c.groups) << c.yaml;
  }
}

TEST(CustomProfileImport, AProviderWithoutKeyReusesTheFirstSourceOfItsUrl) {
  CustomImportInput input;
  const QString url = "https://sub.test/shared";
  // Sixteen sources share the URL and differ in their key, so a lookup in hash order would hardly
  // return Sub0 by luck.
  for (int i = 0; i < 16; ++i) {
    const QString label = "Sub" + QString::number(i);
    input.profileLabels.insert(label);
    input.profileSources.insert({"K" + QString::number(i), url}, label);
  }
  const CustomProfileImport plan = importOf(R"(
proxy-providers:
  p: {type: http, url: "https://sub.test/shared"}
proxy-groups:
  - {name: G, type: select, use: [p]}
)",
                                            input);
  EXPECT_TRUE(plan.profiles.isEmpty());
  ASSERT_EQ(plan.groups.size(), 1);
  EXPECT_EQ(plan.groups[0].use, QList<QString>{"Sub0"});
}

TEST(CustomProfileImport, ProvidersAreReusedBySourceOrLabelledUniquely) {
  CustomImportInput input;
  input.profileLabels = {"Sub", "Sub(1)"};
  // A source is the pair of secret key and URL. The provider same matches this one and is reused
  // as Sub, while keyed has the same URL with the key K and becomes a new profile.
  input.profileSources.insert({QString(), "https://sub.test/a"}, "Sub");
  input.ruleProviderLabels = {"rules"};
  const CustomProfileImport plan = importOf(R"(
proxy-providers:
  same: {type: http, url: "https://sub.test/a", health-check: {enable: false, url: x}}
  keyed: {type: http, url: "https://sub.test/a", age-secret-key: K, health-check: {enable: true, url: 5, interval: 60}}
  Sub: {type: file, path: ./p.yaml, filter: 1}
  inline: {type: inline, payload: [{name: x, type: direct}]}
  "  ": {type: file}
  scalar: 5
rule-providers:
  r1: {type: http, url: "https://rules.test/l", behavior: domain}
  r2: {type: http, url: "https://rules.test/l"}
  rules: {type: inline, payload: ["DOMAIN,a.test"]}
proxy-groups:
  - {name: G, type: select, use: [same, keyed, same, unknown], proxies: [DIRECT]}
rules:
  - RULE-SET,r2,DIRECT
  - RULE-SET,rules,G
)",
                                            input);
  QList<QString> labels;
  for (const CustomImportProfile& p : plan.profiles) labels.append(p.label);
  // Sub and Sub(1) are taken, so the file's Sub becomes Sub(2). The provider with a blank name and
  // the one that is a scalar are skipped.
  EXPECT_EQ(labels, (QList<QString>{"keyed", "Sub(2)", "inline"}));
  EXPECT_EQ(plan.profiles[0].ageSecretKey, "K");
  EXPECT_EQ(plan.profiles[0].url, "https://sub.test/a");
  // A file provider brings neither a URL nor content; its path is not turned into either.
  EXPECT_TRUE(plan.profiles[1].url.isEmpty() && plan.profiles[1].content.isEmpty());
  // An inline payload is wrapped under the key proxies. Comparing parsed values keeps the YAML
  // layout out of the test.
  EXPECT_EQ(loadPlainYaml(plan.profiles[2].content), Json::parse(R"({"proxies": [{"name": "x", "type": "direct"}]})"));

  // r2 has the URL of r1 and is folded into it, although just r1 states a behavior.
  ASSERT_EQ(plan.ruleProviders.size(), 2);
  EXPECT_EQ(plan.ruleProviders[0].label, "r1");
  EXPECT_EQ(plan.ruleProviders[1].label, "rules(1)");
  EXPECT_EQ(loadPlainYaml(plan.ruleProviders[1].content), Json::parse(R"({"payload": ["DOMAIN,a.test"]})"));

  ASSERT_EQ(plan.groups.size(), 1);
  // The second same is dropped, and a provider the file does not define keeps its name.
  EXPECT_EQ(plan.groups[0].use, (QList<QString>{"Sub", "keyed", "unknown"}));
  QList<QString> rules;
  for (const Rule& r : plan.rules) rules.append(r.rawValue());
  EXPECT_EQ(rules, (QList<QString>{"RULE-SET,r1,DIRECT", "RULE-SET,rules(1),G"}));

  // Only an enabled health check and set options count; the numbers become texts.
  EXPECT_EQ(plan.overrides.proxyProviders.keys(), (QList<QString>{"keyed", "Sub(2)"}));
  // Overrides are stored under the final label, so the filter of the file's Sub is found under
  // Sub(2).
  EXPECT_EQ(plan.overrides.proxyProviders.value("keyed").healthCheck.url, "5");
  EXPECT_EQ(plan.overrides.proxyProviders.value("Sub(2)").filter, "1");
}

TEST(CustomProfileImport, OverrideSectionsKeepOnlyTheirKnownKeys) {
  const CustomProfileImport plan = importOf(R"(
dns:
  enable: true
  ipv6: true
  something: 1
  fallback-filter: 5
sniffer:
  enable: true
  sniff:
    http: {ports: [80]}
    gopher: {ports: [70]}
ntp:
  enable: true
  dialer-proxy: P
proxies:
  - {name: P, type: socks5, server: p, port: 1}
  - {name: P, type: socks5, server: q, port: 1}
)");
  // An unknown key is ignored, and so is fallback-filter when its value is not a map.
  EXPECT_EQ(plan.overrides.dnsOverrideKeys, (OrderedSet<DnsOverrideKey>{DnsOverrideKey::enable, DnsOverrideKey::ipv6}));
  EXPECT_TRUE(plan.overrides.snifferOverrideKeys.contains(SnifferOverrideKey::sniffHttp));
  // The two keys are enable and the one for http; gopher adds none.
  EXPECT_EQ(plan.overrides.snifferOverrideKeys.size(), 2);
  EXPECT_EQ(plan.overrides.ntpOverrideKeys.size(), 2);
  EXPECT_TRUE(plan.overrides.tunOverrideKeys.isEmpty());
}

}  // namespace
}  // namespace ov
