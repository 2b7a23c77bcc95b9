#pragma once

// The start-up's steps on the desktop (start_services.h) over the real parts: the preferences
// file, the native library, the data-folder lock, the settings migration, the database with its
// table copies bound into the state container, the setup, profiles and system environments, the
// window through the native library, the core, the tray and the in-app log. It also keeps what
// lives as long as the start-up's result: the ordered exit (settings saved, tray removed, system
// proxy cleared, window closed, then the core and the database closed). Once the attach has settled, the memory the start freed is given back to
// the system, and the start's code pages released (heap_trim.h).
//
// The view is the engine's: it hands over how the root view and the init-error app are shown.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/manager/heap_trim.h"
#include "app/manager/start_services.h"
#include "app/manager/system_services.h"
#include "app/orvane_api/records.h"

namespace ov {

class ClashProviders;
class CustomProxies;
class Profiles;
class Request;
class RunFeedback;

// The steps whose screens come with later work: each has the behaviour the start-up defines
// for "not there yet" until its screen fills it.
struct LaterStartSteps {
  std::function<void()> settleUpdateDownloads = [] {};
  std::function<void()> autoCheckUpdate = [] {};
  std::function<QCoro::Task<void>()> initializeAccount = []() -> QCoro::Task<void> { co_return; };
  // Refused: without a page to ask with, no consent is given.
  std::function<QCoro::Task<bool>()> requestDisclaimerConsent = []() -> QCoro::Task<bool> { co_return false; };
};

class DesktopStart final : public StartServices, public AttachServices {
 public:
  struct View {
    std::function<void()> showRoot;
    std::function<void(const StartFailure&)> showInitFailure;
  };
  // `feedback` is what the user is shown of failures (banners, alerts and the failures sheet);
  // `viewOverrides` what the view layer adds to the state container (the navigation's pages).
  DesktopStart(std::shared_ptr<RunFeedback> feedback, QList<StateOverride> viewOverrides, View view,
               LaterStartSteps later = {});
  ~DesktopStart() override;
  DesktopStart(const DesktopStart&) = delete;
  DesktopStart& operator=(const DesktopStart&) = delete;

  // The ordered exit, once; every later call joins it. Fails when a step failed.
  QCoro::Task<void> shutdown();
  // Blocks on a nested loop until `shutdown` ended or the limit passed; for a teardown that
  // cannot wait (the window closed for good).
  void shutdownNow(int limitMs);

  const std::optional<QString>& failure() const { return _failure; }
  Profiles* profiles() const { return _profiles.get(); }
  // The heap trims after the attach (0 until it has settled, then 1).
  int heapTrims() const { return _heapTrim.trims(); }
  // The trims after large frees since.
  int heapReleases() const { return _heapTrim.releases(); }
  // Called once the attach has ended.
  void attached() { _heapTrim.startSettled(); }

  // StartServices
  void installPreferencesStore() override;
  QCoro::Task<void> initNativeLibrary() override;
  QCoro::Task<int> initSystem() override;
  void createSingletons() override;
  QCoro::Task<std::optional<SeedColours>> systemSeedColours() override;
  QCoro::Task<std::optional<qint64>> systemAccentColour() override;
  QCoro::Task<bool> acquireDataLock() override;
  void exitProcess(int code) override;
  PackageInfo packageInfo() override;
  QCoro::Task<std::optional<Json>> configMap() override;
  QCoro::Task<Config> migrate() override;
  QCoro::Task<void> saveConfig(const Config& config) override;
  QCoro::Task<BootDecision> evaluateBootGuard(std::optional<qint64> currentProfileId) override;
  Brightness platformBrightness() override;
  void createContainer(QList<StateOverride> overrides) override;
  void setDynamicColours(const DynamicColors& colours) override;
  QCoro::Task<void> loadProfiles() override;
  void loadLocale(const std::optional<QString>& stored) override;
  QCoro::Task<void> initWindow(const WindowProps& geometry) override;
  void trustCoreRoots() override;
  void bindHttp() override;
  void showRootView() override;
  void showInitFailure(const StartFailure& failure) override;

  // AttachServices
  void updateTray() override;
  void autoUpdateProfiles() override;
  void settleUpdateDownloads() override { _later.settleUpdateDownloads(); }
  void autoCheckUpdate() override { _later.autoCheckUpdate(); }
  bool hasAutoLaunch() override;
  void updateAutoLaunch(bool enabled) override;
  bool hasWindow() override;
  void showWindow() override;
  void hideWindow() override;
  AppSettingProps appSettings() override;
  QCoro::Task<bool> preferencesOpened() override;
  QCoro::Task<bool> confirmClearCorruptCache() override;
  void deletePreferencesFile() override;
  QCoro::Task<void> handleExit(bool save) override;
  QCoro::Task<bool> requestDisclaimerConsent() override { return _later.requestDisclaimerConsent(); }
  void recordDisclaimerAccepted() override;
  qint64 currentMixedPort() override;
  void showMixedPortReset(const Json& rawValue, qint64 port) override;
  QCoro::Task<void> startCore() override;
  QCoro::Task<void> initializeAccount() override { return _later.initializeAccount(); }
  QCoro::Task<void> initStatus() override;
  void setInitialised() override;
  void autoUpdateResources() override;
  void autoUpdateModules() override;
  QCoro::Task<void> completeBootGuard() override { co_return; }
  void refreshLocationPermissions() override;
  void attachLog() override;

 private:
  std::shared_ptr<RunFeedback> _feedback;
  QList<StateOverride> _viewOverrides;
  View _view;
  LaterStartSteps _later;
  SingleInstanceLock _dataLock;
  std::unique_ptr<Profiles> _profiles;
  std::unique_ptr<ClashProviders> _clashProviders;
  std::unique_ptr<CustomProxies> _customProxies;
  // The three copies' watches of their tables (after them: they end first), so that a change
  // written past the copies (a restore) reaches every screen.
  std::vector<std::shared_ptr<void>> _copySources;
  std::unique_ptr<Request> _request;
  std::vector<ProviderSubscription> _bindings;
  std::optional<QString> _failure;
  bool _containerReady = false;
  class HttpSnapshot;
  bool _httpBound = false;
  std::optional<SharedFuture<void>> _shutdown;
  HeapTrim _heapTrim;
};

}  // namespace ov
