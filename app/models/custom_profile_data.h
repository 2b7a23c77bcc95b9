#pragma once

// The names a field-by-field profile's lists define, gathered into one snapshot against which
// each list is checked, and the collected issues of a profile.

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/models/custom_issue.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

namespace ov {

class CustomProfileData {
 public:
  CustomProfileData();
  CustomProfileData(QList<ProxyGroup> proxyGroups, OrderedSet<QString> proxyProviders,
                    OrderedSet<QString> ruleProviders, OrderedSet<QString> ruleTargets, OrderedSet<QString> proxies,
                    OrderedMap<QString, QString> dialers);

  // The snapshot as the editor builds it: rule targets are the base targets then the group
  // names; proxies the names of all custom proxies; dialers (by proxy id) turned into proxy
  // name to target for the proxies that have one.
  static CustomProfileData collect(const QList<ProxyGroup>& groups, const QList<CustomProxy>& customProxies,
                                   const OrderedMap<qint64, QString>& dialersByProxyId,
                                   const OrderedSet<QString>& proxyProviders,
                                   const OrderedSet<QString>& ruleProviders);

  const QList<ProxyGroup>& proxyGroups() const { return _proxyGroups; }
  const OrderedSet<QString>& proxyProviders() const { return _proxyProviders; }
  const OrderedSet<QString>& ruleProviders() const { return _ruleProviders; }
  const OrderedSet<QString>& ruleTargets() const { return _ruleTargets; }
  const OrderedSet<QString>& proxies() const { return _proxies; }
  const OrderedMap<QString, QString>& dialers() const { return _dialers; }

  // Custom proxy names that some group lists as a member, in first-seen order; computed once
  // per value.
  const OrderedSet<QString>& namedProxies() const;
  // Whether a rule, a dialer or another reference may point at the name: a rule target, "GLOBAL"
  // or a named proxy.
  bool isRuleTarget(const QString& name) const;

  // A value derived from this snapshot, built on first use and shared by every copy of it. The
  // snapshot cannot change after construction, so a remembered value never goes stale.
  template <class T>
  const T& remembered(int slot, const std::function<T(const CustomProfileData&)>& build) const {
    auto& cell = _memo->cells[size_t(slot)];
    std::call_once(cell.once, [&] { cell.value = std::make_shared<const T>(build(*this)); });
    return *std::static_pointer_cast<const T>(cell.value);
  }
  enum MemoSlot { kNamedProxies, kGroupWork, kStoredGroups, kDialLoops, kMemoSlots };

  static constexpr std::string_view recordName() { return "CustomProfileData"; }
  static constexpr auto recordFields() {
    return fieldList(field("proxyGroups", &CustomProfileData::_proxyGroups),
                           field("proxyProviders", &CustomProfileData::_proxyProviders),
                           field("ruleProviders", &CustomProfileData::_ruleProviders),
                           field("ruleTargets", &CustomProfileData::_ruleTargets),
                           field("proxies", &CustomProfileData::_proxies),
                           field("dialers", &CustomProfileData::_dialers));
  }
  friend bool operator==(const CustomProfileData& a, const CustomProfileData& b) { return recordEquals(a, b); }
  friend size_t qHash(const CustomProfileData& d, size_t seed = 0) { return hashValue(d, seed); }

 private:
  struct Memo {
    struct Cell {
      std::once_flag once;
      std::shared_ptr<const void> value;
    };
    std::array<Cell, kMemoSlots> cells;
  };

  QList<ProxyGroup> _proxyGroups;
  OrderedSet<QString> _proxyProviders;
  OrderedSet<QString> _ruleProviders;
  OrderedSet<QString> _ruleTargets;
  OrderedSet<QString> _proxies;
  OrderedMap<QString, QString> _dialers;
  std::shared_ptr<Memo> _memo;
};

// The targets of the rules marked as custom exits, each once, in rule order.
OrderedSet<QString> customExitsOf(const QList<Rule>& rules);

// The issues of one profile; maps hold only items with at least one issue, in the order of the
// profile's groups, rules and custom proxies.
struct CustomProfileIssues {
  OrderedMap<qint64, QList<CustomIssue>> proxyGroups;  // by group id
  OrderedMap<qint64, QList<CustomIssue>> rules;        // by rule id
  OrderedMap<qint64, QList<CustomIssue>> dialers;      // by custom proxy id
  QList<CustomIssue> dns;
  QList<CustomIssue> ntp;

  OV_RECORD(CustomProfileIssues, field("proxyGroups", &CustomProfileIssues::proxyGroups),
            field("rules", &CustomProfileIssues::rules), field("dialers", &CustomProfileIssues::dialers),
            field("dns", &CustomProfileIssues::dns), field("ntp", &CustomProfileIssues::ntp))

  bool isEmpty() const {
    return proxyGroups.isEmpty() && rules.isEmpty() && dialers.isEmpty() && dns.isEmpty() && ntp.isEmpty();
  }
};

}  // namespace ov
