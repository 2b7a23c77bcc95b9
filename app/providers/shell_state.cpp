/*
 * Derives the tray's state and the frame's navigation from the settings, profile and view
 * providers, holding no state of its own. Wide settings objects first pass through small
 * file-local providers that cut out the needed fields, because the container stops an update where
 * a result compares equal to the stored one. Navigation runs as a chain: pages and proxy
 * availability give the full item list, the width filters it, the filtered list decides the shown
 * page label, and both feed the navigation state.
 */
#include "app/providers/shell_state.h"

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"

namespace ov {

namespace {

// The patch config fields the tray uses. The narrowing depends on the record being equality
// comparable: the container counts a type without operator== as changed after every rebuild.
struct TrayPatch {
  qint64 mixedPort = 0;
  Mode mode = Mode::rule;
  bool tunEnable = false;
  OV_RECORD(TrayPatch, field("mixedPort", &TrayPatch::mixedPort, kNoJson), field("mode", &TrayPatch::mode, kNoJson),
            field("tunEnable", &TrayPatch::tunEnable, kNoJson))
};
struct TraySettings {
  bool autoLaunch = false;
  bool monochromeTrayIcon = false;
  bool showTrayTitle = false;
  OV_RECORD(TraySettings, field("autoLaunch", &TraySettings::autoLaunch, kNoJson),
            field("monochromeTrayIcon", &TraySettings::monochromeTrayIcon, kNoJson),
            field("showTrayTitle", &TraySettings::showTrayTitle, kNoJson))
};

const Provider<TrayPatch> trayPatchProvider("trayPatchProvider", [](Ref& ref) {
  // watch returns a copy; binding it to a const reference keeps that temporary alive to the end of
  // the build.
  const PatchClashConfig& p = ref.watch(patchClashConfigProvider);
  return TrayPatch{p.mixedPort, p.mode, p.tun.enable};
});
const Provider<TraySettings> traySettingsProvider("traySettingsProvider", [](Ref& ref) {
  const AppSettingProps& s = ref.watch(appSettingProvider);
  return TraySettings{s.autoLaunch, s.monochromeTrayIcon, s.showTrayTitle};
});
const Provider<bool> systemProxySettingProvider("systemProxySettingProvider",
                                                [](Ref& ref) { return ref.watch(networkSettingProvider).systemProxy; });
const Provider<OrderedMap<HotAction, HotKeyAction>> trayHotKeysProvider("trayHotKeysProvider", [](Ref& ref) {
  OrderedSet<HotAction> failed;
  // Only the action of each failure is collected; its reason is not passed on to shownHotKeys.
  for (const auto& [action, reason] : ref.watch(hotKeyFailuresProvider)) failed.insert(action);
  return TrayState::shownHotKeys(ref.watch(hotKeyActionsProvider), failed);
});

}  // namespace

const Provider<TrayState> trayStateProvider("trayStateProvider", [](Ref& ref) {
  TrayState state;
  // The watches below run unconditionally, so each build registers all of these sources. A field
  // filled without watch would go stale until some other source changed.
  const TrayPatch patch = ref.watch(trayPatchProvider);
  const TraySettings settings = ref.watch(traySettingsProvider);
  state.mode = patch.mode;
  state.port = patch.mixedPort;
  state.tunEnable = patch.tunEnable;
  state.autoLaunch = settings.autoLaunch;
  state.showTrayTitle = settings.showTrayTitle;
  state.monochromeTrayIcon = settings.monochromeTrayIcon;
  state.systemProxy = ref.watch(systemProxySettingProvider);
  state.isStart = ref.watch(isStartProvider);
  state.suspended = ref.watch(suspendProvider);
  state.groups = ref.watch(currentGroupsStateProvider).value;
  state.selectedMap = ref.watch(selectedMapProvider);
  state.safeMode = ref.watch(safeModeProvider);
  state.hotKeys = ref.watch(trayHotKeysProvider);
  // The normalized record is what gets stored and compared with the last one, not the fields as
  // assigned above.
  return state.normalized();
});

const ProviderFamily<HotAction, HotKeyAction> getHotKeyActionProvider(
    "getHotKeyActionProvider", providerMembers<HotAction, HotKeyAction>([](Ref& ref, const HotAction& action) {
      for (const HotKeyAction& binding : ref.watch(hotKeyActionsProvider))
        if (binding.action == action) return binding;
      // An action without a binding still gets a record that names it, so callers need no separate
      // missing case.
      HotKeyAction none;
      none.action = action;
      return none;
    }));

const Provider<std::optional<NavigationPages>> navigationPagesProvider(
    "navigationPagesProvider", [](Ref&) { return std::optional<NavigationPages>(); }, Lifetime::keepAlive);

namespace {
// Reduces the list to a bool: going from two profiles to three leaves it true and the navigation
// items are not rebuilt for it, while going from one to none flips it.
const Provider<bool> hasProfilesProvider("hasProfilesProvider",
                                         [](Ref& ref) { return !ref.watch(profilesProvider).isEmpty(); });
const Provider<bool> hasCurrentGroupsProvider(
    "hasCurrentGroupsProvider", [](Ref& ref) { return !ref.watch(currentGroupsStateProvider).value.isEmpty(); });
const Provider<SelectValue<QList<DashboardWidget>>> dashboardWidgetsProvider(
    "dashboardWidgetsProvider",
    [](Ref& ref) { return SelectValue<QList<DashboardWidget>>{ref.watch(appSettingProvider).dashboardWidgets}; });
const Provider<SelectValue<QList<NavigationItem>>> moreToolItemsProvider("moreToolItemsProvider", [](Ref& ref) {
  // The mobile form keeps every item offered in a more layout; the view mode narrows it below.
  return SelectValue<QList<NavigationItem>>{
      MoreToolsSelectorState::make(ref.watch(navigationItemsStateProvider).value, ViewMode::mobile).navigationItems};
});
}  // namespace

const Provider<NavigationItemsState> navigationItemsStateProvider("navigationItemsStateProvider", [](Ref& ref) {
  ref.watch(appSettingProvider);  // any app setting may change what a page shows
  const bool hasProxies =
      appHasProxies(ref.watch(initProvider), ref.watch(hasCurrentGroupsProvider), ref.watch(hasProfilesProvider));
  const auto pages = ref.watch(navigationPagesProvider);
  // No pages gives an empty list, not an error. The watch is already registered, so pages that
  // arrive later rebuild this value.
  if (!pages) return NavigationItemsState{};
  return NavigationItemsState{Navigation::getItems(*pages, hasProxies)};
});

const Provider<NavigationItemsState> currentNavigationItemsStateProvider(
    "currentNavigationItemsStateProvider", [](Ref& ref) {
      const NavigationItemMode mode = navigationModeForWidth(ref.watch(viewWidthProvider));
      return NavigationItemsState{navigationItemsFor(ref.watch(navigationItemsStateProvider).value, mode)};
    });

// With items labelled a and b, label c gives a. The caller's label is not altered, so once c is
// offered again the same call gives c.
PageLabel shownPageLabelOf(PageLabel label, const QList<NavigationItem>& items) {
  if (items.isEmpty()) return label;
  for (const NavigationItem& item : items)
    if (item.label == label) return label;
  return items.first().label;
}

const Provider<PageLabel> shownPageLabelProvider("shownPageLabelProvider", [](Ref& ref) {
  return shownPageLabelOf(ref.watch(currentPageLabelProvider), ref.watch(currentNavigationItemsStateProvider).value);
});

const Provider<NavigationState> navigationStateProvider("navigationStateProvider", [](Ref& ref) {
  // Takes the shown label rather than the current one, so the label belongs to one of the items
  // passed beside it unless that list is empty.
  return NavigationState::make(ref.watch(shownPageLabelProvider), ref.watch(currentNavigationItemsStateProvider).value,
                               ref.watch(viewModeProvider), ref.watch(appSettingProvider).locale);
});

const Provider<DashboardState> dashboardStateProvider(
    "dashboardStateProvider", [](Ref& ref) { return DashboardState{ref.watch(dashboardWidgetsProvider).value}; });

// Applies make a second time, now with the real view mode. A mode change therefore reruns this
// step but not moreToolItemsProvider.
const Provider<MoreToolsSelectorState> moreToolsSelectorStateProvider("moreToolsSelectorStateProvider", [](Ref& ref) {
  const ViewMode mode = ref.watch(viewModeProvider);
  return MoreToolsSelectorState::make(ref.watch(moreToolItemsProvider).value, mode);
});

}  // namespace ov
