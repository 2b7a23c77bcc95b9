/*
 * Fills the tables of callbacks through which the managers and the system action reach the
 * program's actions, the main window, the tray, the system-proxy queue and the native library. The
 * provider starts from an empty table and passes it through the four fill functions. Ports over
 * actions hold a way to the container and read the action when called, so building the table
 * creates no action. Ports that return a task leave the waiting and its failure to the caller,
 * while several that return nothing hand their task to runLogged, which runs it detached.
 */
#include "app/manager/manager_ports.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/common/local_ip.h"
#include "app/common/print.h"
#include "app/common/ui/target_icon.h"
#include "app/manager/app_tray.h"
#include "app/manager/auto_launch.h"
#include "app/manager/proxy_manager.h"
#include "app/manager/wifi_ssid.h"
#include "app/manager/window_manager.h"
#include "app/orvane_api/api/window.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/tray/tray.h"
#include "app/providers/actions/common.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/actions/scripts.h"
#include "app/providers/actions/setup.h"
#include "app/providers/actions/system.h"
#include "app/providers/actions/theme.h"
#include "app/providers/delay.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/global_state.h"
#include "app/providers/shell_state.h"

namespace ov {

const Provider<std::shared_ptr<ManagerPorts>> managerPortsProvider(
    "managerPortsProvider",
    [](Ref& ref) {
      auto ports = std::make_shared<ManagerPorts>();
      ports->showErrorBanner = [](const QString& text) { globalState().feedback().showErrorBanner(text); };
      fillSetupPorts(*ports, ref.container());
      fillActionPorts(*ports, ref.container());
      fillTrayPorts(*ports, ref.container());
      fillNativePorts(*ports);
      return ports;
    },
    Lifetime::keepAlive);

// `container` must outlive the table, because the tray update keeps a plain pointer to it.
void fillTrayPorts(ManagerPorts& ports, ProviderContainer& container) {
  ProviderContainer* c = &container;
  ports.trayEvents = [](std::function<void(TrayEvent)> onEvent) -> std::function<void()> {
    const int id = Tray::instance().listen(std::move(onEvent));
    // Dropping this function does not end the subscription, since it holds only the id; the caller
    // has to call it.
    return [id] { Tray::instance().unlisten(id); };
  };
  ports.openTrayMenu = [] { return Tray::instance().openMenu(); };
  // The menu's callbacks call the ports the container holds at the time of the update.
  ports.updateTray = [c]() -> QCoro::Task<void> {
    // Both reads happen inside the call. Reading managerPortsProvider while the table is being
    // filled would ask the provider for the value it is still building.
    auto update = AppTray::instance().update(c->read(trayStateProvider), c->read(managerPortsProvider));
    co_await update;
  };
}

void fillNativePorts(ManagerPorts& ports) {
  ports.networkChanges = [](std::function<void(const NetworkState&)> onItem,
                            std::function<void(std::exception_ptr)> onError) -> std::function<void()> {
    auto stream = OrvaneLib::instance().api().networkChanges();
    // The returned function must be copyable to fit std::function, so the subscription sits behind
    // a shared pointer: every copy refers to the same one, and calling any of them cancels it.
    auto subscription = std::make_shared<BridgeStream<NetworkState>::Subscription>(
        stream.listen(std::move(onItem), std::move(onError)));
    return [subscription] { subscription->cancel(); };
  };
  ports.readSsid = [] { return WifiSsidManager::instance().getSsid(); };
  ports.updateAutoLaunchStatus = [](bool enabled) { return AutoLaunch::instance().updateStatus(enabled); };
  ports.setHotKeys = [](const QList<HotKeySpec>& specs) { return OrvaneLib::instance().api().setHotKeys(specs); };
  ports.hotKeyEvents = [](std::function<void(quint32)> onItem,
                          std::function<void(std::exception_ptr)> onError) -> std::function<void()> {
    auto stream = OrvaneLib::instance().api().hotKeyEvents();
    auto subscription =
        std::make_shared<BridgeStream<quint32>::Subscription>(stream.listen(std::move(onItem), std::move(onError)));
    return [subscription] { subscription->cancel(); };
  };
}

// Fills only what is empty, so a port set beforehand, say a test's own `changeMode`, survives this
// call.
void fillSetupPorts(ManagerPorts& ports, ProviderContainer& container) {
  // The container outlives every manager and every port call.
  ProviderContainer* c = &container;
  // Reads the action anew on each call, so a port never holds on to an action the container has
  // since replaced.
  auto setup = [c] { return c->read(setupActionProvider); };
  if (!ports.fullSetup)
    ports.fullSetup = [setup]() -> QCoro::Task<void> {
      // The local lives in the coroutine's frame and holds what the read returned until the set-up
      // has ended.
      auto action = setup();
      co_await action->fullSetup();
    };
  if (!ports.updateConfigDebounce) ports.updateConfigDebounce = [setup] { setup()->updateConfigDebounce(); };
  if (!ports.applyProfileDebounce) ports.applyProfileDebounce = [setup] { setup()->applyProfileDebounce(); };
  if (!ports.applyIfGlobalRulesUsed) ports.applyIfGlobalRulesUsed = [setup] { setup()->applyIfGlobalRulesUsed(); };
  if (!ports.changeMode) ports.changeMode = [setup](Mode mode) { setup()->changeMode(mode); };
}

// Assigns without looking, unlike fillSetupPorts: a port set earlier is overwritten here, so a
// caller with its own version must put it in afterwards.
void fillActionPorts(ManagerPorts& ports, ProviderContainer& container) {
  // The container outlives every manager and every port call.
  ProviderContainer* c = &container;
  auto setup = [c] { return c->read(setupActionProvider); };
  auto system = [c] { return c->read(systemActionProvider); };
  auto common = [c] { return c->read(commonActionProvider); };

  auto proxies = [c] { return c->read(proxiesActionProvider); };
  ports.setDelay = [proxies](const Delay& delay) { proxies()->setDelay(delay); };
  ports.delayTestAll = [c, proxies]() -> QCoro::Task<void> {
    // The groups are taken once, when the test starts; a later change of the current groups does
    // not alter the list this run was given.
    auto testing = proxies()->delayTestGroups(c->read(currentGroupsStateProvider).value);
    co_await std::move(testing);
  };
  ports.updateGroupsDebounce = [setup] {
    // The action is read when the debounced call fires, not when the port is called. Nobody waits
    // for the refresh by then, so its failure can only go to the log.
    debouncer().call(FunctionTag::updateGroups,
                     [setup] { runLogged(QStringLiteral("Refreshing the groups failed: "), setup()->refreshGroupsAndProviders()); });
  };
  ports.syncSuspend = [setup] { setup()->syncSuspend(); };
  ports.handleGeoUpdate = [c](const QString& type, bool updating, bool skipped, const std::optional<QString>& error) {
    // The read stands inside the try too, so an action that cannot be created ends in the same
    // warning as a failing update and does not reach whoever delivered the event.
    try {
      c->read(geoResourceActionProvider)->handleCoreUpdate(type, updating, skipped, error);
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("Geodata update event ignored: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    }
  };
  ports.updateBrightness = [c] { c->read(themeActionProvider)->updateBrightness(); };
  ports.onCoreLost = [setup] { setup()->onCoreLost(); };
  ports.savePreferencesDebounce = [system] {
    debouncer().call(FunctionTag::savePreferences, [system] { runLogged(QString(), system()->_savePreferencesSafely()); });
  };
  ports.toggleRunning = [common] { common()->toggleRunning(); };
  ports.precacheIcons = [](const QList<QString>& icons) { precacheTargetIcons(icons); };
  ports.updateMode = [common] { common()->updateMode(); };
  ports.updateVisible = [system] { runLogged(QStringLiteral("Window operation failed: "), system()->updateVisible()); };
  ports.updateTun = [system] { system()->updateTun(); };
  ports.updateSystemProxy = [system] { system()->updateSystemProxy(); };
  ports.updateAutoLaunch = [system] { system()->updateAutoLaunch(); };
  ports.copyProxyEnv = [system] { system()->copyProxyEnv(); };
  ports.handleClose = [system] { runLogged(QStringLiteral("Closing failed: "), system()->handleClose()); };
  ports.handleExit = [system] { runLogged(QStringLiteral("Exit failed: "), system()->handleExit()); };
  ports.showWindow = [] { return appWindow().show(); };
  ports.captureNormalGeometry = [](WindowProps props) { return appWindow().captureNormalGeometry(std::move(props)); };
  // The port returns nothing, so the window call's task is run detached; the caller cannot tell
  // when the corners have changed.
  ports.setRoundedCorners = [](bool rounded) {
    runLogged(QStringLiteral("Window operation failed: "), windowSetRoundedCorners(rounded));
  };
  ports.setWindowTitle = [](const QString& title) { appWindow().setTitle(title); };
  ports.applySystemProxy = [](ProxyState state) { return SystemProxyQueue::instance().apply(std::move(state)); };
}

// Apart from the three arguments, which the table takes over, the ports go to process-wide objects
// looked up at the call. The table can therefore be made before the window, the tray or the global
// container exists.
std::shared_ptr<SystemPorts> desktopSystemPorts(std::shared_ptr<SettingsStore> store,
                                                std::function<QCoro::Task<void>()> closeCore,
                                                std::function<void(int)> exitProcess) {
  auto ports = std::make_shared<SystemPorts>();
  ports->hideWindow = [] { return appWindow().hide(); };
  // Hidden, not closed: a close request comes back as the close signal, and the host window
  // goes with the process.
  // Straight to the window, not behind the visibility queue: a show still waiting for the
  // desktop must not hold the exit until its watchdog.
  ports->closeWindow = [] { return DesktopWindow::instance().hide(); };
  ports->toggleWindow = [] { return appWindow().toggle(); };
  ports->captureNormalGeometry = [](WindowProps props) { return appWindow().captureNormalGeometry(std::move(props)); };
  ports->shutdownTray = [] { return AppTray::instance().shutdown(); };
  ports->trayShown = [] { return Tray::instance().isShown(); };
  // The traffic is not used. The tray state comes from the caller here, whereas the managers'
  // `updateTray` port reads it from the container.
  ports->updateTray = [](Traffic, TrayState state) -> QCoro::Task<void> {
    auto updating = AppTray::instance().update(std::move(state), globalState().container().read(managerPortsProvider));
    co_await std::move(updating);
  };
  ports->closeSystemProxy = []() -> QCoro::Task<void> {
    // Completes once the queue's closing step has run, which comes after the steps queued before
    // it. A repeated call waits for that same step.
    const SharedFuture<void> closing = SystemProxyQueue::instance().close();
    co_await closing;
  };
  ports->setClipboardText = [](QString text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  // Nothing is awaited, so the address is looked up during the call and the task is already
  // finished when it is returned.
  ports->localIpAddress = []() -> QCoro::Task<QString> { co_return getLocalIpAddress(); };
  ports->closeCore = std::move(closeCore);
  ports->exitProcess = std::move(exitProcess);
  ports->settingsStore = std::move(store);
  return ports;
}

void runLogged(QString what, QCoro::Task<void> task) {
  // The lambda captures nothing on purpose: its closure is gone at the end of this statement,
  // while parameters are moved into the coroutine's frame and last across suspensions. Captures
  // would dangle after the first one.
  [](QString what, QCoro::Task<void> task) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    // An empty `what` means the failure is dropped without a log line. Otherwise the two texts are
    // joined as they are, so `what` has to bring its own separator, as "Exit failed: " does.
    if (failure && !what.isEmpty()) commonPrint().log(what + compactError(failure), LogLevel::warning);
  }(std::move(what), std::move(task));
}

void runShowWindow(const std::shared_ptr<ManagerPorts>& ports) {
  if (!ports->showWindow) return;
  // The port is copied into the coroutine's frame, so replacing or destroying the table while the
  // window is still being shown does not pull the function away.
  [](std::function<QCoro::Task<void>()> show) -> QCoro::Task<void> {
    try {
      // Called inside the try, so an exception thrown before the port has returned a task is
      // logged as well.
      co_await show();
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("Showing the window failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    }
  }(ports->showWindow);
}

}  // namespace ov
