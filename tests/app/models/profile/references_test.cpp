#include "app/models/references.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

QList<QString> L(std::initializer_list<const char*> items) {
  QList<QString> out;
  for (const char* i : items) out.append(QString::fromUtf8(i));
  return out;
}
OrderedSet<QString> S(std::initializer_list<const char*> items) {
  const auto list = L(items);
  return OrderedSet<QString>(list.begin(), list.end());
}
RenameMap M(std::initializer_list<std::pair<const char*, const char*>> entries) {
  RenameMap out;
  for (const auto& [k, v] : entries) out.insert(QString::fromUtf8(k), QString::fromUtf8(v));
  return out;
}

Rule rule(const char* line) { return Rule::parse(QString::fromUtf8(line), 1); }

TEST(RuleSetNames, RulesNameTheirProviderAndNestedSets) {
  EXPECT_EQ(RuleReferences::ruleSets(rule("RULE-SET,cn,DIRECT")), L({"cn"}));
  Rule nested = rule("AND,((DOMAIN,x)),REJECT");
  nested.content = QStringLiteral("((RULE-SET , cn ),(DOMAIN,x),(rule-set,ads))");
  EXPECT_EQ(RuleReferences::ruleSets(nested), L({"cn", "ads"}));
  EXPECT_EQ(RuleReferences::ruleSets(rule("DOMAIN,RULE-SET,DIRECT")), L({}));

  const Rule renamed = RuleReferences::renamedRuleSets(nested, M({{"cn", "china"}}));
  EXPECT_EQ(renamed.content, QStringLiteral("((RULE-SET , china ),(DOMAIN,x),(rule-set,ads))"));
  EXPECT_EQ(RuleReferences::renamedRuleSets(rule("RULE-SET,cn,DIRECT"), M({{"cn", "china"}})).ruleProvider,
            QStringLiteral("china"));
  EXPECT_EQ(RuleReferences::renamedRuleSets(nested, {}), nested);
}

ProfileOverrides overridesWith(const OrderedSet<DnsOverrideKey>& dnsKeys,
                               const OrderedSet<SnifferOverrideKey>& snifferKeys = {}) {
  ProfileOverrides o;
  o.dnsOverrideKeys = dnsKeys;
  o.snifferOverrideKeys = snifferKeys;
  return o;
}

TEST(RuleSetNames, OverridesNameSetsInPoliciesFiltersAndSnifferLists) {
  ProfileOverrides o = overridesWith({DnsOverrideKey::nameserverPolicy, DnsOverrideKey::fakeIpFilter},
                                     {SnifferOverrideKey::skipDomain});
  o.dns.nameserverPolicy.insert(QStringLiteral("rule-set:a,b"), QStringLiteral("1.1.1.1"));
  o.dns.nameserverPolicy.insert(QStringLiteral("rule-set:a:b"), QStringLiteral("1.1.1.1"));
  o.dns.proxyServerNameserverPolicy.insert(QStringLiteral("rule-set:unlisted"), QStringLiteral("8.8.8.8"));
  o.dns.fakeIpFilter = L({"RULE-SET,cn,fake-ip", "rule-set:f1,f2", " rule-set:spaced"});
  o.sniffer.skipDomain = L({"rule-set:a:b", "RULE-SET:x"});
  o.sniffer.forceDomain = L({"rule-set:unlisted2"});
  EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), L({"a", "b", "a:b", "f1", "f2", "x"}));

  o.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilterMode);
  o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
  EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), L({"a", "b", "a:b", "cn", "x"}));

  const ProfileOverrides renamed = ProfileOverridesReferences::renamedRuleSets(
      o, M({{"a", "A"}, {"cn", "china"}, {"unlisted", "U"}, {"unlisted2", "U2"}, {"f1", "F1"}}));
  EXPECT_EQ(renamed.dns.nameserverPolicy.keys(), L({"rule-set:A,b", "rule-set:a:b"}));
  EXPECT_EQ(renamed.dns.proxyServerNameserverPolicy.keys(), L({"rule-set:U"}));
  EXPECT_EQ(renamed.dns.fakeIpFilter, L({"RULE-SET,china,fake-ip", "rule-set:F1,f2", " rule-set:spaced"}));
  EXPECT_EQ(renamed.sniffer.skipDomain, L({"rule-set:A:b", "RULE-SET:x"}));
  EXPECT_EQ(renamed.sniffer.forceDomain, L({"rule-set:U2"}));
  EXPECT_EQ(renamed.dnsOverrideKeys, o.dnsOverrideKeys);
  EXPECT_EQ(ProfileOverridesReferences::renamedRuleSets(o, {}), o);

  // Keys that become equal keep the first place with the later value.
  ProfileOverrides clash;
  clash.dns.nameserverPolicy.insert(QStringLiteral("rule-set:a"), QStringLiteral("first"));
  clash.dns.nameserverPolicy.insert(QStringLiteral("x.com"), QStringLiteral("mid"));
  clash.dns.nameserverPolicy.insert(QStringLiteral("rule-set:b"), QStringLiteral("later"));
  const auto merged = ProfileOverridesReferences::renamedRuleSets(clash, M({{"b", "a"}})).dns.nameserverPolicy;
  EXPECT_EQ(merged.keys(), L({"rule-set:a", "x.com"}));
  EXPECT_EQ(merged.value(QStringLiteral("rule-set:a")), QStringLiteral("later"));
}

TEST(DnsServerNames, ProxiesOfServers) {
  const struct {
    const char* server;
    QList<QString> proxies;
  } cases[] = {
      {"https://1.1.1.1/dns-query#My%20Proxy&h3=true", L({"My Proxy"})},
      {"tls://dns.google#a&b", L({"b"})},
      {"tls://dns.google#h3=true", L({})},
      {"ts://node%20one/dns#p", L({"node one", "p"})},
      {"TailScale://n?x=1", L({"n"})},
      {"easytier://#p", L({"p"})},
      {"://host#p", L({"p"})},
      {"udp://1.1.1.1", L({})},
      {"tls://x#bad%zz", L({"bad%zz"})},
      {"tls://x#a%26b", L({"a&b"})},
  };
  for (const auto& c : cases) EXPECT_EQ(dnsServerProxies(QString::fromUtf8(c.server)), c.proxies) << c.server;
}

TEST(DnsServerNames, RenamesKeepTheAddressWhole) {
  const struct {
    const char* server;
    RenameMap map;
    const char* renamed;
  } cases[] = {
      {"https://1.1.1.1/dns-query#My%20Proxy&h3=true", M({{"My Proxy", "a;b"}}),
       "https://1.1.1.1/dns-query#a%3Bb&h3=true"},
      {"tls://x#p", M({{"p", "50% off, now"}}), "tls://x#50%25%20off%2C%20now"},
      {"tls://x#p&h3=true", M({{"p", "a&h3=false#x"}}), "tls://x#a%26h3%3Dfalse%23x&h3=true"},
      {"ts://node/dns#p", M({{"node", "new/host?x#1"}}), "ts://new%2Fhost%3Fx%231/dns#p"},
      {"et://old", M({{"old", "香港 01"}}), "et://香港%2001"},
      {"tls://x#keep=1&other", M({{"keep=1", "no"}}), "tls://x#keep=1&other"},
      {"udp://old#q", M({{"old", "new"}}), "udp://old#q"},
      {"tls://x", M({{"x", "y"}}), "tls://x"},
  };
  for (const auto& c : cases) {
    const QString renamed = renamedDnsServer(QString::fromUtf8(c.server), c.map);
    EXPECT_EQ(renamed, QString::fromUtf8(c.renamed)) << c.server;
    // Whatever the new name holds, the server reads back to exactly the renamed proxies.
    QList<QString> expected;
    for (const QString& old : dnsServerProxies(QString::fromUtf8(c.server))) expected.append(c.map.value(old, old));
    EXPECT_EQ(dnsServerProxies(renamed), expected) << c.server;
  }
}

TEST(DnsServerNames, OverridesProxiesAndTheirRename) {
  ProfileOverrides o = overridesWith({DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy});
  o.dns.nameserver = L({"tls://a#p1"});
  o.dns.fallback = L({"tls://b#p2"});  // not overridden
  o.dns.nameserverPolicy.insert(QStringLiteral("x.com"), QStringLiteral("tls://c#p3; tls://d;tls://e#p1"));
  o.dns.nameserverPolicy.insert(QStringLiteral("y.com"), QStringLiteral("tls://f;tls://g  tls://h"));
  o.ntp.dialerProxy = QStringLiteral("p4");
  EXPECT_EQ(ProfileOverridesReferences::dnsProxies(o).items(), L({"p1", "p3"}));
  EXPECT_EQ(ProfileOverridesReferences::ntpProxy(o), std::nullopt);
  o.ntpOverrideKeys.insert(NtpOverrideKey::dialerProxy);
  EXPECT_EQ(ProfileOverridesReferences::ntpProxy(o), QStringLiteral("p4"));

  const ProfileOverrides r = ProfileOverridesReferences::renamedProxies(o, M({{"p1", "P1"}, {"p2", "P2"}, {"p4", "P4"}}));
  EXPECT_EQ(r.dns.nameserver, L({"tls://a#P1"}));
  EXPECT_EQ(r.dns.fallback, L({"tls://b#P2"}));
  EXPECT_EQ(r.dns.nameserverPolicy.value(QStringLiteral("x.com")), QStringLiteral("tls://c#p3, tls://d, tls://e#P1"));
  EXPECT_EQ(r.dns.nameserverPolicy.value(QStringLiteral("y.com")), QStringLiteral("tls://f;tls://g  tls://h"));
  EXPECT_EQ(r.ntp.dialerProxy, QStringLiteral("P4"));
  EXPECT_EQ(ProfileOverridesReferences::renamedProxies(o, {}), o);

  o.proxyProviders.insert(QStringLiteral("a"), ProxyProviderOptions{});
  o.proxyProviders.insert(QStringLiteral("b"), ProxyProviderOptions{});
  const auto providers = ProfileOverridesReferences::renamedProxyProviders(o, M({{"a", "b"}})).proxyProviders;
  EXPECT_EQ(providers.keys(), L({"b"}));
}

TEST(ProxyNames, InUseAndGroupRenames) {
  ProxyGroup g;
  g.name = QStringLiteral("G");
  g.proxies = L({"a", "b"});
  g.use = L({"a"});
  g.defaultSelected = QStringLiteral("c");
  g.emptyFallback = QStringLiteral("f");
  ProfileOverrides o = overridesWith({DnsOverrideKey::nameserver});
  o.dns.nameserver = L({"tls://x#d"});

  const OrderedSet<QString> used =
      proxyNamesInUse(S({"f", "e", "d", "c", "b", "a", "r", "z"}), L({"e"}), {g}, o, L({"r"}));
  EXPECT_EQ(used.items(), L({"e", "d", "c", "b", "a", "r"}));

  const ProxyGroup renamed = ProxyGroupReferences::renamedProxies(g, M({{"a", "A"}, {"c", "C"}, {"f", "F"}, {"G", "H"}}));
  EXPECT_EQ(renamed.proxies, L({"A", "b"}));
  EXPECT_EQ(renamed.defaultSelected, QStringLiteral("C"));
  EXPECT_EQ(renamed.emptyFallback, QStringLiteral("F"));
  EXPECT_EQ(renamed.name, QStringLiteral("G"));
  EXPECT_EQ(renamed.use, L({"a"}));
  ProxyGroup noMembers;
  EXPECT_EQ(ProxyGroupReferences::renamedProxies(noMembers, M({{"a", "b"}})).proxies, std::nullopt);
}

TEST(ProxyNames, PicksFollowRenames) {
  Profile p;
  p.selectedMap.insert(QStringLiteral("G1"), QStringLiteral("a"));
  p.selectedMap.insert(QStringLiteral("G2"), QStringLiteral("b"));
  p.selectedMap.insert(QStringLiteral("G3"), QStringLiteral("G1"));
  p.currentGroupName = QStringLiteral("G1");
  p.unfoldSet = S({"G1", "G2"});
  OrderedMap<QString, QList<QString>> members;
  members.insert(QStringLiteral("G1"), L({"a", "b"}));
  members.insert(QStringLiteral("G2"), L({"b"}));
  members.insert(QStringLiteral("G3"), L({"G1"}));

  // A proxy rename: only picks whose group listed the proxy change.
  const Profile proxies = ProfileReferences::renamedPicks(p, M({{"a", "A"}, {"G1", "X"}}), false, members);
  EXPECT_EQ(proxies.selectedMap.value(QStringLiteral("G1")), QStringLiteral("A"));
  EXPECT_EQ(proxies.selectedMap.value(QStringLiteral("G2")), QStringLiteral("b"));
  EXPECT_EQ(proxies.selectedMap.value(QStringLiteral("G3")), QStringLiteral("X"));
  EXPECT_EQ(proxies.selectedMap.keys(), L({"G1", "G2", "G3"}));
  EXPECT_EQ(proxies.currentGroupName, QStringLiteral("G1"));
  EXPECT_EQ(proxies.unfoldSet.items(), L({"G1", "G2"}));

  // A group rename moves keys, the current group and the unfolded set; merged keys keep the
  // first place and the later pick.
  const Profile groups = ProfileReferences::renamedPicks(p, M({{"G1", "G2"}}), true, members);
  EXPECT_EQ(groups.selectedMap.keys(), L({"G2", "G3"}));
  EXPECT_EQ(groups.selectedMap.value(QStringLiteral("G2")), QStringLiteral("b"));
  EXPECT_EQ(groups.selectedMap.value(QStringLiteral("G3")), QStringLiteral("G2"));
  EXPECT_EQ(groups.currentGroupName, QStringLiteral("G2"));
  EXPECT_EQ(groups.unfoldSet.items(), L({"G2"}));
  EXPECT_EQ(ProfileReferences::renamedPicks(p, {}, true, members), p);
}

}  // namespace
}  // namespace ov
