/*
 * Pins the small value types behind MITM modules and then the merge that combines them. List edits
 * come first because the network merge composes them and the module merge carries the merged
 * network along, so a fault in composition also shows in the later tests. The normaliser and
 * requirement tests are tables in which std::nullopt stands for text that has no usable value. The
 * last test merges two modules through mergeMitmModules and then swaps exit names in rule lines
 * through a resolver supplied by the caller.
 */
#include <gtest/gtest.h>

#include "app/models/mitm_modules/merge.h"
#include "app/models/mitm_modules/requirement.h"

namespace ov {
namespace {

TEST(MitmListEdit, ApplyKeepsFirstPlacesAndThenComposes) {
  struct Case {
    MitmListEdit edit;
    QList<QString> base;
    QList<QString> expected;
  };
  // The members are the replace flag, the entries for the front and the entries for the back. The
  // result is front, base, back with an entry kept at its first place: base {"B", "A"} gives A, B,
  // A, B and collapses to A, B.
  const MitmListEdit around{false, {"A"}, {"B"}};
  // The then() rows fix how edits nest. The later edit wraps the earlier one, so its front entries
  // land ahead (B, A, X) and its back entries land behind (X, A, B). A replace flag on the earlier
  // edit survives, which is why X is gone from P, R, Q.
  const Case cases[] = {
      {{true, {"A"}, {"B"}}, {"X"}, {"A", "B"}},
      {around, {"X"}, {"A", "X", "B"}},
      {around, {"A", "X"}, {"A", "X", "B"}},
      {around, {"B", "A"}, {"A", "B"}},
      {MitmListEdit{false, {"A"}, {}}.then({false, {"B"}, {}}), {"X"}, {"B", "A", "X"}},
      {MitmListEdit{false, {}, {"A"}}.then({false, {}, {"B"}}), {"X"}, {"X", "A", "B"}},
      {MitmListEdit{true, {"R"}, {}}.then({false, {"P"}, {"Q"}}), {"X"}, {"P", "R", "Q"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.edit.applyTo(c.base), c.expected) << c.expected.join(',').toStdString();
  // A later edit that replaces the list makes the earlier one irrelevant, so the composed edit
  // must equal it as a value, with no trace of the earlier "A" left in it.
  const MitmListEdit replacing{true, {"Y"}, {}};
  EXPECT_EQ(MitmListEdit({false, {}, {"A"}}).then(replacing), replacing);
  EXPECT_NE(MitmListEdit({false, {"A"}, {}}), MitmListEdit({false, {}, {"A"}}));
}

TEST(MitmNetwork, ServerAndRouteNormalisers) {
  // Surrounding spaces are trimmed and both system spellings become one. The h3 scheme turns into
  // https with h3=true in the fragment, joined by & when a fragment is already there. A bare IP
  // address passes, but a bare host name has no value.
  const std::pair<const char*, std::optional<QString>> servers[] = {
      {" system ", "system://"},
      {"syslib", "system://"},
      {"h3://dns.test/q", "https://dns.test/q#h3=true"},
      {"h3://dns.test/q#x=1", "https://dns.test/q#x=1&h3=true"},
      {"tls://1.1.1.1:853", "tls://1.1.1.1:853"},
      {"8.8.8.8:53", "8.8.8.8:53"},
      {"[2001:db8::1]:53", "[2001:db8::1]:53"},
      {"999.1.1.1", std::nullopt},
      {"dns.test", std::nullopt},
      {"ftp://x", std::nullopt},
  };
  for (const auto& [spec, expected] : servers) EXPECT_EQ(mitmDnsServer(spec), expected) << spec;
  // Plain here covers the system resolver and a bare address; a server reached over TLS is not
  // plain even when it is written as an IP address.
  EXPECT_TRUE(isMitmPlainDnsServer("system://"));
  EXPECT_TRUE(isMitmPlainDnsServer("10.0.0.1:53"));
  EXPECT_FALSE(isMitmPlainDnsServer("tls://10.0.0.1"));

  // A bare address becomes a route to that single host, with prefix 32 for IPv4 and 128 for IPv6.
  // A /40 is beyond the 32 bits of IPv4, and the short form 10.1 is refused rather than expanded.
  const std::pair<const char*, std::optional<QString>> routes[] = {
      {"10.0.0.1", "10.0.0.1/32"}, {" 2001:db8::1 ", "2001:db8::1/128"}, {"10.0.0.0/8", "10.0.0.0/8"},
      {"10.0.0.0/40", std::nullopt}, {"host.test", std::nullopt},      {"10.1", std::nullopt},
  };
  for (const auto& [text, expected] : routes) EXPECT_EQ(mitmRoute(text), expected) << text;
}

TEST(MitmNetwork, MergeChangesEqualityAndTheDnsMap) {
  MitmNetwork a, b;
  a.nameserver = MitmListEdit{true, {"A"}, {}};
  b.nameserver = MitmListEdit{false, {}, {"B"}};
  a.hosts = {{"h", {"1.1.1.1"}}, {"k", {"2.2.2.2"}}};
  // Both networks define "h": the later address list wins, while the key keeps its earlier place
  // ahead of "k".
  b.hosts = {{"h", {"3.3.3.3"}}};
  a.routeAddress = {"10.0.0.0/8"};
  b.routeAddress = {"10.0.0.0/8", "fc00::/7"};
  const MitmNetwork merged = MitmNetwork::merge({a, b});
  // The first network replaces the list with A and the second appends B, so the user's own entry
  // does not survive.
  EXPECT_EQ(merged.nameserver->applyTo({"user"}), (QList<QString>{"A", "B"}));
  EXPECT_EQ(merged.hosts.keys(), (QList<QString>{"h", "k"}));
  EXPECT_EQ(merged.hosts.value("h"), QList<QString>{"3.3.3.3"});
  EXPECT_EQ(merged.routeAddress, (QList<QString>{"10.0.0.0/8", "fc00::/7"}));
  EXPECT_EQ(merged.changes().size(), 4);  // nameserver, two hosts, routes
  EXPECT_TRUE(MitmNetwork::merge({}).isEmpty());

  MitmNetwork p, q;
  p.nameserverPolicy = {{"a", {"1"}}, {"b", {"2"}}};
  // The same policies in another order must be equal and hash alike, since a hash container relies
  // on equal values having equal hashes.
  q.nameserverPolicy = {{"b", {"2"}}, {"a", {"1"}}};
  EXPECT_EQ(p, q);
  EXPECT_EQ(qHash(p), qHash(q));
  q.nameserverPolicy = {{"b", {"2"}}, {"a", {"9"}}};
  EXPECT_NE(p, q);

  // The nameserver is a single string here, not an array, and has to be treated as a list of one.
  // The other two keys must come through untouched.
  Json dns = Json::parse(R"({"nameserver": "8.8.8.8", "fake-ip-filter": ["*.lan"], "enable": true})");
  MitmNetwork edits;
  edits.nameserver = MitmListEdit{false, {"1.1.1.1"}, {"8.8.8.8"}};
  edits.defaultNameserver = MitmListEdit{false, {}, {"9.9.9.9"}};
  edits.nameserverPolicy = {{"*.test", {"system://"}}};
  // The expected map below has no hosts key: applyToDns leaves host entries out of the DNS map.
  edits.hosts = {{"h", {"1.2.3.4"}}};
  edits.applyToDns(dns);
  EXPECT_EQ(dns, Json::parse(R"({"nameserver": ["1.1.1.1", "8.8.8.8"], "fake-ip-filter": ["*.lan"], "enable": true,
                                 "default-nameserver": ["9.9.9.9"], "nameserver-policy": {"*.test": ["system://"]}})"));
}

TEST(MitmRequirement, ExpressionsAgainstTheDevice) {
  const MitmRequirementEnvironment zh{{}, "zh-CN"};
  struct Case {
    const char* text;
    std::optional<bool> expected;
  };
  // Mixed operands are allowed in places: a number equals its text form, and CONTAINS takes a
  // number on the right but not on the left. Two texts compare by character, hence '10' < '9'.
  // MATCHES must cover the whole text, and in LIKE the dot is literal. && binds tighter than ||:
  // true || (false && false) is true, while reading from left to right would give false.
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"CORE_VERSION >= 20", true},
      {"CORE_VERSION > 6010000", false},
      {"CORE_VERSION >= '20'", true},
      {"SYSTEM == 'iOS'", false},
      {"SYSTEM != \"iOS\"", true},
      {"SYSTEM_VERSION >= '15'", false},
      {"LANGUAGE BEGINSWITH 'zh'", true},
      {"LANGUAGE == 'zh-CN' and not SYSTEM == 'macOS'", true},
      {"language == 'zh-CN'", std::nullopt},
      {"CORE_VERSION", std::nullopt},
      {"CORE_VERSION >= 1.2.3", std::nullopt},
      {"(CORE_VERSION > 1", std::nullopt},
      {"CORE_VERSION > 1 CORE_VERSION", std::nullopt},
      {"FOO == 1", std::nullopt},
      {"1 == 1.0", true},
      {"-1 < 0", true},
      {"1 CONTAINS 1", std::nullopt},
      {"'1' CONTAINS 1", true},
      {"'10' < '9'", true},
      {"'abc' MATCHES 'a.c'", true},
      {"'abcd' MATCHES 'a.c'", false},
      {"'a' MATCHES '('", std::nullopt},
      {"'a.c' LIKE 'a?c'", true},
      {"'abc' LIKE 'a.c'", false},
      {"'' LIKE '*'", true},
      {"CORE_VERSION > 1 || CORE_VERSION < 1 && SYSTEM == 'iOS'", true},
      {"!!(CORE_VERSION > 1)", true},
      {"! CORE_VERSION", std::nullopt},
      {"NaN != NaN", true},
      {"NaN == NaN", false},
      {"Infinity > CORE_VERSION", true},
      {"1.5 == '1.5'", true},
      {"2.0 == '2.0'", true},
      {"1 < 2 < 3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluateMitmRequirement(c.text, zh), c.expected) << c.text;
  // Outside input nests only so deep; a deep text has no value rather than exhausting the stack.
  EXPECT_EQ(evaluateMitmRequirement(QString(100000, u'!') + "1 == 1", zh), std::nullopt);
  // Parentheses nest by another route than the negations above, so the depth limit has to hold for
  // them too.
  EXPECT_EQ(evaluateMitmRequirement(QString(100000, u'(') + "1 == 1", zh), std::nullopt);
}

// Builds a module whose sole content is host names; the tests fill in further fields on the
// returned value.
MitmModuleContent hosts(QList<QString> insert, QList<QString> append) {
  MitmModuleContent c;
  c.hostnameInsert = std::move(insert);
  c.hostnameAppend = std::move(append);
  return c;
}

TEST(MitmModulesMerge, ListsProvidersExitsAndNetworkInModuleOrder) {
  const MitmModulesMerge none = mergeMitmModules({"u"}, {});
  EXPECT_EQ(none.rules.hostname, QList<QString>{"u"});
  EXPECT_TRUE(none.rules.script.isEmpty() && !none.rules.h2 && none.network.isEmpty() && none.ruleLines.isEmpty());
  EXPECT_EQ(none.rules.toJson().size(), 9u);

  MitmModuleContent one = hosts({"i1"}, {"a1"});
  one.urlRewrite = {"^a reject"};
  one.rules = {"DOMAIN,a,Exit"};
  one.exits = {"Exit"};
  // Both modules define providers "s" and "h". The "s" pair is inline on both sides, while "h" is
  // inline here and http in the second module, which covers the two ways a name clash is settled.
  one.ruleProviders.insert("s", Json{{"type", "inline"}, {"payload", Json::array({"x", "y"})}});
  one.ruleProviders.insert("h", Json{{"type", "inline"}, {"payload", Json::array({"p"})}});
  one.network.nameserver = MitmListEdit{true, {"A"}, {}};
  MitmModuleContent two = hosts({"i2"}, {});
  two.urlRewrite = {"^b reject"};
  two.h2 = true;
  two.rules = {"DOMAIN,b,Other", "DOMAIN,c,Exit"};
  two.exits = {"Other", "Exit"};
  two.ruleProviders.insert("s", Json{{"type", "inline"}, {"payload", Json::array({"y", "z"})}});
  two.ruleProviders.insert("h", Json{{"type", "http"}, {"url", "https://x.test"}});
  two.network.nameserver = MitmListEdit{false, {}, {"B"}};

  const MitmModulesMerge m = mergeMitmModules({"u"}, {one, two});
  // Inserts from both modules precede the appends, so i2 of the second module comes before a1 of
  // the first.
  EXPECT_EQ(m.rules.hostname, (QList<QString>{"u", "i1", "i2", "a1"}));
  EXPECT_EQ(m.rules.urlRewrite, (QList<QString>{"^a reject", "^b reject"}));
  // One module asking for h2 is enough; the first one left it off.
  EXPECT_TRUE(m.rules.h2);
  EXPECT_EQ(m.ruleLines, (QList<QString>{"DOMAIN,a,Exit", "DOMAIN,b,Other", "DOMAIN,c,Exit"}));
  EXPECT_EQ(m.exitNames.items(), (QList<QString>{"Exit", "Other"}));
  // Inline payloads of the same name are joined without repeats: x, y and y, z give x, y, z. For
  // "h" the types differ, so the later definition takes over.
  EXPECT_EQ((*m.ruleProviders.find("s"))["payload"], Json::array({"x", "y", "z"}));
  EXPECT_EQ((*m.ruleProviders.find("h"))["type"], "http");
  EXPECT_EQ(m.network.nameserver->applyTo({"user"}), (QList<QString>{"A", "B"}));

  // This resolver would turn DIRECT into H. The list of exit names passed below is what keeps
  // DIRECT as it is, and the trailing no-resolve option must also stay in place.
  const auto resolve = [](const QString& exit) { return exit == "Exit" ? QString("G") : QString("H"); };
  EXPECT_EQ(mitmRulesWithExits({"DOMAIN-SUFFIX,x,Exit,no-resolve", "DOMAIN,y,DIRECT", "IP-CIDR,1.0.0.0/8,Other"},
                               {"Exit", "Other"}, resolve),
            (QList<QString>{"DOMAIN-SUFFIX,x,G,no-resolve", "DOMAIN,y,DIRECT", "IP-CIDR,1.0.0.0/8,H"}));
}

}  // namespace
}  // namespace ov
