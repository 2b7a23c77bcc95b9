#pragma once

// What the app's frame derives: the tray's menu and tooltip (`trayStateProvider`), the hot key
// of one action for the settings screen, and the navigation: the pages the app has, those the
// current width offers, the page actually shown, the frame's navigation record, the dashboard's
// cards and the tools page's list.

#include <optional>

#include "app/enum/hot_key.h"
#include "app/enum/navigation.h"
#include "app/models/hot_key_action.h"
#include "app/models/navigation_item.h"
#include "app/models/state.h"
#include "app/providers/state/container.h"

namespace ov {

extern const Provider<TrayState> trayStateProvider;
// The first binding of the action, or one without a key or modifiers.
extern const ProviderFamily<HotAction, HotKeyAction> getHotKeyActionProvider;

// The glyphs and builders of the four pages, from the view layer; absent (no pages) until the
// start-up overrides it.
extern const Provider<std::optional<NavigationPages>> navigationPagesProvider;

extern const Provider<NavigationItemsState> navigationItemsStateProvider;
extern const Provider<NavigationItemsState> currentNavigationItemsStateProvider;
extern const Provider<PageLabel> shownPageLabelProvider;
extern const Provider<NavigationState> navigationStateProvider;
extern const Provider<DashboardState> dashboardStateProvider;
extern const Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider;

// `label` when no items are offered or one of them has it, else the first item's label.
PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem>& items);

}  // namespace ov
