/*
 * Checks the logic under the rule form and the rule rows without mounting a widget. For the form
 * it covers the issue reported for an input, the list of targets on offer and the Rule built on
 * saving; for the rows, the status, the texts and the width of the target area. Where there are
 * many variants, a table of cases runs through one function and streams the case into the failure
 * message. The helpers input() and rule() build the values, and the tests share no state.
 */
#include "app/common/form/rule_form_logic.h"
#include "app/common/form/rule_row.h"

#include "app/l10n/l10n.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// The default target is the built-in DIRECT, so a case that gives only a type and content can fail
// on the content alone. Fields not set here, such as noResolve, keep the struct's own defaults.
RuleFormInput input(RuleAction action, const QString& content, RuleTargetChoice target = {false, u"DIRECT"_s},
                    const QString& exitName = {}) {
  RuleFormInput in;
  in.action = action;
  in.content = content;
  in.target = target;
  in.exitName = exitName;
  return in;
}

TEST(RuleFormLogicTest, IssuesInTheOrderTheFormReportsThem) {
  const AppLocalizationsEn t;
  // The choice of a custom exit carries no name itself; the name comes from exitName.
  const RuleTargetChoice custom{true, QString()};
  // The first case has both empty content and an empty exit name and expects the content issue,
  // which fixes the order of the two checks. Exit names are trimmed before they are compared, so "
  // GLOBAL " clashes with the built-in and two spaces count as empty. The comparison is
  // case-sensitive: "REJECT" is taken, "reject" is free.
  struct Case {
    const char* what;
    RuleFormInput in;
    std::optional<RuleFormIssue> issue;
  } cases[] = {
      {"empty content", input(RuleAction::DOMAIN, {}, custom), RuleFormIssue{RuleFormField::content, u"Content cannot be empty"_s}},
      {"icmp network", input(RuleAction::NETWORK, u"icmp"_s), RuleFormIssue{RuleFormField::content, u"Only tcp or udp is supported"_s}},
      {"udp network", input(RuleAction::NETWORK, u"udp"_s), std::nullopt},
      {"dscp 64", input(RuleAction::DSCP, u"64"_s), RuleFormIssue{RuleFormField::content, u"A DSCP mark cannot exceed 63"_s}},
      {"dscp 63", input(RuleAction::DSCP, u"63"_s), std::nullopt},
      {"port range", input(RuleAction::DST_PORT, u"8000-9000"_s), std::nullopt},
      {"bad port", input(RuleAction::DST_PORT, u"http"_s),
       RuleFormIssue{RuleFormField::content, u"Enter numbers or ranges such as 80 or 8000-9000, separated by /"_s}},
      {"exit of spaces", input(RuleAction::DOMAIN, u"a.com"_s, custom, u"  "_s), RuleFormIssue{RuleFormField::exit, u"Name cannot be empty"_s}},
      {"exit REJECT", input(RuleAction::DOMAIN, u"a.com"_s, custom, u"REJECT"_s), RuleFormIssue{RuleFormField::exit, u"Name already exists"_s}},
      {"exit GLOBAL", input(RuleAction::DOMAIN, u"a.com"_s, custom, u" GLOBAL "_s), RuleFormIssue{RuleFormField::exit, u"Name already exists"_s}},
      {"exit reject", input(RuleAction::DOMAIN, u"a.com"_s, custom, u"reject"_s), std::nullopt},
      {"empty target", input(RuleAction::DOMAIN, u"a.com"_s, {false, QString()}),
       RuleFormIssue{RuleFormField::target, u"Split strategy cannot be empty"_s}},
  };
  // An input without an issue must give an empty optional; otherwise both the field and the text
  // have to match.
  for (const Case& c : cases) EXPECT_EQ(ruleFormIssueOf(c.in, t), c.issue) << c.what;
}

TEST(RuleFormLogicTest, TargetOptionsKeepTheCurrentChoiceAmongThem) {
  const RuleTargetChoice custom{true, QString()};
  // Built-ins, the exits, the missing current exit, the custom choice; sections at the exits.
  RuleTargetOptions o = ruleTargetOptionsOf({u"home"_s}, {true, u"office"_s});
  // Seven built-ins at 0 to 6, home at 7, the unlisted office at 8 and the custom choice at 9 make
  // ten. The exits open a section at 7 and the custom choice opens one at 9.
  ASSERT_EQ(o.options.size(), 10);
  EXPECT_EQ(o.options[0], (RuleTargetChoice{false, u"DIRECT"_s}));
  EXPECT_EQ(o.options[6], (RuleTargetChoice{false, u"GLOBAL"_s}));
  EXPECT_EQ(o.options[7], (RuleTargetChoice{true, u"home"_s}));
  EXPECT_EQ(o.options[8], (RuleTargetChoice{true, u"office"_s}));
  EXPECT_EQ(o.options[9], custom);
  EXPECT_EQ(o.sectionStarts, (std::set<qsizetype>{7, 9}));
  // A hand-written target that is no rule target comes first.
  o = ruleTargetOptionsOf({}, {false, u"Proxy A"_s});
  // The foreign target at 0 pushes the seven built-ins to 1 to 7, and the custom choice ends the
  // list at 8. With no exits there is no section for them, so 8 is the one section start.
  ASSERT_EQ(o.options.size(), 9);
  EXPECT_EQ(o.options[0], (RuleTargetChoice{false, u"Proxy A"_s}));
  EXPECT_EQ(o.sectionStarts, (std::set<qsizetype>{8}));
}

TEST(RuleFormLogicTest, TheResultWritesTheInputOverTheRule) {
  // Adding: a new DOMAIN rule with the built-in target.
  Rule added = ruleFormResultOf(std::nullopt, input(RuleAction::DOMAIN, u"example.com"_s));
  // Without a base rule the result needs an id of its own, and it must be positive.
  EXPECT_GT(added.id, 0);
  EXPECT_EQ(added.rawValue(), u"DOMAIN,example.com,DIRECT"_s);
  EXPECT_FALSE(added.customExit);
  // A custom exit's trimmed name, flagged; switches written even for a type without options.
  RuleFormInput in = input(RuleAction::DOMAIN, u"a.com"_s, {true, QString()}, u" home "_s);
  in.noResolve = true;
  // The base differs from the input in type, content and target, so a field that was not
  // overwritten would show in the result.
  Rule base = Rule::parse(u"IP-CIDR,10.0.0.0/8,DIRECT"_s);
  base.order = u"a0"_s;
  const Rule edited = ruleFormResultOf(base, in);
  // The id and the order key come from the base, so an edited rule stays the same rule in the same
  // place.
  EXPECT_EQ(edited.id, base.id);
  EXPECT_EQ(edited.order, base.order);
  EXPECT_EQ(edited.ruleTarget, u"home"_s);
  EXPECT_TRUE(edited.customExit);
  EXPECT_TRUE(edited.noResolve);
  EXPECT_EQ(edited.ruleAction, RuleAction::DOMAIN);
  // Commas separate the fields of a rule line, so a name that kept one would be read back as two
  // fields. The trailing comma goes too.
  EXPECT_EQ(withoutCommas(u"a,b,"_s), u"ab"_s);
}

// The text of a line does not tell a custom exit from a group of the same name, so the flag is set
// after parsing.
Rule rule(const QString& line, bool customExit = false) {
  Rule r = Rule::parse(line);
  r.customExit = customExit;
  return r;
}

TEST(RuleRowTest, StatusByTargetAndTheListsCheck) {
  // A check returns an empty optional when the rule is fine and the text of the issue otherwise.
  const RuleIssueOf passes = [](const Rule&) { return std::optional<QString>(); };
  const RuleIssueOf fails = [](const Rule&) { return std::optional<QString>(u"Missing proxy"_s); };
  using C = RuleStatusColor;
  // A null check means that the list has none. Built-in targets, matched here without regard to
  // case, and custom exits are valid even so, but a group or a sub-rule cannot be confirmed and
  // turns to error without a text. A check that fails wins over the target: even DIRECT becomes an
  // error and carries the check's text.
  struct Case {
    const char* what;
    Rule rule;
    RuleIssueOf check;
    RuleRowStatus status;
  } cases[] = {
      {"lower-case direct", rule(u"DOMAIN,a.com,direct"_s), nullptr, {C::success, false, std::nullopt}},
      {"compatible", rule(u"DOMAIN,a.com,COMPATIBLE"_s), nullptr, {C::success, false, std::nullopt}},
      {"reject-drop", rule(u"DOMAIN,a.com,REJECT-DROP"_s), nullptr, {C::warning, false, std::nullopt}},
      {"global", rule(u"DOMAIN,a.com,GLOBAL"_s), nullptr, {C::tertiary, false, std::nullopt}},
      {"group, no check", rule(u"DOMAIN,a.com,Proxies"_s), nullptr, {C::error, true, std::nullopt}},
      {"group, check passes", rule(u"DOMAIN,a.com,Proxies"_s), passes, {C::tertiary, false, std::nullopt}},
      {"group, check fails", rule(u"DOMAIN,a.com,Proxies"_s), fails, {C::error, true, u"Missing proxy"_s}},
      {"custom exit", rule(u"DOMAIN,a.com,home"_s, true), nullptr, {C::tertiary, false, std::nullopt}},
      {"built-in failing the check", rule(u"DOMAIN,a.com,DIRECT"_s), fails, {C::error, true, u"Missing proxy"_s}},
      {"sub-rule, no check", rule(u"SUB-RULE,(NETWORK,tcp),sub"_s), nullptr, {C::error, true, std::nullopt}},
      {"sub-rule, check passes", rule(u"SUB-RULE,(NETWORK,tcp),sub"_s), passes, {C::tertiary, false, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(ruleRowStatusOf(c.rule, c.check), c.status) << c.what;
}

TEST(RuleRowTest, TextsOfTheRow) {
  const AppLocalizationsEn t;
  const Rule sub = rule(u"SUB-RULE,(NETWORK,tcp),sub"_s);
  // The same invalid status reads differently by type: a SUB-RULE names a missing sub-rule, other
  // rules a missing policy.
  EXPECT_EQ(ruleRowInvalidText(sub, ruleRowStatusOf(sub, nullptr), t), u"sub is an invalid SUB_RULE"_s);
  const Rule group = rule(u"DOMAIN,a.com,Proxies"_s);
  EXPECT_EQ(ruleRowInvalidText(group, ruleRowStatusOf(group, nullptr), t), u"Proxies is an invalid policy"_s);
  EXPECT_EQ(ruleRowTarget(sub), u"sub"_s);
  EXPECT_FALSE(ruleRowPayload(rule(u"MATCH,DIRECT"_s))) << "a MATCH rule shows only its type";
  EXPECT_EQ(ruleRowPayload(rule(u"RULE-SET,ads,REJECT"_s)), u"ads"_s);
  EXPECT_EQ(ruleRowPayload(rule(u"DOMAIN-SUFFIX,a.com,DIRECT"_s)), u"a.com"_s);
}

TEST(RuleRowTest, TheTargetAreaStaysBetweenThirtyAndFiftyPercent) {
  // The area is what the type leaves of the width, less 16, held between 30% and 50% of the width.
  // 400 - 200 - 16 gives 184, which is within 120 to 200. A type of 100 would leave 284 and is cut
  // to 200; a type of 300 would leave 84 and is raised to 120. At 100 and 90 the rest is negative
  // and the lower bound of 30 holds; a width of 0 gives 0.
  struct Case {
    double width, typeWidth, area;
  } cases[] = {{400, 100, 200}, {400, 200, 184}, {400, 300, 120}, {100, 90, 30}, {0, 10, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ruleTargetAreaWidth(c.width, c.typeWidth), c.area) << c.width << " " << c.typeWidth;
}

}  // namespace
}  // namespace ov::testing
