#include "app/features/profiles/exit_targets.h"

#include "app/enum/rule.h"
#include "app/models/custom_profile_data.h"

namespace ov {

QList<QString> exitNamesOf(bool modulesOnly, const QList<Rule>& profileRules, const QList<Rule>& globalRules,
                           const QList<qint64>& disabledRuleIds, const OrderedMap<QString, QList<QString>>& moduleExits) {
  OrderedSet<QString> names;
  if (!modulesOnly) {
    QList<Rule> rules = profileRules;
    for (const Rule& r : globalRules)
      if (!disabledRuleIds.contains(r.id)) rules.append(r);
    for (const QString& name : customExitsOf(rules)) names.insert(name);
  }
  for (const QString& name : moduleExits.keys()) names.insert(name);
  return names.items();
}

QSet<QString> outboundNamesOf(const ClashConfig& outbounds) {
  QSet<QString> names;
  for (const ProxyGroup& g : outbounds.proxyGroups) names.insert(g.name);
  for (const Proxy& p : outbounds.proxies) names.insert(p.name);
  return names;
}

ExitRowValues exitRowValuesOf(const QString& exit, const std::optional<QString>& fallback,
                              const std::optional<QSet<QString>>& names, const std::optional<QString>& target) {
  ExitRowValues out;
  if (!names) return out;
  out.invalid = target && !ruleTargets().contains(*target) && !names->contains(*target);
  if (target && !out.invalid) return out;
  if (names->contains(exit))
    out.hint = exit;
  else if (fallback && (ruleTargets().contains(*fallback) || names->contains(*fallback)))
    out.hint = fallback;
  return out;
}

OrderedMap<QString, QString> withExitTarget(const OrderedMap<QString, QString>& targets, const QString& exit,
                                            const QString& choice) {
  OrderedMap<QString, QString> next = targets;
  next.remove(exit);
  if (!choice.isEmpty()) next.insert(exit, choice);
  return next;
}

}  // namespace ov
