/*
 * Turns core events into provider updates and port calls, and settings changes into work for the
 * core. initState registers the state as event listener and subscribes to the providers; dispose
 * takes the registration back. Events that can come in bursts go through the debouncer or
 * throttler before they refresh groups or show a banner. Some paths meet in the providers: onCrash
 * sets the core status, and the listener on that status then closes the tracked requests.
 */
#include "app/manager/core_manager.h"

#include "app/common/function.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/actions/updating.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/route_tracker.h"
#include "toolkit/widgets/app_lifecycle.h"

namespace ov {

namespace {

// Runs detached, so its arguments are taken by value and the shared pointers keep the core and the
// ports alive across the await.
QCoro::Task<void> loadProvider(std::shared_ptr<CoreHandlerInterface> core, QString name, tavik::ViewGuard::Token alive,
                               ProviderContainer* container, std::shared_ptr<ManagerPorts> ports) {
  std::optional<ExternalProvider> provider;
  try {
    provider = co_await core->getExternalProvider(name);
  } catch (...) {
    // The core handler logs its own failures; nothing changes.
    co_return;
  }
  // The state may have gone during the await, and the raw container pointer may only be used while
  // the token holds.
  if (!alive) co_return;
  container->notifier(providersProvider).setProvider(provider);
  // All names share one tag, so several providers loaded in a row lead to one refresh, 5 seconds
  // after the last.
  debouncer().call(
      FunctionTag::loadedProvider,
      [alive, ports] {
        // Checked again, since the state can be disposed within those 5 seconds.
        if (alive) callPort(ports->updateGroupsDebounce);
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(CoreManagerState::kGroupsRefreshDelay));
}

}  // namespace

std::unique_ptr<tk::StateBase> CoreManager::createState() const { return std::make_unique<CoreManagerState>(); }

QString dialerProxyLoopStopped(const QString& name) {
  return QStringLiteral("Dialing through ") + name +
         QStringLiteral(" leads back to the proxy that uses it, so the connection was stopped");
}

void CoreManagerState::initState() {
  coreEventManager().addListener(this);
  // Creates the watchdog of stale "updating" marks; it lives as long as the container.
  container().read(updatingActionProvider);

  listen(currentProfileIdProvider, [this](const std::optional<std::optional<qint64>>&, const std::optional<qint64>&) {
    const auto token = aliveToken();
    auto portsRef = container().read(managerPortsProvider);
    // The setup runs after the frame, not inside the provider's notification; by then the state
    // may be gone, hence the token. Without a fullSetup port a profile switch does nothing here.
    runAfterFrame([token, portsRef] {
      if (alive(token) && portsRef->fullSetup) detail::shielded(FunctionTag::applyProfile, portsRef->fullSetup)();
    });
  });
  listen(updateParamsProvider, [this](const auto&, const auto&) { callPort(ports().updateConfigDebounce); });
  listen(setupPatchProvider, [this](const auto&, const auto&) { callPort(ports().applyProfileDebounce); });
  // The added rules go into every profile that is not built field by field: a change after
  // they loaded applies such a current profile again.
  listen(globalRulesProvider, [this](const std::optional<std::optional<QList<Rule>>>& previous, const std::optional<QList<Rule>>&) {
    // The outer optional is empty when there was no earlier value, the inner one while the rules
    // had not loaded. Both mean a first arrival, not a change.
    if (!previous || !previous->has_value()) return;
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (current && current->type != ProfileType::custom) callPort(ports().applyProfileDebounce);
  });
  listen(patchClashConfigProvider, [this](const std::optional<PatchClashConfig>& previous, const PatchClashConfig& next) {
    // Reacts to the switch from off to on only; other edits of the configuration pass by.
    if (previous && !previous->mitm.enable && next.mitm.enable) callPort(ports().mitmAutoUpdate);
  });
  listen(appSettingProvider, [this](const std::optional<AppSettingProps>& previous, const AppSettingProps& next) {
    if (previous && previous->openLogs != next.openLogs) syncLogStream();
  });
  listen(
      coreStatusProvider,
      [this](const std::optional<CoreStatus>& previous, CoreStatus next) {
        // On the immediate first call there is no previous status, which counts as not connected:
        // a core that is already connected gets its log stream synced at once, and nothing is
        // closed.
        const bool wasConnected = previous == CoreStatus::connected;
        if (next == CoreStatus::connected && !wasConnected) syncLogStream();
        if (wasConnected && next != CoreStatus::connected) container().notifier(requestsProvider).closeAll();
      },
      {.fireImmediately = true});
}

void CoreManagerState::dispose() {
  // The event manager holds a bare pointer to this state, so it has to be removed before the state
  // goes away.
  coreEventManager().removeListener(this);
  ManagerState::dispose();
}

void CoreManagerState::syncLogStream() {
  // A log setting changed while disconnected is not lost: the status listener calls this again on
  // the next connect.
  if (container().read(coreStatusProvider) != CoreStatus::connected) return;
  auto core = container().read(coreHandlerProvider);
  // Fire and forget: the core handler logs a failure of either call.
  if (container().read(appSettingProvider).openLogs)
    core->startLog();
  else
    core->stopLog();
}

void CoreManagerState::onLog(const Log& log) {
  container().notifier(logsProvider).add(log);
  // Every entry is stored, but only errors go on to the banner.
  if (log.logLevel != LogLevel::error) return;
  auto portsRef = container().read(managerPortsProvider);
  // A burst of errors is held to one banner per 3 seconds. Dialer loops use a tag of their own, so
  // neither kind suppresses the other.
  throttler().call(
      FunctionTag::coreErrorNotifier, [portsRef, text = log.payload] { callPort(portsRef->showErrorBanner, text); },
      kBannerThrottle, true);
}

void CoreManagerState::onDelay(const Delay& delay) {
  // Each delay is passed on at once; the group refresh waits until no result has come for 5
  // seconds, so a test of many proxies ends in one refresh.
  callPort(ports().setDelay, delay);
  auto portsRef = container().read(managerPortsProvider);
  debouncer().call(FunctionTag::updateDelay, [portsRef] { callPort(portsRef->updateGroupsDebounce); },
                   std::chrono::duration_cast<std::chrono::milliseconds>(kGroupsRefreshDelay));
}

void CoreManagerState::onRequest(const TrackerInfo& info) {
  // The core tells a connection again when it fails later: that is not one more request.
  const bool known = container().read(requestsProvider).seqOf(info.id).has_value();
  // `known` has to be read before this line, or a new connection would already be found and never
  // counted.
  container().notifier(requestsProvider).addRequest(info);
  if (!known) container().notifier(requestCountProvider).update([](qint64 count) { return count + 1; });
}

void CoreManagerState::onRequestTraffic(const QHash<QString, TrafficFigures>& traffic) {
  container().notifier(requestsProvider).updateTraffic(traffic);
}

void CoreManagerState::onRequestsClosed(const QList<ClosedRequest>& closed) {
  container().notifier(requestsProvider).close(closed);
}

void CoreManagerState::onDns(const DnsQuery& query) {
  container().notifier(dnsQueriesProvider).addQuery(query);
  container().notifier(dnsQueryCountProvider).update([](qint64 count) { return count + 1; });
}

void CoreManagerState::onLoaded(const QString& name) {
  // The task is not awaited: it goes on by itself after this handler returns.
  loadProvider(container().read(coreHandlerProvider), name, aliveToken(), &container(),
               container().read(managerPortsProvider));
}

void CoreManagerState::onCrash(const QString& message) {
  // The first report sets the status to disconnected, so a repeated one stops here and shows no
  // second banner.
  if (container().read(coreStatusProvider) != CoreStatus::connected) return;
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  container().notifier(coreStopReasonProvider).setValue(message);
  // Status and reason are already set when onCoreLost runs, so it can read both.
  callPort(ports().onCoreLost);
  // In the background no banner is shown; the reason stays in coreStopReasonProvider.
  if (tk::appLifecycleState() == tk::AppLifecycleState::resumed) callPort(ports().showErrorBanner, message);
}

void CoreManagerState::onGeoUpdate(const QString& type, bool updating, bool skipped,
                                   const std::optional<QString>& error) {
  callPort(ports().handleGeoUpdate, type, updating, skipped, error);
}

void CoreManagerState::onRouteChanged(const RouteSnapshot& snapshot) {
  container().notifier(routeTrackerProvider).applySnapshot(snapshot);
}

void CoreManagerState::onDialerLoop(const QString& name) {
  auto portsRef = container().read(managerPortsProvider);
  throttler().call(
      FunctionTag::dialerLoopNotifier,
      [portsRef, text = dialerProxyLoopStopped(name)] { callPort(portsRef->showErrorBanner, text); }, kBannerThrottle,
      true);
}

}  // namespace ov
