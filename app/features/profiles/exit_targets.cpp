/*
 * Works out, without side effects, which exits a profile has, which outbounds they can point to
 * and what each exit's row shows. The global rules are filtered first, exitNamesOf collects the
 * names from them, and outboundNamesOf supplies the set against which exitRowValuesOf judges a
 * chosen target.
 */
#include "app/features/profiles/exit_targets.h"

#include "app/enum/rule.h"
#include "app/models/custom_profile_data.h"

namespace ov {

QList<Rule> applyingGlobalRules(const QList<Rule>& globalRules, const QList<qint64>& disabledRuleIds) {
  const QSet<qint64> off(disabledRuleIds.begin(), disabledRuleIds.end());
  QList<Rule> out;
  for (const Rule& r : globalRules)
    if (!off.contains(r.id)) out.append(r);
  return out;
}

// The ordered set keeps the first place of a repeated name: rules naming A and B with modules
// naming B and C give A, B, C.
QList<QString> exitNamesOf(bool modulesOnly, const QList<Rule>& profileRules, const QList<Rule>& applyingRules,
                           const OrderedMap<QString, QList<QString>>& moduleExits) {
  OrderedSet<QString> names;
  if (!modulesOnly) {
    for (const QString& name : customExitsOf(profileRules + applyingRules)) names.insert(name);
  }
  for (const QString& name : moduleExits.keys()) names.insert(name);
  return names.items();
}

ClashConfig customProfileOutbounds(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                   const QList<Rule>& rules) {
  ClashConfig out;
  out.proxyGroups = groups;
  out.rules = rules;
  for (const CustomProxy& p : customProxies) {
    const Json& d = p.definition;
    // Incomplete definitions are skipped rather than reported, so one bad entry does not hide the
    // other proxies.
    if (!d.is_object()) continue;
    const auto name = d.find("name");
    const auto type = d.find("type");
    if (name == d.end() || type == d.end() || !name->is_string() || !type->is_string()) continue;
    out.proxies.append(Proxy{QString::fromStdString(name->get<std::string>()), QString::fromStdString(type->get<std::string>()),
                             std::nullopt, std::nullopt});
  }
  return out;
}

QSet<QString> outboundNamesOf(const ClashConfig& outbounds) {
  QSet<QString> names;
  for (const ProxyGroup& g : outbounds.proxyGroups) names.insert(g.name);
  for (const Proxy& p : outbounds.proxies) names.insert(p.name);
  return names;
}

// A target is valid if it is a built-in rule target or a known outbound. Otherwise an outbound
// with the exit's own name wins over the fallback. With names {Auto}, exit Video, fallback Auto
// and target Gone, the row is invalid with the hint Auto; with no target it has the same hint but
// is not invalid.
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
  // Works on a copy; changing a in {a: X, b: Y} to Z gives {b: Y, a: Z}.
  OrderedMap<QString, QString> next = targets;
  next.remove(exit);
  if (!choice.isEmpty()) next.insert(exit, choice);
  return next;
}

}  // namespace ov
