#pragma once

// The actions the managers call that live outside the state container's own operations (the
// core, system, common, proxies, theme and store actions). The start-up fills them once those
// actions exist; a port left empty does nothing, so a manager never depends on a missing one.

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/core/rpc_records.h"
#include "app/enum/core_config.h"
#include "app/models/state.h"
#include "app/models/theme_props.h"
#include "app/orvane_api/desktop_records.h"
#include "app/orvane_api/records.h"
#include "app/orvane_api/tray/tray.h"
#include "app/providers/state/container.h"

namespace ov {

struct ManagerPorts {
  // Shown to the user as an error banner; by default the run feedback of the global state.
  std::function<void(const QString&)> showErrorBanner;

  // Proxies
  std::function<void(const Delay&)> setDelay;
  std::function<void()> updateGroupsDebounce;
  std::function<void(const QList<QString>&)> precacheIcons;
  std::function<QCoro::Task<void>()> delayTestAll;

  // Set-up (the parts the setup action does not offer yet)
  std::function<void()> syncSuspend;
  std::function<void()> onCoreLost;
  std::function<QCoro::Task<void>()> fullSetup;
  std::function<void()> updateConfigDebounce;
  std::function<void()> applyProfileDebounce;
  std::function<void()> applyIfGlobalRulesUsed;
  std::function<void(Mode)> changeMode;

  // Resources
  std::function<void(const QString& type, bool updating, bool skipped, const std::optional<QString>& error)>
      handleGeoUpdate;
  std::function<void()> mitmAutoUpdate;
  std::function<QCoro::Task<void>()> updateProfiles;

  // Store, theme and system
  std::function<void()> savePreferencesDebounce;
  std::function<void()> updateBrightness;
  std::function<QCoro::Task<void>()> updateTray;
  std::function<void()> toggleRunning;
  std::function<void()> updateMode;
  std::function<void()> updateVisible;
  std::function<void()> updateTun;
  std::function<void()> updateSystemProxy;
  std::function<void()> updateAutoLaunch;
  std::function<void()> copyProxyEnv;
  std::function<void()> handleClose;
  std::function<void()> handleExit;
  std::function<QCoro::Task<void>()> showWindow;

  // The window: its normal geometry for the settings (none while maximized, full screen or
  // minimized) and its rounded corners.
  std::function<QCoro::Task<std::optional<WindowProps>>(WindowProps)> captureNormalGeometry;
  std::function<void(bool)> setRoundedCorners;
  // The title the desktop shows for the window.
  std::function<void(const QString&)> setWindowTitle;
  // Writes or removes the autostart entry (the window manager follows the setting with it).
  std::function<QCoro::Task<void>(bool enabled)> updateAutoLaunchStatus;

  // Hands a proxy state to the system-proxy queue; completes when its step has run.
  std::function<QCoro::Task<void>(ProxyState)> applySystemProxy;

  // The tray facade: subscribes to its events (the result cancels the subscription) and opens
  // its menu.
  std::function<std::function<void()>(std::function<void(TrayEvent)>)> trayEvents;
  std::function<QCoro::Task<void>()> openTrayMenu;

  // The native network changes (the result cancels the subscription; the error callback hears
  // of the stream's end by failure) and the Wi-Fi name reader.
  std::function<std::function<void()>(std::function<void(const NetworkState&)>, std::function<void(std::exception_ptr)>)>
      networkChanges;
  std::function<QCoro::Task<std::optional<QString>>()> readSsid;

  // The native hot keys: registration (the failures it reports) and the fired actions' indexes.
  std::function<QList<HotKeyFailure>(const QList<HotKeySpec>&)> setHotKeys;
  std::function<std::function<void()>(std::function<void(quint32)>, std::function<void(std::exception_ptr)>)> hotKeyEvents;
};

// By default: the global state's banner; the setup, core, common and system actions; the
// main window, the tray facade and the app tray (refreshed from the tray state), the
// system-proxy queue and the native library's network, Wi-Fi and hot-key operations. The ports
// of actions that do not exist yet (themes, geodata, MITM modules, icon precaching) stay empty.
extern const Provider<std::shared_ptr<ManagerPorts>> managerPortsProvider;

// The setup action's operations wired into `ports` (only those still empty).
void fillSetupPorts(ManagerPorts& ports, ProviderContainer& container);
// The core, common and system actions, the proxy delays and the main window wired into `ports`.
void fillActionPorts(ManagerPorts& ports, ProviderContainer& container);
// The tray facade and the app tray wired into `ports`.
void fillTrayPorts(ManagerPorts& ports, ProviderContainer& container);
// The native library's network, Wi-Fi and hot-key operations wired into `ports`.
void fillNativePorts(ManagerPorts& ports);

// Calls a port when it is filled.
template <class F, class... A>
void callPort(const F& port, A&&... args) {
  if (port) port(std::forward<A>(args)...);
}

// Shows the main window through the port; a failure is logged.
void runShowWindow(const std::shared_ptr<ManagerPorts>& ports);

// Runs `task` to its end without waiting; a failure is logged as `what` and the error.
void runLogged(QString what, QCoro::Task<void> task);

struct SystemPorts;
class SettingsStore;
// What the system action reaches of the desktop: the main window, the app tray, the
// system-proxy queue and the clipboard, with the start-up's own store, core close and process
// end.
std::shared_ptr<SystemPorts> desktopSystemPorts(std::shared_ptr<SettingsStore> store,
                                                std::function<QCoro::Task<void>()> closeCore,
                                                std::function<void(int)> exitProcess);

}  // namespace ov
