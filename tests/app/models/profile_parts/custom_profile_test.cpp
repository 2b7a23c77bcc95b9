/*
 * Tests the checks that find mistakes in a user-built proxy profile: its proxies, groups, rules
 * and dialers, and the names its DNS and NTP settings refer to. Small helpers build groups and
 * proxies and hand them to CustomProfileData::collect, whose result answers which names exist. The
 * checks for one item take that item with this data and return a list of issues, empty when
 * nothing is wrong. collectIssues goes over a whole input and files the issues by id. The order of
 * issues within a list is part of what is expected.
 */
#include "app/models/custom_profile_checks.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QtConcurrent>

#include <vector>

namespace ov {
namespace {

// The default member DIRECT gives the group a proxy source, so a test sees just the issues it sets
// up itself. Pass std::nullopt for a group with no member list at all.
ProxyGroup group(qint64 id, const QString& name, std::optional<QList<QString>> members = QList<QString>{"DIRECT"}) {
  ProxyGroup g;
  g.id = id;
  g.name = name;
  g.proxies = std::move(members);
  return g;
}

CustomProxy proxy(qint64 id, const QString& name) {
  return CustomProxy::fromDefinition(Json{{"name", name.toStdString()}, {"type", "ss"}}, id);
}

// Proxy ids follow the list position from 100, so {"A", "B"} become 100 and 101. A test that makes
// the same proxy by hand must use these ids to refer to the stored one.
CustomProfileData dataOf(const QList<ProxyGroup>& groups, const QList<QString>& proxies,
                         const OrderedMap<QString, QString>& dialers = {}, const OrderedSet<QString>& proxyProviders = {},
                         const OrderedSet<QString>& ruleProviders = {}) {
  QList<CustomProxy> custom;
  OrderedMap<qint64, QString> byId;
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    custom.append(proxy(100 + i, proxies[i]));
    // Tests name dialers by proxy name, but collect takes them by proxy id. A dialer for a name
    // that is not in `proxies` is dropped without notice.
    if (const QString* d = dialers.find(proxies[i])) byId.insert(100 + i, *d);
  }
  return CustomProfileData::collect(groups, custom, byId, proxyProviders, ruleProviders);
}

TEST(CustomProfileData, NamesAndTargets) {
  const auto data = dataOf({group(1, "G", QList<QString>{"H", "A", "DIRECT", "B", "A"}), group(2, "H")},
                           {"A", "B", "Unlisted"}, {{"A", "G"}});
  // The built-in targets come first, then the groups in profile order. Single proxies are not in
  // this list, although a rule may name them, as B shows below.
  EXPECT_EQ(data.ruleTargets().items(),
            (QList<QString>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "G", "H"}));
  // G lists H, A, DIRECT, B and A again. H is a group, DIRECT is built in and the second A is a
  // repeat, which leaves A and B. Unlisted stays out because no group lists it.
  EXPECT_EQ(data.namedProxies().items(), (QList<QString>{"A", "B"}));
  EXPECT_EQ(data.dialers(), (OrderedMap<QString, QString>{{"A", "G"}}));
  // GLOBAL is accepted although ruleTargets() does not contain it, so membership in that list
  // cannot replace this call.
  EXPECT_TRUE(data.isRuleTarget("GLOBAL"));
  EXPECT_TRUE(data.isRuleTarget("H"));
  EXPECT_TRUE(data.isRuleTarget("B"));
  EXPECT_FALSE(data.isRuleTarget("Unlisted"));
  const CustomProfileData copy = data;
  EXPECT_EQ(copy, data);
  // Addresses are compared because equal contents would also pass if the copy had built a set of
  // its own.
  EXPECT_EQ(&copy.namedProxies(), &data.namedProxies());  // remembered once per value

  QList<Rule> rules{Rule::parse(u"DOMAIN,a,E1", 1), Rule::parse(u"DOMAIN,b,E2", 2), Rule::parse(u"DOMAIN,c,E1", 3),
                    Rule::parse(u"MATCH", 4), Rule::parse(u"DOMAIN,d,E3", 5)};
  // Marks both E1 rules and the bare MATCH. E1 comes out once, MATCH has no target to give, and E2
  // and E3 stay out because their rules are not marked.
  for (int i : {0, 2, 3}) rules[i].customExit = true;
  EXPECT_EQ(customExitsOf(rules).items(), QList<QString>{"E1"});
}

TEST(CustomProxyIssues, Names) {
  const QList<CustomProxy> all{proxy(1, "A"), proxy(2, "A"), proxy(3, "GLOBAL"), proxy(4, ""), proxy(5, "G"),
                               proxy(6, "ok")};
  // The second argument holds further names that are taken, the third a rejection message by proxy
  // id. Proxy 6 has no issue and gets no key at all, so a key in the result means there is
  // something to show.
  const auto issues = customProxyListIssues(all, {"G", "GLOBAL"}, {{4, "bad cipher"}});
  EXPECT_EQ(issues.keys(), (QList<qint64>{1, 2, 3, 4, 5}));
  EXPECT_EQ(*issues.find(1), QList<CustomIssue>{DuplicateNameIssue{"A"}});
  // GLOBAL is also among the taken names, yet one issue comes back: a reserved name is not
  // reported as a duplicate as well.
  EXPECT_EQ(*issues.find(3), QList<CustomIssue>{ReservedNameIssue{"GLOBAL"}});
  // Issues of different origin add up for one proxy, with the name check first and the rejection
  // message last.
  EXPECT_EQ(*issues.find(4), (QList<CustomIssue>{EmptyNameIssue{}, CoreRejectedIssue{"bad cipher"}}));
  EXPECT_EQ(*issues.find(5), QList<CustomIssue>{DuplicateNameIssue{"G"}});
  EXPECT_EQ(textOf(issues.find(4)->last()), "CustomIssue.coreRejected(message: bad cipher)");
  EXPECT_EQ(textOf(CustomIssue(EmptyNameIssue{})), "CustomIssue.emptyName()");
  EXPECT_EQ(textOf(CustomIssue(DialerLoopIssue{"p", "t"})), "CustomIssue.dialerLoop(proxy: p, target: t)");
  EXPECT_EQ(textOf(CustomIssue(MissingProxiesIssue{{"a", "b"}})), "CustomIssue.missingProxies(names: [a, b])");
  EXPECT_EQ(textOf(CustomIssue(InvalidPayloadIssue{RulePayloadError::dscpRange})),
            "CustomIssue.invalidPayload(error: RulePayloadError.dscpRange)");
}

// Kinds with the same fields are still told apart: by text, equality and hash.
TEST(CustomProxyIssues, KindsOfOneShapeStayApart) {
  const std::vector<std::pair<CustomIssue, QString>> cases{
      {EmptyNameIssue{}, "CustomIssue.emptyName()"},
      {NoProxySourceIssue{}, "CustomIssue.noProxySource()"},
      {ReservedNameIssue{"x"}, "CustomIssue.reservedName(name: x)"},
      {DuplicateNameIssue{"x"}, "CustomIssue.duplicateName(name: x)"},
      {InvalidEmptyFallbackIssue{"x"}, "CustomIssue.invalidEmptyFallback(name: x)"},
      {MissingRuleSetIssue{"x"}, "CustomIssue.missingRuleSet(name: x)"},
      {MissingSubRuleIssue{"x"}, "CustomIssue.missingSubRule(name: x)"},
      {MissingTargetIssue{"x"}, "CustomIssue.missingTarget(name: x)"},
      {MissingDialerIssue{"x"}, "CustomIssue.missingDialer(name: x)"},
      {MissingProxiesIssue{{"x"}}, "CustomIssue.missingProxies(names: [x])"},
      {MissingProvidersIssue{{"x"}}, "CustomIssue.missingProviders(names: [x])"},
      {GroupLoopIssue{{"x"}}, "CustomIssue.groupLoop(names: [x])"},
  };
  // Equal hashes collapse in the set, so 12 entries at the end mean 12 different hashes. Hashing
  // the fields without the kind would leave fewer.
  QSet<size_t> hashes;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [issue, text] = cases[i];
    EXPECT_EQ(textOf(issue), text);
    hashes.insert(qHash(issue));
    // Compares each case with each, in both directions: of the 144 results, just the 12 of a case
    // with itself may be true.
    for (size_t j = 0; j < cases.size(); ++j) EXPECT_EQ(issue == cases[j].first, i == j) << text.toStdString();
  }
  EXPECT_EQ(hashes.size(), qsizetype(cases.size()));
  EXPECT_TRUE(CustomIssue(MissingDialerIssue{"x"}).is<MissingDialerIssue>());
  // Asking for another kind gives a null pointer, even when that kind also holds a single name.
  // Test the pointer or call is() before using it.
  EXPECT_EQ(CustomIssue(MissingDialerIssue{"x"}).as<MissingTargetIssue>(), nullptr);
}

TEST(ProxyGroupIssues, OneGroupAgainstItsProfile) {
  // No name and no members: two rules are broken at once, and both issues are expected, the name
  // first.
  ProxyGroup empty = group(1, "", std::nullopt);
  ProxyGroup reserved = group(2, "REJECT");
  ProxyGroup likeProxy = group(3, "A");
  ProxyGroup twinA = group(4, "Twin");
  ProxyGroup twinB = group(5, "Twin");
  // "nope" is listed twice and reported twice, in list order. GLOBAL is reported too: a rule may
  // target it, but a group may not list it.
  ProxyGroup missing = group(6, "M", QList<QString>{"nope", "A", "GLOBAL", "nope"});
  missing.use = QList<QString>{"P1", "gone"};
  // M does exist in the profile, but it is this group itself, and a group is refused as its own
  // fallback.
  missing.emptyFallback = "M";
  ProxyGroup providersOnly = group(7, "Prov", std::nullopt);
  providersOnly.includeAllProviders = true;
  ProxyGroup fallbackOk = group(8, "F");
  fallbackOk.emptyFallback = "REJECT-DROP";
  // Unlisted is a proxy of this profile, but no group lists it, so it does not count as a known
  // name.
  ProxyGroup fallbackUnlisted = group(9, "U");
  fallbackUnlisted.emptyFallback = "Unlisted";
  const QList<ProxyGroup> groups{empty, reserved, likeProxy, twinA, twinB, missing, providersOnly, fallbackOk,
                                 fallbackUnlisted, group(10, "Lister", QList<QString>{"A"})};
  const auto data = dataOf(groups, {"A", "Unlisted"}, {}, {"P1"});
  // The reference passes the stored element itself to the check; a copied group would take the
  // other path, which is tested after the table. `data` has to outlive the table.
  struct Case {
    const ProxyGroup& group;
    QList<CustomIssue> issues;
  };
  const Case cases[] = {
      {data.proxyGroups()[0], {EmptyNameIssue{}, NoProxySourceIssue{}}},
      {data.proxyGroups()[1], {ReservedNameIssue{"REJECT"}}},
      {data.proxyGroups()[2], {DuplicateNameIssue{"A"}}},
      {data.proxyGroups()[3], {DuplicateNameIssue{"Twin"}}},
      {data.proxyGroups()[4], {DuplicateNameIssue{"Twin"}}},
      {data.proxyGroups()[5],
       {MissingProxiesIssue{{"nope", "GLOBAL", "nope"}}, MissingProvidersIssue{{"gone"}},
        InvalidEmptyFallbackIssue{"M"}}},
      // Only includeAllProviders, and another group uses a known provider: it has a source.
      {data.proxyGroups()[6], {}},
      {data.proxyGroups()[7], {}},
      {data.proxyGroups()[8], {InvalidEmptyFallbackIssue{"Unlisted"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyGroupIssues(c.group, data), c.issues) << c.group.name.toStdString();
  // An edited copy takes the slow path and agrees; a new group of a stored name is a duplicate.
  EXPECT_EQ(proxyGroupIssues(ProxyGroup(data.proxyGroups()[5]), data), cases[5].issues);
  // Id -1 matches no stored group, so the stored F with id 8 counts as another group of that name.
  // The next line checks that stored F is not a duplicate of itself.
  EXPECT_EQ(proxyGroupIssues(group(-1, "F"), data), QList<CustomIssue>{DuplicateNameIssue{"F"}});
  EXPECT_EQ(proxyGroupIssues(data.proxyGroups()[7], data), QList<CustomIssue>{});
  // Without the other group's provider, includeAllProviders alone gives no source.
  const auto alone = dataOf({providersOnly}, {}, {}, {"P1"});
  EXPECT_EQ(proxyGroupIssues(alone.proxyGroups()[0], alone), QList<CustomIssue>{NoProxySourceIssue{}});
}

TEST(ProxyGroupIssues, LoopsThroughTheGroupOnly) {
  // Member order matters: from A the walk tries C first and finds A, C, A. The second loop,
  // through B, is not reported on top of it.
  const auto data = dataOf({group(1, "A", QList<QString>{"C", "B"}), group(2, "B", QList<QString>{"A"}),
                            group(3, "C", QList<QString>{"A"}), group(4, "D", QList<QString>{"A"})},
                           {});
  EXPECT_EQ(proxyGroupIssues(data.proxyGroups()[0], data), (QList<CustomIssue>{GroupLoopIssue{{"A", "C", "A"}}}));
  EXPECT_EQ(proxyGroupIssues(data.proxyGroups()[1], data), (QList<CustomIssue>{GroupLoopIssue{{"B", "A", "B"}}}));
  // D leads into the loops of A but no path comes back to D, so the issue belongs to the others.
  EXPECT_TRUE(proxyGroupIssues(data.proxyGroups()[3], data).isEmpty());
  // Editing D to list itself loops; editing B to drop A ends B's loop.
  EXPECT_EQ(proxyGroupIssues(group(4, "D", QList<QString>{"D"}), data), (QList<CustomIssue>{GroupLoopIssue{{"D", "D"}}}));
  EXPECT_TRUE(proxyGroupIssues(group(2, "B", QList<QString>{"DIRECT"}), data).isEmpty());
  // No stored group lists X, so nothing can lead back to it.
  EXPECT_FALSE(proxyGroupLoop(group(9, "X", QList<QString>{"A"}), data.proxyGroups()));
}

TEST(ProxyGroupIssues, DialerLoopsThroughTheGroup) {
  // A is dialed through G while G may pick A, so the path would be A, G, A without end.
  const auto data = dataOf({group(1, "G", QList<QString>{"A"})}, {"A"}, {{"A", "G"}});
  EXPECT_EQ(proxyGroupIssues(data.proxyGroups()[0], data), (QList<CustomIssue>{DialerLoopIssue{"A", "G"}}));
  // B is not in this profile. The missing member does not stop the search for loops, and its issue
  // comes first.
  EXPECT_EQ(proxyGroupIssues(group(1, "G", QList<QString>{"A", "B"}), data),
            (QList<CustomIssue>{MissingProxiesIssue{{"B"}}, DialerLoopIssue{"A", "G"}}));
}

TEST(CustomRuleIssues, FirstMatchWins) {
  const auto data = dataOf({group(1, "G", QList<QString>{"A"})}, {"A", "Unlisted"}, {}, {}, {"known"});
  // Each line yields at most one issue, and the order of the checks decides which. In
  // "DST-PORT,x,NOPE" the bad port hides the unknown target, a missing rule set hides a missing
  // target or sub-rule, and of m1 and m2 just the first is named. The lower-case, padded
  // "rule-set, m1 " shows that nested conditions are matched without regard to letter case or
  // outer blanks.
  const struct {
    const char* line;
    QList<CustomIssue> issues;
  } cases[] = {
      {"DOMAIN,a,G", {}},
      {"DOMAIN,a,A", {}},
      {"DOMAIN,a,GLOBAL", {}},
      {"MATCH,DIRECT", {}},
      {"DOMAIN,a,Unlisted", {MissingTargetIssue{"Unlisted"}}},
      {"DOMAIN,a", {MissingTargetIssue{""}}},
      {"DST-PORT,x,NOPE", {InvalidPayloadIssue{RulePayloadError::numberRange}}},
      {"RULE-SET,gone,NOPE", {MissingRuleSetIssue{"gone"}}},
      {"RULE-SET,known,G", {}},
      {"RULE-SET", {MissingRuleSetIssue{""}}},
      {"AND,((RULE-SET,known),(rule-set, m1 ),(RULE-SET,m2)),G", {MissingRuleSetIssue{"m1"}}},
      {"SUB-RULE,(RULE-SET,known),sub", {MissingSubRuleIssue{"sub"}}},
      {"SUB-RULE,(RULE-SET,gone),sub", {MissingRuleSetIssue{"gone"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(customRuleIssues(Rule::parse(QString::fromUtf8(c.line), 1), data), c.issues) << c.line;
  // The target is set by hand because a comma in a rule line separates parts. G exists, but the
  // whole text is looked up, so it is missing.
  Rule comma = Rule::parse(u"DOMAIN,a,G", 1);
  comma.ruleTarget = "G,no-resolve";
  EXPECT_EQ(customRuleIssues(comma, data), QList<CustomIssue>{MissingTargetIssue{"G,no-resolve"}});
  EXPECT_FALSE(isRuleLineTarget(std::nullopt, data));
}

TEST(ProxyDialerIssues, StoredAndEditedTargets) {
  const auto data = dataOf({group(1, "G", QList<QString>{"A", "B"}), group(2, "H", QList<QString>{"C"})},
                           {"A", "B", "C", "Unlisted"}, {{"A", "G"}, {"B", "H"}});
  // Ids 100 and 101 are the ones dataOf gave A and B, so these stand for the stored proxies.
  const CustomProxy a = proxy(100, "A"), b = proxy(101, "B");
  // The target passed in replaces the stored one: A has G stored, which loops, but with no target
  // there is nothing to report.
  EXPECT_TRUE(proxyDialerIssues(a, std::nullopt, data).isEmpty());
  EXPECT_EQ(proxyDialerIssues(a, QString("G"), data), (QList<CustomIssue>{DialerLoopIssue{"A", "G"}}));
  EXPECT_TRUE(proxyDialerIssues(b, QString("H"), data).isEmpty());
  // A and B both sit in G, but the loop is named after the proxy being checked.
  EXPECT_EQ(proxyDialerIssues(b, QString("G"), data), (QList<CustomIssue>{DialerLoopIssue{"B", "G"}}));
  EXPECT_EQ(proxyDialerIssues(b, QString("Unlisted"), data), QList<CustomIssue>{MissingDialerIssue{"Unlisted"}});
  EXPECT_EQ(proxyDialerIssues(a, QString("A"), data), (QList<CustomIssue>{DialerLoopIssue{"A", "A"}}));
}

TEST(CollectIssues, WholeProfile) {
  QList<CustomProxy> custom{proxy(100, "A"), proxy(101, "Lonely"), proxy(102, "B")};
  const OrderedMap<qint64, QString> dialersById{{100, "G"}, {101, "Nowhere"}, {102, "Unlisted"}};
  const QList<ProxyGroup> groups{group(1, "G", QList<QString>{"A", "B"}), group(2, "Empty", QList<QString>{})};
  const auto data = CustomProfileData::collect(groups, custom, dialersById, {}, {});
  // After the data come the proxies whose dialers are checked, the names used by DNS, the NTP
  // dialer and the rules. `data` must exist before dialedProxies can pick the proxies that a group
  // lists.
  IssueCheckInput input{data, dialedProxies(custom, data), {"A", "Lonely", "G", "x"}, QString("Lonely"),
                        {Rule::parse(u"DOMAIN,a,G", 1), Rule::parse(u"DOMAIN,b,Lonely", 2)}};
  EXPECT_EQ(input.dialed.size(), 2);  // Lonely's dialer is not checked: no group lists it
  EXPECT_EQ(issueWorkOf(input), 2 + 2 + 2);
  const CustomProfileIssues issues = collectIssues(input);
  EXPECT_EQ(issues.proxyGroups, (OrderedMap<qint64, QList<CustomIssue>>{
                                    {1, {DialerLoopIssue{"A", "G"}}}, {2, {NoProxySourceIssue{}}}}));
  // Keys are the ids given as the second argument of Rule::parse. Lonely is a proxy of the
  // profile, but without a group that lists it a rule cannot target it.
  EXPECT_EQ(issues.rules, (OrderedMap<qint64, QList<CustomIssue>>{{2, {MissingTargetIssue{"Lonely"}}}}));
  EXPECT_EQ(issues.dialers, (OrderedMap<qint64, QList<CustomIssue>>{{100, {DialerLoopIssue{"A", "G"}}},
                                                                    {102, {MissingDialerIssue{"Unlisted"}}}}));
  // A and G are known; the two unknown names share one issue instead of getting one each.
  EXPECT_EQ(issues.dns, (QList<CustomIssue>{MissingProxiesIssue{{"Lonely", "x"}}}));
  EXPECT_EQ(issues.ntp, QList<CustomIssue>{MissingDialerIssue{"Lonely"}});
  EXPECT_TRUE(collectIssues(IssueCheckInput{}).isEmpty());
  // The same input collected in a background worker gives the same issues.
  const CustomProfileIssues off = QtConcurrent::run([input] { return collectIssues(input); }).result();
  EXPECT_EQ(off, issues);
}

TEST(CollectIssues, LargeProfilesStayLinear) {
  QList<ProxyGroup> groups;
  QList<QString> names;
  // Builds a closed ring: G0 lists P0 and G1, and so on until G2999 lists P2999 and, by the
  // remainder, G0 again. Ids start at 1, so G0 has id 1.
  for (int i = 0; i < 3000; ++i) {
    names.append(QStringLiteral("P%1").arg(i));
    groups.append(group(i + 1, QStringLiteral("G%1").arg(i),
                        QList<QString>{QStringLiteral("P%1").arg(i), QStringLiteral("G%1").arg((i + 1) % 3000)}));
  }
  const auto data = dataOf(groups, names);
  IssueCheckInput input{data, {}, {}, std::nullopt, {}};
  // Makes sure the profile is big enough to reach the threshold; otherwise the test would say
  // nothing about large inputs.
  EXPECT_GE(issueWorkOf(input), kInlineIssueWork);
  const CustomProfileIssues issues = collectIssues(input);
  ASSERT_EQ(issues.proxyGroups.size(), 3000);  // one ring through every group
  const auto* first = issues.proxyGroups.find(1);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1);
  // The path names all 3000 groups and then the first one again to close the ring, hence 3001.
  EXPECT_EQ(first->first().as<GroupLoopIssue>()->names.size(), 3001);
}

}  // namespace
}  // namespace ov
