#pragma once

// The system action: what the desktop shell asks of the app. Closing the window (to the tray or
// ending the program), the ordered exit, and the quick toggles of the tray menu and hot keys.
//
// The exit runs once, whoever asks: save the settings (unless told not to), shut the tray
// down, clear a system proxy the app set, close the window, close the core, end the process.
// A failing step is logged and the next one still runs; a watchdog ends the process 3 s after
// the exit began whatever is still pending, but never before the system-proxy clear, which is
// bounded on its own. The process ends with 1 when a step failed or timed out, else 0.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/models/common/traffic.h"
#include "app/models/state.h"
#include "app/models/theme_props.h"
#include "app/providers/actions/action.h"

namespace ov {

class SettingsStore;

// The desktop as the system action sees it. The start-up fills it from the window, tray and
// system-proxy parts; an empty operation means that part does not exist (no window, no tray).
struct SystemPorts {
  std::function<QCoro::Task<void>()> hideWindow;
  std::function<QCoro::Task<void>()> closeWindow;
  std::function<QCoro::Task<void>()> toggleWindow;
  // The window's normal geometry from the current settings; none when nothing changed.
  std::function<QCoro::Task<std::optional<WindowProps>>(WindowProps)> captureNormalGeometry;
  // Marks the tray shut down (later updates are skipped) and removes its icon.
  std::function<QCoro::Task<void>()> shutdownTray;
  // Whether the tray's icon shows now (a desktop without a status-area host has none); an empty
  // operation counts as shown.
  std::function<bool()> trayShown;
  std::function<QCoro::Task<void>(Traffic latest, TrayState state)> updateTray;
  // Closes the system-proxy queue: drops the changes still waiting, clears a proxy the app set.
  std::function<QCoro::Task<void>()> closeSystemProxy;
  std::function<void(QString)> setClipboardText;
  std::function<QCoro::Task<QString>()> localIpAddress;
  // Stops the core and its connection (memoised); none: the core lifecycle's close.
  std::function<QCoro::Task<void>()> closeCore;
  std::function<void(int code)> exitProcess;
  std::shared_ptr<SettingsStore> settingsStore;
};

// Overridden by the start-up; reading it without an override is an error.
extern const Provider<std::shared_ptr<SystemPorts>> systemPortsProvider;

// The ordered exit: one run, which every later request joins.
class SystemExitCoordinator final {
 public:
  using Step = std::function<QCoro::Task<void>()>;
  static constexpr std::chrono::milliseconds kWatchdog{3000};

  SystemExitCoordinator(Step closeWindow, Step closeCore, std::function<void(int)> exitApplication,
                        Clock& clock = appClock(), std::chrono::milliseconds watchdog = kWatchdog);

  // Starts the exit with `firstStep`, or answers the run already started.
  SharedFuture<void> exit(Step firstStep);
  // The watchdog waits for this (bounded) step before it ends the process.
  void holdWatchdogFor(SharedFuture<void> step) { _watchdogHold = std::move(step); }

 private:
  QCoro::Task<void> _run(Step firstStep);
  QCoro::Task<void> _runStep(QString name, Step step);
  void _onWatchdog();
  void _exitApplicationOnce();

  Step _closeWindow, _closeCore;
  std::function<void(int)> _exitApplication;
  Clock& _clock;
  std::chrono::milliseconds _watchdog;
  std::optional<SharedFuture<void>> _running;
  bool _exited = false;
  TimerHandle _watchdogTimer;
  std::optional<SharedFuture<void>> _watchdogHold;
  std::exception_ptr _firstError;
  QString _currentStep;
};

class SystemAction final : public Action {
 public:
  // How long the system-proxy clear may take on its own, counted from the exit's request: it
  // waits behind a change still under way (each a desktop tool run, several hundred ms apiece on
  // a loaded machine), so it is wider than the watchdog.
  static constexpr std::chrono::milliseconds kSystemProxyClearBound{8000};

  using Action::Action;

  // Hides to the tray when `minimizeOnExit` is on or `allowExit` is false; else exits. Without a
  // tray icon nothing could bring a hidden window back: the close button exits, and a close that
  // may not exit leaves the window as it is.
  QCoro::Task<void> handleClose(bool allowExit = true);
  QCoro::Task<void> handleExit(bool save = true);
  QCoro::Task<void> cleanupExitResources(bool save);
  QCoro::Task<void> closeWindow();
  QCoro::Task<void> closeCore();
  void exitApplication(int code);
  // The window geometry, then the settings document; fails when the store fails.
  QCoro::Task<void> savePreferences();
  QCoro::Task<void> _savePreferencesSafely();

  // Each turns its switch the other way.
  void updateSystemProxy();
  void updateTun();
  // Each writes its switch alone: the network settings' system proxy, the patched configuration's TUN.
  void setSystemProxy(bool on);
  void setTun(bool on);
  void updateAutoLaunch();
  QCoro::Task<void> updateVisible();
  void copyProxyEnv();
  QCoro::Task<void> updateLocalIp();
  QCoro::Task<void> updateTray();

 private:
  SystemPorts& ports() const;
  std::shared_ptr<SystemExitCoordinator> _coordinator;
};

extern const ActionProvider<SystemAction> systemActionProvider;

}  // namespace ov
