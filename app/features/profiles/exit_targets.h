#pragma once

// What the exits section of a profile shows: the exits its rules and modules name, for each the
// target chosen, whether that target still exists, and what applies when none valid is chosen.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/clash_config.h"
#include "app/models/rule.h"

namespace ov {

// The global rules that apply to a profile: those it does not switch off, in their order.
QList<Rule> applyingGlobalRules(const QList<Rule>& globalRules, const QList<qint64>& disabledRuleIds);

// With `modulesOnly` the module exits alone; otherwise the custom exits of the profile's rules,
// then of the global rules that apply to it, then the module exits; each name once.
QList<QString> exitNamesOf(bool modulesOnly, const QList<Rule>& profileRules, const QList<Rule>& applyingRules,
                           const OrderedMap<QString, QList<QString>>& moduleExits);

// The outbounds of a field-by-field profile: its groups and its rules, and a proxy (name and type)
// for each custom proxy whose definition holds a text "name" and a text "type".
ClashConfig customProfileOutbounds(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                   const QList<Rule>& rules);

// The group and proxy names of the outbounds.
QSet<QString> outboundNamesOf(const ClashConfig& outbounds);

struct ExitRowValues {
  bool invalid = false;          // the chosen target names nothing that exists
  std::optional<QString> hint;   // what applies instead, when no valid target is chosen
  bool operator==(const ExitRowValues&) const = default;
};
// `names` absent: the outbounds are unknown, so nothing is judged.
ExitRowValues exitRowValuesOf(const QString& exit, const std::optional<QString>& fallback,
                              const std::optional<QSet<QString>>& names, const std::optional<QString>& target);

// The targets with the exit's entry removed and, for a non-empty choice, added again last.
OrderedMap<QString, QString> withExitTarget(const OrderedMap<QString, QString>& targets, const QString& exit,
                                            const QString& choice);

}  // namespace ov
