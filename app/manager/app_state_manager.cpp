/*
 * Connects the widget layer to the providers and the manager ports. Provider listeners set up in
 * initState forward changes to ports; lifecycle events go to notifiers directly, and brightness
 * arrives as a dependency of the widget. Work put off to a later turn or frame carries an alive
 * token, so it does nothing once the state is gone.
 */
#include "app/manager/app_state_manager.h"

#include "app/common/function.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/location_permissions.h"
#include "app/providers/profile_state.h"
#include "app/providers/route_tracker.h"

namespace ov {

namespace {

// An inactive window, one that has merely lost the focus, still counts as visible.
bool countsAsShown(tk::AppLifecycleState state) {
  return state == tk::AppLifecycleState::resumed || state == tk::AppLifecycleState::inactive;
}

}  // namespace

std::unique_ptr<tk::StateBase> AppStateManager::createState() const { return std::make_unique<AppStateManagerState>(); }

void AppStateManagerState::initState() {
  _lifecycleObserver = tk::addAppLifecycleObserver([this](tk::AppLifecycleState state) { didChangeAppLifecycleState(state); });
  // The observer reports changes only, so the starting state is read once here, in a later turn
  // rather than inside initState.
  appClock().post([this, token = aliveToken()] {
    if (alive(token)) container().notifier(appVisibleProvider).shown(countsAsShown(tk::appLifecycleState()));
  });

  listen(configProvider, [this](const auto&, const auto&) { callPort(ports().savePreferencesDebounce); });
  // Fires at once as well, so groups that already exist get their icons cached.
  listen(
      groupsProvider,
      [this](const auto&, const QList<Group>& groups) {
        QList<QString> icons;
        for (const Group& group : groups) icons.append(group.icon);
        callPort(ports().precacheIcons, icons);
      },
      {.fireImmediately = true});
  listen(needUpdateGroupsProvider, [this](const auto&, const auto&) { callPort(ports().updateGroupsDebounce); });
  listen(suspendProvider, [this](const auto&, const auto&) { callPort(ports().syncSuspend); });
}

void AppStateManagerState::didChangeDependencies() {
  const tk::Brightness brightness = tk::MediaQuery::platformBrightnessOf(context());
  // The first call only records the brightness; a later call for another dependency finds it equal
  // and calls nothing.
  const bool changed = _brightness && *_brightness != brightness;
  _brightness = brightness;
  if (changed) callPort(ports().updateBrightness);
}

void AppStateManagerState::dispose() {
  tk::removeAppLifecycleObserver(_lifecycleObserver);
  ManagerState::dispose();
}

void AppStateManagerState::didChangeAppLifecycleState(tk::AppLifecycleState state) {
  container().notifier(appVisibleProvider).shown(countsAsShown(state));
  if (state != tk::AppLifecycleState::resumed) return;
  // Started, not awaited: the permission's notifier records the outcome.
  container().notifier(locationPermissionsProvider).refresh();
  // Marked only after a frame has followed the resumption.
  runAfterFrame([this, token = aliveToken()] {
    if (alive(token)) container().notifier(routeTrackerProvider).markResumed();
  });
}

}  // namespace ov
