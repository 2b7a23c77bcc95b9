#pragma once

// One proxy group of a field-by-field profile, in the core's terms plus the app's storage keys;
// its Clash definition and the quick YAML editor over that definition.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/proxy_group.h"

namespace ov {

// A definition text that reads as YAML but is no group map.
class ProxyGroupFormatException : public std::runtime_error {
 public:
  ProxyGroupFormatException() : std::runtime_error("Not a proxy group mapping") {}
};

using UsePositions = OrderedMap<QString, qint64>;

struct ProxyGroup {
  std::optional<qint64> profileId;
  qint64 id = 0;
  QString name;
  GroupType type = GroupType::Selector;
  std::optional<QList<QString>> proxies;
  std::optional<QList<QString>> use;              // proxy providers whose proxies are members
  std::optional<UsePositions> usePosition;        // provider -> index in proxies it precedes
  std::optional<qint64> interval;
  std::optional<bool> lazy;
  std::optional<bool> disableUDP;
  std::optional<QString> url;
  std::optional<qint64> timeout;
  std::optional<qint64> maxFailedTimes;
  std::optional<QString> filter;
  std::optional<QString> excludeFilter;
  std::optional<QString> excludeType;
  std::optional<QString> expectedStatus;
  std::optional<qint64> tolerance;                // url-test only
  std::optional<LoadBalanceStrategy> strategy;    // load-balance only
  std::optional<QString> hashKey;                 // load-balance only
  std::optional<QString> defaultSelected;         // select only
  std::optional<QString> emptyFallback;
  std::optional<bool> includeAllProxies;
  std::optional<bool> includeAllProviders;
  std::optional<bool> hidden;
  std::optional<QString> icon;
  std::optional<QString> order;                   // fractional order key within the profile
  std::optional<QList<QString>> memberLayout;     // stored member order; read by no operation here

  OV_RECORD(ProxyGroup, field("profileId", &ProxyGroup::profileId), field("id", &ProxyGroup::id),
            field("name", &ProxyGroup::name), field("type", &ProxyGroup::type),
            field("proxies", &ProxyGroup::proxies), field("use", &ProxyGroup::use),
            field("usePosition", "use-position", &ProxyGroup::usePosition),
            field("interval", &ProxyGroup::interval), field("lazy", &ProxyGroup::lazy),
            field("disableUDP", "disable-udp", &ProxyGroup::disableUDP), field("url", &ProxyGroup::url),
            field("timeout", &ProxyGroup::timeout),
            field("maxFailedTimes", "max-failed-times", &ProxyGroup::maxFailedTimes),
            field("filter", &ProxyGroup::filter),
            field("excludeFilter", "exclude-filter", &ProxyGroup::excludeFilter),
            field("excludeType", "exclude-type", &ProxyGroup::excludeType),
            field("expectedStatus", "expected-status", &ProxyGroup::expectedStatus),
            field("tolerance", &ProxyGroup::tolerance), field("strategy", &ProxyGroup::strategy),
            field("hashKey", "hash-key", &ProxyGroup::hashKey),
            field("defaultSelected", "default-selected", &ProxyGroup::defaultSelected),
            field("emptyFallback", "empty-fallback", &ProxyGroup::emptyFallback),
            field("includeAllProxies", "include-all-proxies", &ProxyGroup::includeAllProxies),
            field("includeAllProviders", "include-all-providers", &ProxyGroup::includeAllProviders),
            field("hidden", &ProxyGroup::hidden), field("icon", &ProxyGroup::icon),
            field("order", &ProxyGroup::order), field("memberLayout", &ProxyGroup::memberLayout))

  // Reads a stored group or a Clash group map. A missing "id" gets a new Snowflake id;
  // "include-all": true sets both include flags. Throws JsonReadError on a missing name, a
  // missing or unknown type, an unknown strategy or a value of the wrong JSON type.
  static ProxyGroup fromJson(const Json& json);

  // The group as a Clash "proxy-groups" entry: absent and empty values, the app's keys and the
  // keys of other group types left out.
  Json definition() const;
  QString definitionYaml() const;
  // The group updated from edited definition YAML. Throws YamlFormatException for text that is
  // no YAML, ProxyGroupFormatException for a document that is no group map, and JsonReadError
  // as fromJson does. Fields the definition did not show are carried over.
  ProxyGroup withDefinitionYaml(const QString& text) const;
  // The positions that matter: providers in `use` placed before the end of `proxies`.
  std::optional<UsePositions> effectiveUsePosition() const;
};
OV_RECORD_EXTERN(ProxyGroup);

// A "use-position" value of any shape read as provider name to position, with provider renames;
// none when the value is no map; entries whose value reads as no integer are dropped.
std::optional<UsePositions> usePositionOf(const Json& value, const OrderedMap<QString, QString>& renames = {});

}  // namespace ov
