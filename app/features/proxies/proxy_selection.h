#pragma once

// What pressing a proxy card does to its group, which badge and menu the card shows, and
// whether the proxy may be copied into the local proxies.

#include <QString>

#include <optional>

#include "app/enum/proxy_group.h"
#include "app/models/clash_config.h"

namespace ov {

// The selection a press on `proxyName` stores for its group, given the user's stored pick of the
// group: the proxy's name, or "" when it presses the preferred proxy of a URLTest or Fallback
// group again (clearing the preference). None for the types the user cannot select (LoadBalance,
// Relay): the caller shows the "not selectable" warning and sends nothing.
std::optional<QString> selectionAfterPress(GroupType groupType, const QString& storedPick, const QString& proxyName);

enum class ProxyBadge { none, pinSolid, pinSoft, check };

// The badge of a member: a pin on the user's preferred proxy of a URLTest or Fallback group
// (solid when the group also uses it), else a check on the group's selected proxy.
ProxyBadge proxyBadge(GroupType groupType, const QString& storedPick, const QString& selectedName,
                      const QString& proxyName);

enum class SelectionMenuKind { none, select, preferred };

struct SelectionMenuItem {
  SelectionMenuKind kind = SelectionMenuKind::none;
  bool checked = false;
  friend bool operator==(const SelectionMenuItem&, const SelectionMenuItem&) = default;
};

// The selection entry of a card's context menu: "Select" in a Selector group (checked on the
// selected proxy), "Preferred" in a URLTest or Fallback group (checked on the stored pick), none
// otherwise.
SelectionMenuItem selectionMenuItem(GroupType groupType, const QString& storedPick, const QString& selectedName,
                                    const QString& proxyName);

// Whether "Add to local proxies" is offered: not for a profile's own proxy of a custom profile
// (no provider), not for the core's built-in names, not for a nested group.
bool isAddableToLocal(const Proxy& proxy, bool customProfile);

}  // namespace ov
