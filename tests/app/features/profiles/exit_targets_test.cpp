/*
 * Checks how a profile's exits are collected and pointed at targets. Exit names are gathered from
 * the rules that apply and from the modules, each exit's row then gets a validity flag and a hint
 * judged against the known outbounds, and a choice is written back as a changed copy of the target
 * map. The outbounds of a custom profile are built from its groups, rules and custom proxies. The
 * functions are called with plain values, so the tests share no state.
 */
#include "app/features/profiles/exit_targets.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// Parsing gets an ordinary rule whose target is the exit name; the flag set afterwards marks that
// target as a custom exit.
Rule exitRuleForExitTargets(qint64 id, const QString& exit) {
  Rule r = Rule::parse(u"DOMAIN,example.com,"_s + exit, id);
  r.customExit = true;
  return r;
}

TEST(ExitNamesOf, RuleExitsOfAppliedRulesThenModuleExitsEachOnce) {
  const QList<Rule> own{exitRuleForExitTargets(1, u"Streaming"_s), Rule::parse(u"DOMAIN,a.example,DIRECT"_s, 2)};
  // Rule 5 repeats the exit of own rule 1, and rule 4 is the one to be switched off.
  const QList<Rule> global{exitRuleForExitTargets(3, u"Work"_s), exitRuleForExitTargets(4, u"Off"_s),
                           exitRuleForExitTargets(5, u"Streaming"_s)};
  // The map's keys are the names that count as exits here; the inner values "Blocker" and "Corp"
  // turn up in no result. "Work" is also the exit of global rule 3, to provoke a duplicate.
  const OrderedMap<QString, QList<QString>> modules{{u"Ads"_s, {u"Blocker"_s}}, {u"Work"_s, {u"Corp"_s}}};
  // Id 99 matches no rule and must be ignored without upsetting the result.
  const QList<Rule> applying = applyingGlobalRules(global, {4, 99});
  ASSERT_EQ(applying.size(), 2);
  EXPECT_EQ(applying[0].id, 3);
  EXPECT_EQ(applying[1].id, 5) << "in their order, the switched-off one left out";
  // Traced: Streaming comes from own rule 1, Work from global rule 3, Streaming from rule 5 is
  // dropped as a repeat, Ads comes from the modules and the module Work is dropped.
  EXPECT_EQ(exitNamesOf(false, own, applying, modules), (QList<QString>{u"Streaming"_s, u"Work"_s, u"Ads"_s}))
      << "a switched-off global rule names no exit; a name shared by a rule and a module is listed once";
  // With the flag on, the rules are ignored and just the module names remain, so Streaming
  // disappears although both rule lists name it.
  EXPECT_EQ(exitNamesOf(true, own, global, modules), (QList<QString>{u"Ads"_s, u"Work"_s}));
  EXPECT_TRUE(exitNamesOf(false, {Rule::parse(u"MATCH,DIRECT"_s, 6)}, {}, {}).isEmpty());
}

TEST(ExitRowValuesOf, InvalidTargetsAndHints) {
  const QSet<QString> names{u"Proxy"_s, u"Streaming"_s, u"HK 01"_s};
  struct Case {
    const char* what;
    QString exit;
    std::optional<QString> fallback;
    // No set at all means the outbounds are not known yet. That differs from an empty set, against
    // which a named group could be judged missing.
    std::optional<QSet<QString>> names;
    std::optional<QString> target;
    ExitRowValues expected;
  };
  // A target that names something usable needs no hint. With no target, a group bearing the exit's
  // own name wins over the fallback: Streaming hints Streaming, not Proxy. A target that is gone
  // is flagged and the fallback is hinted, but a fallback that names nothing gives no hint.
  const QList<Case> cases{
      {"valid group chosen: no hint", u"Work"_s, u"Proxy"_s, names, u"HK 01"_s, {false, std::nullopt}},
      {"basic target chosen", u"Work"_s, u"Proxy"_s, names, u"REJECT"_s, {false, std::nullopt}},
      {"GLOBAL counts as basic", u"Work"_s, u"Proxy"_s, names, u"GLOBAL"_s, {false, std::nullopt}},
      {"unset: the fallback applies", u"Work"_s, u"Proxy"_s, names, std::nullopt, {false, u"Proxy"_s}},
      {"unset, a group bears the exit's name", u"Streaming"_s, u"Proxy"_s, names, std::nullopt, {false, u"Streaming"_s}},
      {"removed group: invalid, fallback hint", u"Work"_s, u"DIRECT"_s, names, u"Gone"_s, {true, u"DIRECT"_s}},
      {"fallback naming nothing: no hint", u"Work"_s, u"Gone"_s, names, std::nullopt, {false, std::nullopt}},
      {"outbounds unknown: nothing judged", u"Work"_s, u"Proxy"_s, std::nullopt, u"Gone"_s, {false, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exitRowValuesOf(c.exit, c.fallback, c.names, c.target), c.expected) << c.what;
}

TEST(CustomProfileOutbounds, GroupsRulesAndTheCustomProxiesWithATextNameAndType) {
  ProxyGroup group;
  group.name = u"Auto"_s;
  const QList<Rule> rules{Rule::parse(u"MATCH,Auto"_s, 1)};
  // Name and type must both be JSON strings. A numeric name, a missing type and a numeric type
  // each drop their proxy, which leaves the first and the last of the five, in order.
  const QList<CustomProxy> proxies{
      CustomProxy::fromDefinition(Json{{"name", "JP 02"}, {"type", "vmess"}}, 1),
      CustomProxy::fromDefinition(Json{{"name", 7}, {"type", "ss"}}, 2),
      CustomProxy::fromDefinition(Json{{"name", "No type"}}, 3),
      CustomProxy::fromDefinition(Json{{"name", "Typed by number"}, {"type", 1}}, 4),
      CustomProxy::fromDefinition(Json{{"name", "HK 01"}, {"type", "ss"}, {"server", "127.0.0.1"}}, 5),
  };
  const ClashConfig out = customProfileOutbounds({group}, proxies, rules);
  ASSERT_EQ(out.proxyGroups.size(), 1);
  EXPECT_EQ(out.proxyGroups[0].name, u"Auto"_s);
  EXPECT_EQ(out.rules, rules);
  ASSERT_EQ(out.proxies.size(), 2);
  EXPECT_EQ(out.proxies[0].name, u"JP 02"_s);
  EXPECT_EQ(out.proxies[0].type, u"vmess"_s);
  EXPECT_EQ(out.proxies[1].name, u"HK 01"_s);
  EXPECT_TRUE(out.proxyProviders.isEmpty() && out.ruleProviders.isEmpty() && out.subRules.isEmpty());
}

TEST(WithExitTarget, EmptyChoiceRemovesAndAChoiceReplaces) {
  const OrderedMap<QString, QString> targets{{u"A"_s, u"Proxy"_s}, {u"B"_s, u"DIRECT"_s}};
  EXPECT_EQ(withExitTarget(targets, u"A"_s, QString()), (OrderedMap<QString, QString>{{u"B"_s, u"DIRECT"_s}}));
  EXPECT_EQ(withExitTarget(targets, u"A"_s, u"HK"_s), (OrderedMap<QString, QString>{{u"B"_s, u"DIRECT"_s}, {u"A"_s, u"HK"_s}}));
  EXPECT_EQ(withExitTarget(targets, u"B"_s, u"DIRECT"_s), targets) << "the same content";
  // Removing an exit that has no target is a no-op and adds no empty entry.
  EXPECT_EQ(withExitTarget(targets, u"C"_s, QString()), targets);
}

}  // namespace
}  // namespace ov
