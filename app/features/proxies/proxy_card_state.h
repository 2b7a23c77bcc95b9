#pragma once

// What one proxy card shows of its group's selection, as a value of its own: a card watches
// the member of its group and proxy, so a selection rebuilds the two cards whose badge or
// selected state moved, not every card of the group.

#include <QString>

#include "app/common/record.h"
#include "app/enum/proxy_group.h"
#include "app/features/proxies/proxy_selection.h"
#include "app/providers/state/container.h"

namespace ov {

struct ProxyCardKey {
  QString groupName;
  GroupType groupType = GroupType::Selector;
  QString proxyName;
  OV_RECORD(ProxyCardKey, field("groupName", &ProxyCardKey::groupName, kNoJson),
            field("groupType", &ProxyCardKey::groupType, kNoJson), field("proxyName", &ProxyCardKey::proxyName, kNoJson))
};

struct ProxyCardSelection {
  ProxyBadge badge = ProxyBadge::none;
  bool selected = false;  // the group's selected proxy
  SelectionMenuItem menu;
  friend bool operator==(const ProxyCardSelection&, const ProxyCardSelection&) = default;
};

// From the group's stored pick and selected name (the user's pick, or the core's for URLTest
// and Fallback groups).
ProxyCardSelection proxyCardSelection(const ProxyCardKey& key, const QString& storedPick, const QString& selectedName);

extern const ProviderFamily<ProxyCardKey, ProxyCardSelection> proxyCardSelectionProvider;

// Whether the current profile is a custom (field-by-field) one: the one part of the profile a
// card reads, so that other changes of the profile rebuild no card.
extern const Provider<bool> currentProfileIsCustomProvider;

}  // namespace ov
