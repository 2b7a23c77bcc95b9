/*
 * Turns a group's stored pick and selected name into what one card shows, and publishes the result
 * per card key. Each family member watches both names of its group and passes them to the plain
 * function, so the rules can be used without a container.
 */
#include "app/features/proxies/proxy_card_state.h"

#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"

namespace ov {

ProxyCardSelection proxyCardSelection(const ProxyCardKey& key, const QString& storedPick, const QString& selectedName) {
  return {proxyBadge(key.groupType, storedPick, selectedName, key.proxyName), selectedName == key.proxyName,
          selectionMenuItem(key.groupType, storedPick, selectedName, key.proxyName)};
}

const ProviderFamily<ProxyCardKey, ProxyCardSelection> proxyCardSelectionProvider(
    "proxyCardSelectionProvider",
    providerMembers<ProxyCardKey, ProxyCardSelection>([](Ref& ref, const ProxyCardKey& key) {
      // A missing name is passed on as a null string, so `proxyCardSelection` needs no case for
      // it.
      const QString pick = ref.watch(proxyNameProvider(key.groupName)).value_or(QString());
      const QString selected = ref.watch(selectedProxyNameProvider(key.groupName)).value_or(QString());
      return proxyCardSelection(key, pick, selected);
    }));

const Provider<bool> currentProfileIsCustomProvider("currentProfileIsCustomProvider", [](Ref& ref) {
  const std::optional<Profile> profile = ref.watch(currentProfileProvider);
  return profile && profile->type == ProfileType::custom;
});

}  // namespace ov
