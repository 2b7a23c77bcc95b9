/*
 * Filters a profile's proxies down to those its groups name, offers as dialers only names that
 * close no loop, and turns the chosen text into the optional that is stored. Both list functions
 * take membership from the profile data, so a proxy that no group names is neither listed nor
 * offered.
 */
#include "app/features/custom_profile/custom_dialers_logic.h"

#include "app/common/record.h"
#include "app/models/proxy_dialer.h"

namespace ov {

QList<CustomProxy> customDialerRowsOf(const CustomProfileData& data, const QList<CustomProxy>& proxies) {
  const OrderedSet<QString>& named = data.namedProxies();
  QList<CustomProxy> out;
  for (const CustomProxy& proxy : proxies)
    if (named.contains(proxy.name())) out.append(proxy);
  return out;
}

CustomDialerChoices customDialerChoicesOf(const std::optional<CustomProfileData>& data,
                                          const QList<CustomProxy>& proxies, const QString& proxyName) {
  CustomDialerChoices out;
  if (!data) return out;
  const DialerLoopTest loops = dialerLoopsOf(data->proxyGroups(), data->dialers(), proxyName);
  // Proxies and groups pass the same test: an empty answer from `loops` means that dialing through
  // the name closes no loop.
  const auto safe = [&](const QString& name) { return name != proxyName && loops(name).isEmpty(); };
  out.proxies = customNamedProxyChoicesOf(*data, proxies, safe);
  for (const ProxyGroup& group : data->proxyGroups()) {
    // The subtitles map doubles as the seen set, so of two groups with one name only the first is
    // listed.
    if (out.groups.subtitles.contains(group.name) || !safe(group.name)) continue;
    out.groups.names.append(group.name);
    out.groups.subtitles.insert(group.name, enumName(group.type));
  }
  return out;
}

std::optional<QString> customDialerValueOf(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace ov
