/*
 * Works out a rule row's status, texts and target width from the rule and the list's own check.
 * The status from ruleRowStatusOf is meant to be passed on to ruleRowInvalidText.
 */
#include "app/common/form/rule_row.h"

#include <algorithm>

namespace ov {

using namespace Qt::StringLiterals;

RuleRowStatus ruleRowStatusOf(const Rule& rule, const RuleIssueOf& issueOf) {
  // Calling an empty std::function throws, so a missing check is tested for first.
  const std::optional<QString> issue = issueOf ? issueOf(rule) : std::nullopt;
  if (rule.customExit) return {RuleStatusColor::tertiary, false, std::nullopt};
  // A reported issue outranks the built-in names: DIRECT with a message skips this block and ends
  // as an error.
  if (!issue && rule.ruleAction != RuleAction::SUB_RULE) {
    const QString target = rule.ruleTarget.value_or(QString()).toUpper();
    if (target == u"DIRECT"_s || target == u"COMPATIBLE"_s) return {RuleStatusColor::success, false, std::nullopt};
    if (target == u"REJECT"_s || target == u"REJECT-DROP"_s) return {RuleStatusColor::warning, false, std::nullopt};
    if (target == u"PASS"_s || target == u"PASS-RULE"_s || target == u"GLOBAL"_s)
      return {RuleStatusColor::tertiary, false, std::nullopt};
  }
  const bool invalid = !issueOf || issue.has_value();
  if (invalid) return {RuleStatusColor::error, true, issue};
  return {RuleStatusColor::tertiary, false, std::nullopt};
}

QString ruleRowInvalidText(const Rule& rule, const RuleRowStatus& status, const AppLocalizations& t) {
  if (status.message) return *status.message;
  // An invalid status carries no message when the list has no check, so the text is built from the
  // rule.
  if (rule.ruleAction == RuleAction::SUB_RULE) return t.invalidSubRule(rule.subRule.value_or(QString()));
  return t.invalidPolicy(rule.ruleTarget.value_or(QString()));
}

std::optional<QString> ruleRowPayload(const Rule& rule) {
  std::optional<QString> p = rule.payload();
  if (!p || p->isEmpty()) return std::nullopt;
  return p;
}

std::optional<QString> ruleRowTarget(const Rule& rule) {
  std::optional<QString> t = rule.targetPart();
  if (!t || t->isEmpty()) return std::nullopt;
  return t;
}

double ruleTargetAreaWidth(double width, double typeWidth) {
  // At width 400 the result stays within 120 to 200: a type text of 100 leaves 284, cut to 200,
  // and one of 300 leaves 84, raised to 120. The width must not be negative, or the bounds would
  // swap.
  return std::clamp(width - 16 - typeWidth, 0.3 * width, 0.5 * width);
}

}  // namespace ov
