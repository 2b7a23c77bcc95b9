#include "app/models/custom_profile_data.h"

#include "app/enum/rule.h"

namespace ov {

CustomProfileData::CustomProfileData() : _memo(std::make_shared<Memo>()) {}

CustomProfileData::CustomProfileData(QList<ProxyGroup> proxyGroups, OrderedSet<QString> proxyProviders,
                                     OrderedSet<QString> ruleProviders, OrderedSet<QString> ruleTargets,
                                     OrderedSet<QString> proxies, OrderedMap<QString, QString> dialers)
    : _proxyGroups(std::move(proxyGroups)),
      _proxyProviders(std::move(proxyProviders)),
      _ruleProviders(std::move(ruleProviders)),
      _ruleTargets(std::move(ruleTargets)),
      _proxies(std::move(proxies)),
      _dialers(std::move(dialers)),
      _memo(std::make_shared<Memo>()) {}

CustomProfileData CustomProfileData::collect(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                             const OrderedMap<qint64, QString>& dialersByProxyId,
                                             const OrderedSet<QString>& proxyProviders,
                                             const OrderedSet<QString>& ruleProviders) {
  OrderedSet<QString> targets(baseTargetNames().begin(), baseTargetNames().end());
  for (const ProxyGroup& g : groups) targets.insert(g.name);
  OrderedSet<QString> names;
  OrderedMap<QString, QString> dialers;
  for (const CustomProxy& p : customProxies) {
    names.insert(p.name());
    if (const QString* target = dialersByProxyId.find(p.id)) dialers.insert(p.name(), *target);
  }
  return CustomProfileData(groups, proxyProviders, ruleProviders, std::move(targets), std::move(names),
                           std::move(dialers));
}

const OrderedSet<QString>& CustomProfileData::namedProxies() const {
  return remembered<OrderedSet<QString>>(kNamedProxies, [](const CustomProfileData& d) {
    OrderedSet<QString> named;
    for (const ProxyGroup& g : d.proxyGroups())
      if (g.proxies)
        for (const QString& member : *g.proxies)
          if (d.proxies().contains(member)) named.insert(member);
    return named;
  });
}

bool CustomProfileData::isRuleTarget(const QString& name) const {
  return _ruleTargets.contains(name) || name == u"GLOBAL" || namedProxies().contains(name);
}

OrderedSet<QString> customExitsOf(const QList<Rule>& rules) {
  OrderedSet<QString> exits;
  for (const Rule& r : rules)
    if (r.customExit && r.ruleTarget) exits.insert(*r.ruleTarget);
  return exits;
}

}  // namespace ov
