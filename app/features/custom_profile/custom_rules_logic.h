#pragma once

// The decisions of a custom profile's rules page and rule editor: what blocks saving a rule, the
// rules a quick-edit text stands for, the copies a duplicate inserts, which rows the editor
// shows for a type, and the targets it offers.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_profile_data.h"
#include "app/models/custom_proxy.h"
#include "app/models/rule.h"

namespace ov {

// The message that blocks saving `rule`, or none. Whether its target or rule set exists in the
// profile is not asked: such a rule is saved and listed with an issue.
std::optional<QString> customRuleSaveError(const Rule& rule, const AppLocalizations& t);

// The outcome of a quick-edit text: the rules to store in text order, or the message naming
// the first bad line.
struct CustomRulesTextResult {
  QList<Rule> rules;
  std::optional<QString> error;
};
// SUB-RULE lines are dropped unchecked; every other rule must pass customRuleSaveError. Rules
// whose line matches a stored one keep its id; the others get new ids.
CustomRulesTextResult customRulesFromText(const QString& text, const QList<Rule>& current, const AppLocalizations& t);

// A copy of each rule of `rules` whose id is in `ids`, keyed by the id of its source rule; the
// copy differs only by its id, taken from `newId` in list order.
QHash<qint64, Rule> duplicatedCustomRules(const QList<Rule>& rules, const QSet<qint64>& ids,
                                          const std::function<qint64()>& newId);

// The editor's rows for a type.
enum class CustomRuleValueRow { none, ruleSet, content };
CustomRuleValueRow customRuleValueRowOf(RuleAction action);
// The "Don't resolve hostname" switch: on while either flag is; locked while matching the source.
struct CustomRuleNoResolveSwitch {
  bool on = false;
  bool locked = false;
  friend bool operator==(const CustomRuleNoResolveSwitch&, const CustomRuleNoResolveSwitch&) = default;
};
CustomRuleNoResolveSwitch customRuleNoResolveSwitchOf(const Rule& rule);
// Every rule type the type choice offers: all but SUB-RULE, in declared order.
const QList<RuleAction>& customRuleActions();

// A choice list of names, each with the line shown beneath it.
struct CustomNamedChoices {
  QList<QString> names;
  QHash<QString, QString> subtitles;
  friend bool operator==(const CustomNamedChoices&, const CustomNamedChoices&) = default;
};
// The target choice's three sections: the built-in targets that no group shadows, the groups
// with their type, and the stored custom proxies the groups list with their type. Without the
// profile's data the last two are empty.
struct CustomRuleTargetChoices {
  QList<QString> basic;
  CustomNamedChoices groups;
  CustomNamedChoices proxies;
};
CustomRuleTargetChoices customRuleTargetChoicesOf(const std::optional<CustomProfileData>& data,
                                                  const QList<CustomProxy>& proxies);
// The stored proxies whose names a group of the profile lists, with their type, in stored order;
// a name met again keeps its first place and takes the later type.
CustomNamedChoices customNamedProxyChoicesOf(const CustomProfileData& data, const QList<CustomProxy>& proxies,
                                             const std::function<bool(const QString&)>& keep = {});

// The issue text of a row: none without the profile's data or without issues.
std::optional<QString> customRuleIssueText(const Rule& rule, const std::optional<CustomProfileData>& data,
                                           const AppLocalizations& t);

}  // namespace ov
