/*
 * Fills a form from an optional rule, lists the targets it can offer, finds the first problem in
 * the input and builds the resulting rule. These functions share no state: the caller carries the
 * RuleFormInput from one to the next. ruleFormResultOf checks nothing itself, so ruleFormIssueOf
 * has to come first if an empty content or exit name must not reach the result.
 */
#include "app/common/form/rule_form_logic.h"

#include "app/common/snowflake.h"
#include "app/common/form/custom_issue_text.h"

namespace ov {

RuleTargetChoice initialRuleTargetOf(const std::optional<Rule>& rule) {
  if (!rule) return {false, ruleTargetNames().first()};
  return {rule->customExit, rule->ruleTarget.value_or(ruleTargetNames().first())};
}

RuleFormInput initialRuleFormInputOf(const std::optional<Rule>& rule) {
  RuleFormInput in;
  in.action = rule ? rule->ruleAction : addedRuleActions().first();
  in.content = rule ? rule->content.value_or(QString()) : QString();
  in.target = initialRuleTargetOf(rule);
  in.noResolve = rule && rule->noResolve;
  in.src = rule && rule->src;
  return in;
}

RuleTargetOptions ruleTargetOptionsOf(const QList<QString>& exits, const RuleTargetChoice& current) {
  RuleTargetOptions out;
  for (const QString& name : ruleTargetNames()) out.options.append({false, name});
  // Taken before the exits are appended, so it is the index the first of them will get.
  const qsizetype firstExit = out.options.size();
  for (const QString& name : exits) out.options.append({true, name});
  if (current.exit && !current.name.isEmpty() && !exits.contains(current.name)) out.options.append(current);
  if (out.options.size() > firstExit) out.sectionStarts.insert(firstExit);
  // The custom-exit choice is appended next, so the current size is its index.
  out.sectionStarts.insert(out.options.size());
  out.options.append({true, QString()});
  // Only a choice with `exit` off can be missing here, because a named exit was appended above and
  // the nameless one is always in the list. Prepending moves each entry down by one, so starts {5,
  // 7} become {6, 8}.
  if (!out.options.contains(current)) {
    out.options.prepend(current);
    std::set<qsizetype> shifted;
    for (qsizetype i : out.sectionStarts) shifted.insert(i + 1);
    out.sectionStarts = std::move(shifted);
  }
  return out;
}

std::optional<RuleFormIssue> ruleFormIssueOf(const RuleFormInput& in, const AppLocalizations& t) {
  if (in.content.isEmpty()) return RuleFormIssue{RuleFormField::content, t.emptyTip(t.content())};
  Rule probe;
  probe.ruleAction = in.action;
  probe.content = in.content;
  if (const auto error = probe.payloadError()) return RuleFormIssue{RuleFormField::content, rulePayloadErrorMessage(*error, t)};
  if (in.target.isCustomExitChoice()) {
    // Trimmed exactly as in ruleFormResultOf, so the name checked is the name stored; a name of
    // spaces counts as empty.
    const QString name = in.exitName.trimmed();
    if (name.isEmpty()) return RuleFormIssue{RuleFormField::exit, t.emptyTip(t.name())};
    if (ruleTargets().contains(name)) return RuleFormIssue{RuleFormField::exit, t.existsTip(t.name())};
  } else if (in.target.name.isEmpty()) {
    return RuleFormIssue{RuleFormField::target, t.splitStrategyNotEmpty()};
  }
  return std::nullopt;
}

Rule ruleFormResultOf(const std::optional<Rule>& rule, const RuleFormInput& in) {
  Rule out;
  if (rule) {
    // Starting from a copy keeps the id and whatever else the form does not edit.
    out = *rule;
  } else {
    out.id = Snowflake::buildId();
    out.ruleAction = RuleAction::DOMAIN;
  }
  const RuleTargetChoice target = in.target.isCustomExitChoice() ? RuleTargetChoice{true, in.exitName.trimmed()} : in.target;
  out.ruleAction = in.action;
  out.content = in.content;
  out.ruleTarget = target.name;
  out.noResolve = in.noResolve;
  out.src = in.src;
  out.customExit = target.exit;
  return out;
}

QString withoutCommas(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char(','));
  return out;
}

}  // namespace ov
