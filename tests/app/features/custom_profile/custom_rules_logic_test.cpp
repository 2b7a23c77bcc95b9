/*
 * Checks the rules page's logic as plain functions, from a rule or a whole text to an error, a
 * list or the choices an editor offers. Two kinds of problem are kept apart: those in the rule
 * itself, which refuse a save or a text, and those that depend on the profile's data, which are
 * only reported once that data is there. Most rules are parsed from a line and then altered in one
 * field, so a case differs from a valid rule just where it means to. Messages are compared word
 * for word in English.
 */
#include "app/features/custom_profile/custom_rules_logic.h"

#include <gtest/gtest.h>

#include "tests/app/features/custom_profile/custom_rules_test_data.h"
#include "tests/app/common/editor/qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;
using custom_rules_test::groupOf;
using custom_rules_test::proxyOf;

const AppLocalizationsEn customRulesEn;

// Every rule made here has id 1; tests that go by id call Rule::parse with ids of their own.
Rule customRuleOf(const QString& line) { return Rule::parse(line, 1); }

// A rule can have several problems but only one message is returned, so the table pins the order
// of the checks as well as their texts.
TEST(CustomRuleSaveError, FirstBlockingStepWins) {
  Rule subRule = customRuleOf(u"SUB-RULE,(NETWORK,tcp),inner"_s);
  // Without a name the message is still built, with nothing in front of " is an invalid SUB_RULE";
  // the leading space in the expected text is intended.
  Rule subRuleUnnamed = subRule;
  subRuleUnnamed.subRule.reset();
  Rule ruleSet = Rule::init();
  ruleSet.ruleAction = RuleAction::RULE_SET;
  // A provider that was never set and one set to an empty name are different values, but both must
  // be refused with the same message.
  Rule ruleSetEmptyName = ruleSet;
  ruleSetEmptyName.ruleProvider = u""_s;
  // Only the content is changed and the save is allowed, which shows two things: spaces are not
  // trimmed before the check for empty content, and a new rule already has a target.
  Rule spaces = Rule::init();
  spaces.content = u"   "_s;
  Rule noTarget = customRuleOf(u"DOMAIN,a.example,X"_s);
  noTarget.ruleTarget.reset();
  // MATCH accepts any target name but not an empty one, so an empty string counts as missing, like
  // a target that was reset.
  Rule matchEmptyTarget = customRuleOf(u"MATCH,DIRECT"_s);
  matchEmptyTarget.ruleTarget = u""_s;
  // Two problems at once: "web" is not a port and the target is gone. The port message is the one
  // expected.
  Rule badPortNoTarget = customRuleOf(u"DST-PORT,web,X"_s);
  badPortNoTarget.ruleTarget.reset();
  // An error of std::nullopt means that the rule may be saved.
  const struct {
    const char* what;
    Rule rule;
    std::optional<QString> error;
  } cases[] = {
      {"a new rule", Rule::init(), u"Content cannot be empty"_s},
      {"sub-rule named", subRule, u"inner is an invalid SUB_RULE"_s},
      {"sub-rule unnamed", subRuleUnnamed, u" is an invalid SUB_RULE"_s},
      {"rule set unset", ruleSet, u"Rule set cannot be empty"_s},
      {"rule set empty", ruleSetEmptyName, u"Rule set cannot be empty"_s},
      {"DSCP 64", customRuleOf(u"DSCP,64,DIRECT"_s), u"A DSCP mark cannot exceed 63"_s},
      {"DSCP 63", customRuleOf(u"DSCP,63,DIRECT"_s), std::nullopt},
      // The payload's problem comes before the missing target.
      {"port word", badPortNoTarget, u"Enter numbers or ranges such as 80 or 8000-9000, separated by /"_s},
      {"content of spaces", spaces, std::nullopt},
      {"no target", noTarget, u"Split strategy cannot be empty"_s},
      {"match any target", customRuleOf(u"MATCH,Somewhere"_s), std::nullopt},
      {"match empty target", matchEmptyTarget, u"Split strategy cannot be empty"_s},
      // Whether the target exists is the list's issue, not a reason to refuse the save.
      {"unknown target", customRuleOf(u"DOMAIN,a.example,Nowhere"_s), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(customRuleSaveError(c.rule, customRulesEn), c.error) << c.what;
}

TEST(CustomRulesFromText, NamesTheFirstBadLineOrGivesTheKeptRules) {
  const struct {
    const char* what;
    QString text;
    std::optional<QString> error;
    QList<QString> kept;  // the rule lines, in order
  } cases[] = {
      {"unknown type on line 3", u"- DOMAIN,a.example,DIRECT\n- MATCH,DIRECT\n- foo,bar\n"_s,
       u"Line 3: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"_s, {}},
      // The header and blank lines count.
      {"after a header and a blank", u"rules:\n\n- foo,bar\n- DOMAIN,a.example,DIRECT\n"_s,
       u"Line 3: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"_s, {}},
      {"empty content", u"- MATCH,DIRECT\n- DOMAIN,,DIRECT\n"_s, u"Line 2: Content cannot be empty"_s, {}},
      {"port word", u"# ports\n- DST-PORT,web,DIRECT\n"_s,
       u"Line 2: Enter numbers or ranges such as 80 or 8000-9000, separated by /"_s, {}},
      {"sub-rule dropped unchecked", u"- SUB-RULE,(NETWORK,tcp),inner\n- MATCH,DIRECT\n"_s, std::nullopt,
       {u"MATCH,DIRECT"_s}},
      {"in text order", u"- MATCH,DIRECT\n- DOMAIN,a.example,G\n"_s, std::nullopt,
       {u"MATCH,DIRECT"_s, u"DOMAIN,a.example,G"_s}},
      {"empty text", u""_s, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // No stored rules are passed, so these cases test only the reading; reuse of ids has its own
    // test below.
    const CustomRulesTextResult r = customRulesFromText(c.text, {}, customRulesEn);
    EXPECT_EQ(r.error, c.error) << c.what;
    QList<QString> lines;
    for (const Rule& rule : r.rules) lines.append(rule.rawValue());
    EXPECT_EQ(lines, c.kept) << c.what;
  }
}

// The stored rules are given as DOMAIN then MATCH, while the text has them the other way round, so
// ids must be matched by the line and not by position.
TEST(CustomRulesFromText, ALineStoredAlreadyKeepsItsIdOnce) {
  const Rule a = Rule::parse(u"DOMAIN,a.example,DIRECT"_s, 11);
  const Rule b = Rule::parse(u"MATCH,DIRECT"_s, 12);
  // MATCH takes 12 and the first DOMAIN line takes 11, which uses that id up. The second, equal
  // line must get an id of its own, or two rules in the list would share one.
  const CustomRulesTextResult r =
      customRulesFromText(u"- MATCH,DIRECT\n- DOMAIN,a.example,DIRECT\n- DOMAIN,a.example,DIRECT\n"_s, {a, b}, customRulesEn);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.rules.size(), 3);
  EXPECT_EQ(r.rules[0].id, 12);
  EXPECT_EQ(r.rules[1].id, 11);
  EXPECT_NE(r.rules[2].id, 11);
  EXPECT_NE(r.rules[2].id, -1);
}

TEST(DuplicatedCustomRules, CopiesDifferOnlyByIdAndFollowListOrder) {
  // The order key and both flags are set by hand so that the comparison of whole rules below shows
  // they are copied too.
  Rule a = Rule::parse(u"RULE-SET,ads,REJECT,no-resolve"_s, 1);
  a.order = u"a0"_s;
  a.customExit = true;
  a.src = true;
  Rule b = Rule::parse(u"MATCH,G"_s, 2);
  b.order = u"a1"_s;
  Rule c = Rule::parse(u"DOMAIN,c.example,DIRECT"_s, 3);
  c.order = u"a2"_s;
  qint64 next = 100;
  // The result is keyed by the id of the source rule. Going through a, b, c, the copy of a takes
  // 100 and that of c takes 101; b was not asked for, and 77 matches no rule.
  const QHash<qint64, Rule> copies = duplicatedCustomRules({a, b, c}, {3, 1, 77}, [&] { return next++; });
  ASSERT_EQ(copies.size(), 2);
  // Ids are taken in list order, not in the order of the asked ids.
  Rule expectedA = a;
  expectedA.id = 100;
  Rule expectedC = c;
  expectedC.id = 101;
  EXPECT_EQ(copies.value(1), expectedA);
  EXPECT_EQ(copies.value(3), expectedC);

  // An unknown id gives no copy and must not draw a new id either, so the counter stays at 102
  // after the two copies above.
  EXPECT_TRUE(duplicatedCustomRules({a, b}, {77}, [&] { return next++; }).isEmpty());
  EXPECT_EQ(next, 102);
}

TEST(CustomRuleEditorRows, ValueRowAndParameterSwitchesFollowTheType) {
  EXPECT_EQ(customRuleValueRowOf(RuleAction::MATCH), CustomRuleValueRow::none);
  EXPECT_EQ(customRuleValueRowOf(RuleAction::RULE_SET), CustomRuleValueRow::ruleSet);
  EXPECT_EQ(customRuleValueRowOf(RuleAction::DOMAIN), CustomRuleValueRow::content);
  EXPECT_EQ(customRuleValueRowOf(RuleAction::IP_CIDR), CustomRuleValueRow::content);

  // The first expected value is on when either flag is set, the second follows src alone: with
  // noResolve off and src on, the result is true, true.
  const struct {
    bool noResolve, src;
    CustomRuleNoResolveSwitch shown;
  } cases[] = {
      {false, false, {false, false}},
      {true, false, {true, false}},
      {false, true, {true, true}},
      {true, true, {true, true}},
  };
  for (const auto& c : cases) {
    Rule r = Rule::init();
    r.noResolve = c.noResolve;
    r.src = c.src;
    EXPECT_EQ(customRuleNoResolveSwitchOf(r), c.shown) << c.noResolve << c.src;
  }

  // The list offered to the user leaves out SUB_RULE, which fits the save check refusing such
  // rules. Adding an action to the list means raising the count here, and MATCH must stay last.
  const QList<RuleAction>& offered = customRuleActions();
  EXPECT_EQ(offered.size(), 36);
  EXPECT_FALSE(offered.contains(RuleAction::SUB_RULE));
  EXPECT_EQ(offered.first(), RuleAction::DOMAIN);
  EXPECT_EQ(offered.last(), RuleAction::MATCH);
}

TEST(CustomRuleTargetChoices, SectionsFollowTheProfile) {
  // No group below names "unlisted", so it exists as a stored proxy without being part of the
  // profile.
  const QList<CustomProxy> proxies{proxyOf(1, "p1", "ss"), proxyOf(2, "unlisted", "ss"),
                                   proxyOf(3, "p3", "vmess")};
  // Without the profile's data: the built-ins alone.
  const CustomRuleTargetChoices none = customRuleTargetChoicesOf(std::nullopt, proxies);
  // Without data the full list of built-in names is offered, and the stored proxies are held back
  // even though they were passed in.
  EXPECT_EQ(none.basic, ruleTargetNames());
  EXPECT_TRUE(none.groups.names.isEmpty());
  EXPECT_TRUE(none.proxies.names.isEmpty());

  // The first group takes the name of a built-in target, and the groups name p3 before p1, the
  // reverse of the stored order. Both matter for the checks below.
  const QList<ProxyGroup> groups{groupOf(u"REJECT"_s, GroupType::Selector, {u"p3"_s}),
                                 groupOf(u"Auto"_s, GroupType::URLTest, {u"p1"_s, u"REJECT"_s})};
  const CustomProfileData data = CustomProfileData::collect(groups, proxies, {}, {}, {});
  const CustomRuleTargetChoices c = customRuleTargetChoicesOf(data, proxies);
  // A group named REJECT is offered as a group only.
  EXPECT_EQ(c.basic, (QList<QString>{u"DIRECT"_s, u"REJECT-DROP"_s, u"PASS"_s, u"PASS-RULE"_s, u"COMPATIBLE"_s, u"GLOBAL"_s}));
  // Groups keep the order of the profile and are not sorted by name.
  EXPECT_EQ(c.groups.names, (QList<QString>{u"REJECT"_s, u"Auto"_s}));
  // Subtitles are looked up by name and show the type: the group's type here, the proxy's type for
  // p3 below.
  EXPECT_EQ(c.groups.subtitles.value(u"Auto"_s), u"URLTest"_s);
  EXPECT_EQ(c.groups.subtitles.value(u"REJECT"_s), u"Selector"_s);
  // Stored order, not the order the groups name them in; the unlisted proxy is left out.
  EXPECT_EQ(c.proxies.names, (QList<QString>{u"p1"_s, u"p3"_s}));
  EXPECT_EQ(c.proxies.subtitles.value(u"p3"_s), u"vmess"_s);
}

TEST(CustomRuleIssueText, OnlyOnceTheDataIsKnown) {
  const Rule rule = customRuleOf(u"DOMAIN,a.example,Nowhere"_s);
  // The target exists nowhere, but without data that cannot be known, so no issue is reported.
  EXPECT_EQ(customRuleIssueText(rule, std::nullopt, customRulesEn), std::nullopt);
  // Empty data is not the same as no data: the profile is known to have no groups or proxies, so
  // "Nowhere" is now an issue, while the built-in DIRECT still passes.
  const CustomProfileData data = CustomProfileData::collect({}, {}, {}, {}, {});
  EXPECT_EQ(customRuleIssueText(rule, data, customRulesEn), u"Nowhere is an invalid policy"_s);
  EXPECT_EQ(customRuleIssueText(customRuleOf(u"DOMAIN,a.example,DIRECT"_s), data, customRulesEn), std::nullopt);
}

}  // namespace
}  // namespace ov
