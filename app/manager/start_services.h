#pragma once

// What the start-up (bootstrap.h) asks of the program, one call per step, so that the order and
// the decisions between the steps live in the bootstrap alone: the desktop's services fill these
// (desktop_start_services.h), a test records them.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/common/json.h"
#include "app/core/desktop/core_service.h"
#include "app/models/system_ui_overlay_style.h"
#include "app/models/app_setting_props.h"
#include "app/models/config.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "app/providers/theme/theme_state.h"

namespace ov {

// The system's seed colours (opaque ARGB), when it gives any.
struct SeedColours {
  qint64 dark = 0;
  qint64 light = 0;
};

// A start that could not finish: the error's text and where the start-up was ("stack"). C++
// failures carry no stack; the trace names the failure's type and the steps it failed in.
struct StartFailure {
  QString error;
  QString stackTrace;
};

// Before the first frame, in the order the bootstrap calls them. Any call may throw, which ends
// the start with the init-error app; the colour reads' failures are the bootstrap's to absorb.
class StartServices {
 public:
  virtual ~StartServices() = default;

  // The entry point's steps.
  virtual void installPreferencesStore() = 0;
  virtual QCoro::Task<void> initNativeLibrary() = 0;  // loaded and checked against the bindings
  virtual QCoro::Task<int> initSystem() = 0;          // the operating system's major version
  // Window, tray and navigation exist from here on.
  virtual void createSingletons() = 0;
  virtual QCoro::Task<std::optional<SeedColours>> systemSeedColours() = 0;
  virtual QCoro::Task<std::optional<qint64>> systemAccentColour() = 0;

  // The data folder's lock; false when another process owns it or it cannot be taken.
  virtual QCoro::Task<bool> acquireDataLock() = 0;
  // Ends the process at once with `code`; nothing of the start runs after it.
  virtual void exitProcess(int code) = 0;
  virtual PackageInfo packageInfo() = 0;
  // The stored settings document as it is; none when absent or unreadable.
  virtual QCoro::Task<std::optional<Json>> configMap() = 0;
  virtual QCoro::Task<Config> migrate() = 0;
  virtual QCoro::Task<void> saveConfig(const Config& config) = 0;
  virtual QCoro::Task<BootDecision> evaluateBootGuard(std::optional<qint64> currentProfileId) = 0;
  virtual Brightness platformBrightness() = 0;
  // The state container over `overrides` (and the program's own services), kept in the global
  // state.
  virtual void createContainer(QList<StateOverride> overrides) = 0;
  virtual void setDynamicColours(const DynamicColors& colours) = 0;
  // The profiles from the database, renumbered to their positions.
  virtual QCoro::Task<void> loadProfiles() = 0;
  // The message table for the stored locale, else the platform's (English when unsupported).
  virtual void loadLocale(const std::optional<QString>& stored) = 0;
  // Size, minimum size and position; the window stays hidden.
  virtual QCoro::Task<void> initWindow(const WindowProps& geometry) = 0;
  // The core's certificate bundle among the accepted roots; never throws.
  virtual void trustCoreRoots() = 0;
  // The HTTP overrides and the app's HTTP client bound to the container.
  virtual void bindHttp() = 0;
  virtual void showRootView() = 0;

  // The init-error app as the root view, then the window shown for it (680 by 580, centred).
  virtual void showInitFailure(const StartFailure& failure) = 0;
};

// After the first frame. The "started" ones run without being waited for and log their own
// failures; the awaited ones may throw.
class AttachServices {
 public:
  virtual ~AttachServices() = default;

  virtual void updateTray() = 0;
  virtual void autoUpdateProfiles() = 0;
  virtual void settleUpdateDownloads() = 0;
  virtual void autoCheckUpdate() = 0;
  virtual bool hasAutoLaunch() = 0;
  virtual void updateAutoLaunch(bool enabled) = 0;
  virtual bool hasWindow() = 0;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  virtual AppSettingProps appSettings() = 0;

  // The damaged-preferences prompt's parts.
  virtual QCoro::Task<bool> preferencesOpened() = 0;
  virtual QCoro::Task<bool> confirmClearCorruptCache() = 0;  // "The cache is corrupted. Clear it?"
  virtual void deletePreferencesFile() = 0;                  // a missing file is no failure
  // The exit sequence; `save`: the settings are saved first.
  virtual QCoro::Task<void> handleExit(bool save) = 0;

  // The disclaimer page in consent mode: true when agreed; false when refused or closed without
  // an answer, the window closed included.
  virtual QCoro::Task<bool> requestDisclaimerConsent() = 0;
  virtual void recordDisclaimerAccepted() = 0;  // saved by the debounced settings save
  virtual qint64 currentMixedPort() = 0;
  // Logged and shown as a warning banner; returns at once.
  virtual void showMixedPortReset(const Json& rawValue, qint64 port) = 0;

  virtual QCoro::Task<void> startCore() = 0;
  virtual QCoro::Task<void> initializeAccount() = 0;
  virtual QCoro::Task<void> initStatus() = 0;
  virtual void setInitialised() = 0;
  virtual void autoUpdateResources() = 0;
  virtual void autoUpdateModules() = 0;
  virtual QCoro::Task<void> completeBootGuard() = 0;
  virtual void refreshLocationPermissions() = 0;
  // The in-app log list takes every later log line.
  virtual void attachLog() = 0;
};

}  // namespace ov
