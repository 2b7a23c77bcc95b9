/*
 * Maps a group's type and its two names, the stored pick and the selected proxy, to the result of
 * a press, the badge and the menu entry. The functions keep no selection state, so callers pass
 * current names each time.
 */
#include "app/features/proxies/proxy_selection.h"

#include <array>

namespace ov {

std::optional<QString> selectionAfterPress(GroupType groupType, const QString& storedPick, const QString& proxyName) {
  if (isComputedSelected(groupType)) return storedPick == proxyName ? QString() : proxyName;
  if (groupType == GroupType::Selector) return proxyName;
  return std::nullopt;
}

ProxyBadge proxyBadge(GroupType groupType, const QString& storedPick, const QString& selectedName,
                      const QString& proxyName) {
  // Tested before the selected name, so a preferred proxy that is also in use gets the solid pin
  // and not the check.
  if (isComputedSelected(groupType) && storedPick == proxyName)
    return selectedName == proxyName ? ProxyBadge::pinSolid : ProxyBadge::pinSoft;
  if (selectedName == proxyName) return ProxyBadge::check;
  return ProxyBadge::none;
}

SelectionMenuItem selectionMenuItem(GroupType groupType, const QString& storedPick, const QString& selectedName,
                                    const QString& proxyName) {
  if (groupType == GroupType::Selector) return {SelectionMenuKind::select, selectedName == proxyName};
  if (isComputedSelected(groupType)) return {SelectionMenuKind::preferred, storedPick == proxyName};
  return {};
}

bool isAddableToLocal(const Proxy& proxy, bool customProfile) {
  // The provider matters only in a custom profile; elsewhere a proxy without one goes on to the
  // name and type tests.
  if (!proxy.providerName && customProfile) return false;
  static const std::array<QString, 7> builtIn{
      QStringLiteral("DIRECT"),     QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
      QStringLiteral("PASS"),       QStringLiteral("PASS-RULE"), QStringLiteral("GLOBAL")};
  for (const QString& name : builtIn)
    if (proxy.name == name) return false;
  // A type that parses as a group type marks a nested group.
  return !getGroupType(proxy.type).has_value();
}

}  // namespace ov
