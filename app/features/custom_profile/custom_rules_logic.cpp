/*
 * Checks, parses and copies a custom profile's rules and builds the choices for editing them.
 * Rules read from text pass the same check as a single saved rule, and the first failing line ends
 * the reading with a message. Sub-rules are kept out throughout: refused on save, dropped from
 * text and left off the action list.
 */
#include "app/features/custom_profile/custom_rules_logic.h"

#include "app/common/record.h"
#include "app/common/form/custom_issue_text.h"
#include "app/models/custom_profile_checks.h"

namespace ov {

std::optional<QString> customRuleSaveError(const Rule& rule, const AppLocalizations& t) {
  if (rule.ruleAction == RuleAction::SUB_RULE) return t.invalidSubRule(rule.subRule.value_or(QString()));
  // The order decides which message appears when several things are wrong: a payload error comes
  // first, then an empty value, then an empty target.
  if (const std::optional<RulePayloadError> error = rule.payloadError()) return rulePayloadErrorMessage(*error, t);
  if (rule.ruleAction == RuleAction::RULE_SET) {
    if (rule.ruleProvider.value_or(QString()).isEmpty()) return t.emptyTip(t.ruleSet());
  } else if (rule.ruleAction != RuleAction::MATCH) {
    // MATCH takes no content, so of the emptiness checks only the one on the target applies to it.
    if (rule.content.value_or(QString()).isEmpty()) return t.contentNotEmpty();
  }
  if (rule.ruleTarget.value_or(QString()).isEmpty()) return t.splitStrategyNotEmpty();
  return std::nullopt;
}

CustomRulesTextResult customRulesFromText(const QString& text, const QList<Rule>& current, const AppLocalizations& t) {
  QList<RuleLine> lines;
  try {
    lines = decodeRuleList(text, current);
  } catch (const RuleLineException& e) {
    return {{}, t.lineIssueTip(e.line(), t.ruleTextInvalid())};
  }
  CustomRulesTextResult out;
  for (const RuleLine& line : lines) {
    // Skipped before the check, which refuses sub-rules; otherwise a single one would fail the
    // whole text.
    if (line.rule.ruleAction == RuleAction::SUB_RULE) continue;
    // Rules gathered so far are given up: an error in the third rule returns an empty list, not
    // the first two.
    if (const std::optional<QString> error = customRuleSaveError(line.rule, t))
      return {{}, t.lineIssueTip(line.line, *error)};
    out.rules.append(line.rule);
  }
  return out;
}

QHash<qint64, Rule> duplicatedCustomRules(const QList<Rule>& rules, const QSet<qint64>& ids,
                                          const std::function<qint64()>& newId) {
  QHash<qint64, Rule> out;
  if (ids.isEmpty()) return out;
  for (const Rule& rule : rules) {
    if (!ids.contains(rule.id)) continue;
    Rule copy = rule;
    // The copy differs from its source only in the id, and the result is keyed by the source's id.
    // `newId` runs once per rule found, so an id without a rule uses up none.
    copy.id = newId();
    out.insert(rule.id, copy);
  }
  return out;
}

CustomRuleValueRow customRuleValueRowOf(RuleAction action) {
  if (action == RuleAction::MATCH) return CustomRuleValueRow::none;
  if (action == RuleAction::RULE_SET) return CustomRuleValueRow::ruleSet;
  return CustomRuleValueRow::content;
}

// `src` forces the first value on: with `src` set and `noResolve` not, the result is {true, true}.
CustomRuleNoResolveSwitch customRuleNoResolveSwitchOf(const Rule& rule) { return {rule.noResolve || rule.src, rule.src}; }

const QList<RuleAction>& customRuleActions() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<RuleAction> actions = [] {
    QList<RuleAction> out;
    for (const RuleAction a : enumValues<RuleAction>())
      if (a != RuleAction::SUB_RULE) out.append(a);
    return out;
  }();
  return actions;
}

CustomNamedChoices customNamedProxyChoicesOf(const CustomProfileData& data, const QList<CustomProxy>& proxies,
                                             const std::function<bool(const QString&)>& keep) {
  const OrderedSet<QString>& named = data.namedProxies();
  // Gathering by name first gives a name shared by two proxies one entry, which keeps `names` and
  // `subtitles` in step.
  OrderedMap<QString, QString> typeByName;
  for (const CustomProxy& proxy : proxies) {
    const QString name = proxy.name();
    // The test for an empty `keep` is needed because calling an empty std::function throws;
    // without a filter each named proxy stays.
    if (!named.contains(name) || (keep && !keep(name))) continue;
    typeByName.insert(name, proxy.type());
  }
  CustomNamedChoices out;
  for (const auto& [name, type] : typeByName) {
    out.names.append(name);
    out.subtitles.insert(name, type);
  }
  return out;
}

CustomRuleTargetChoices customRuleTargetChoicesOf(const std::optional<CustomProfileData>& data,
                                                  const QList<CustomProxy>& proxies) {
  CustomRuleTargetChoices out;
  QSet<QString> groupNames;
  if (data) {
    for (const ProxyGroup& group : data->proxyGroups()) {
      groupNames.insert(group.name);
      if (out.groups.subtitles.contains(group.name)) continue;
      out.groups.names.append(group.name);
      out.groups.subtitles.insert(group.name, enumName(group.type));
    }
    out.proxies = customNamedProxyChoicesOf(*data, proxies);
  }
  // A basic target whose name a group also carries is offered only among the groups. Without data
  // no group names are known, so all basic targets are offered.
  for (const QString& name : ruleTargetNames())
    if (!groupNames.contains(name)) out.basic.append(name);
  return out;
}

std::optional<QString> customRuleIssueText(const Rule& rule, const std::optional<CustomProfileData>& data,
                                           const AppLocalizations& t) {
  // Absent data and a rule without issues both give no text, so the caller cannot tell unchecked
  // from checked by this result.
  if (!data) return std::nullopt;
  const QList<CustomIssue> issues = customRuleIssues(rule, *data);
  if (issues.isEmpty()) return std::nullopt;
  return customIssuesMessage(issues, t);
}

}  // namespace ov
