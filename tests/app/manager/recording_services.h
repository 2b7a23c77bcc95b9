/*
 * Implements both service interfaces of the start-up in one recorder, so that the bootstrap can
 * run in a test without touching the system. Most calls pass through one function that adds the
 * step's name to a shared list, runs the test's hook and throws if that step was chosen to fail.
 * As both interfaces write to the same list, the order of steps across them can be checked as
 * well. Answers are plain fields to be set beforehand, and arguments worth checking are kept in
 * other fields. A few simple questions, such as whether there is a window, leave no entry.
 */
#pragma once

// The start-up's services as a recorder for the bootstrap's tests.

#include "app/manager/start_services.h"
#include "app/models/theme_props.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace ov::testing {

// Records every step by name; `failAt` makes that step throw. The answers are what a test
// sets before the start.
class RecordingServices final : public StartServices, public AttachServices {
 public:
  QStringList steps;
  // Compared with the whole name, so "autoLaunch on" can be made to fail without affecting
  // "autoLaunch off".
  QString failAt;
  bool lockFree = true;
  std::optional<Json> rawConfig;
  // Starts as the default document, so a test that does not care about the configuration need not
  // set it.
  Config migrated = Config::defaultDocument();
  QList<Config> saved;
  std::optional<int> exitCode;
  std::optional<StartFailure> shownFailure;
  QList<QStringList> containers;  // the step list when each container was made
  std::optional<DynamicColors> colours;
  bool seedsThrow = false;
  std::optional<SeedColours> seeds;
  std::optional<qint64> accent;
  AppSettingProps settings;
  bool windowExists = true;
  bool preferencesOk = true;
  bool clearCorruptCache = false;
  bool disclaimerAnswer = true;
  std::function<QCoro::Task<bool>()> askDisclaimer;  // set: asks with it instead
  std::optional<bool> exitSaved;
  std::optional<std::pair<Json, qint64>> mixedPortNotice;
  std::function<void()> onAttachLog;
  std::function<void(const QString&)> onStep;

  // The name is added first, so a failing step still shows in the list and the hook finds it as
  // the last entry. In the coroutine methods the exception ends up in the task and appears when it
  // is awaited; in the plain ones it leaves the call at once.
  void step(const QString& name) {
    steps.push_back(name);
    if (onStep) onStep(name);
    if (name == failAt) throw std::runtime_error(("broken " + name).toStdString());
  }

  // StartServices
  void installPreferencesStore() override { step("installPreferencesStore"); }
  // QCoro tasks start running when called, so the step is recorded at the call and not when the
  // caller awaits the result.
  QCoro::Task<void> initNativeLibrary() override {
    step("initNativeLibrary");
    co_return;
  }
  QCoro::Task<int> initSystem() override {
    step("initSystem");
    co_return 10;
  }
  void createSingletons() override { step("createSingletons"); }
  QCoro::Task<std::optional<SeedColours>> systemSeedColours() override {
    step("systemSeedColours");
    // Fails with a message of its own, apart from the "broken" one that failAt gives.
    if (seedsThrow) throw std::runtime_error("no palette service");
    co_return seeds;
  }
  QCoro::Task<std::optional<qint64>> systemAccentColour() override {
    step("systemAccentColour");
    co_return accent;
  }
  QCoro::Task<bool> acquireDataLock() override {
    step("acquireDataLock");
    co_return lockFree;
  }
  // Returns to the caller, unlike a real exit, so steps the bootstrap wrongly takes afterwards
  // would show in the list.
  void exitProcess(int code) override {
    step("exitProcess");
    exitCode = code;
  }
  PackageInfo packageInfo() override {
    step("packageInfo");
    return PackageInfo{"OstrelVeltra", "1.0.0", "1"};
  }
  QCoro::Task<std::optional<Json>> configMap() override {
    step("configMap");
    co_return rawConfig;
  }
  QCoro::Task<Config> migrate() override {
    step("migrate");
    co_return migrated;
  }
  QCoro::Task<void> saveConfig(const Config& config) override {
    // A failure set for this step throws before the copy is stored, so saved holds only
    // configurations whose saving succeeded.
    step("saveConfig");
    saved.push_back(config);
    co_return;
  }
  // The argument is ignored and a default-made decision returned.
  QCoro::Task<BootDecision> evaluateBootGuard(std::optional<qint64>) override {
    step("evaluateBootGuard");
    co_return BootDecision{};
  }
  Brightness platformBrightness() override {
    step("platformBrightness");
    return Brightness::dark;
  }
  void createContainer(QList<StateOverride>) override {
    step("createContainer");
    // The copy is taken after the step was recorded, so each list ends with createContainer
    // itself. The overrides are not kept.
    containers.push_back(steps);
  }
  void setDynamicColours(const DynamicColors& c) override {
    step("setDynamicColours");
    colours = c;
  }
  QCoro::Task<void> loadProfiles() override {
    step("loadProfiles");
    co_return;
  }
  void loadLocale(const std::optional<QString>&) override { step("loadLocale"); }
  QCoro::Task<void> initWindow(const WindowProps&) override {
    step("initWindow");
    co_return;
  }
  void trustCoreRoots() override { step("trustCoreRoots"); }
  void bindHttp() override { step("bindHttp"); }
  void showRootView() override { step("showRootView"); }
  void showInitFailure(const StartFailure& failure) override {
    // Added directly instead of through step(), so failAt cannot break the report of a failure,
    // and onStep is not called for it.
    steps.push_back("showInitFailure");
    shownFailure = failure;
  }

  // AttachServices
  void updateTray() override { step("updateTray"); }
  void autoUpdateProfiles() override { step("autoUpdateProfiles"); }
  void settleUpdateDownloads() override { step("settleUpdateDownloads"); }
  void autoCheckUpdate() override { step("autoCheckUpdate"); }
  bool hasAutoLaunch() override { return true; }
  // The argument becomes part of the name, so the list alone shows which way the setting went.
  void updateAutoLaunch(bool enabled) override { step(enabled ? "autoLaunch on" : "autoLaunch off"); }
  bool hasWindow() override { return windowExists; }
  void showWindow() override { step("showWindow"); }
  void hideWindow() override { step("hideWindow"); }
  // Returned as a copy at each call, so a test can change settings from a hook and the next caller
  // sees the new values.
  AppSettingProps appSettings() override { return settings; }
  QCoro::Task<bool> preferencesOpened() override {
    step("preferencesOpened");
    co_return preferencesOk;
  }
  QCoro::Task<bool> confirmClearCorruptCache() override {
    step("confirmClearCorruptCache");
    co_return clearCorruptCache;
  }
  void deletePreferencesFile() override { step("deletePreferencesFile"); }
  QCoro::Task<void> handleExit(bool save) override {
    step("handleExit");
    // Stays nullopt until the exit is reached, which keeps "not called" apart from "called without
    // saving".
    exitSaved = save;
    co_return;
  }
  QCoro::Task<bool> requestDisclaimerConsent() override {
    step("requestDisclaimerConsent");
    // The function takes precedence over disclaimerAnswer. With a task that finishes later, a test
    // can keep the start waiting at this question.
    if (askDisclaimer) {
      // Named before it is awaited (GCC 12 coroutine pitfalls).
      auto asking = askDisclaimer();
      co_return co_await std::move(asking);
    }
    co_return disclaimerAnswer;
  }
  void recordDisclaimerAccepted() override { step("recordDisclaimerAccepted"); }
  qint64 currentMixedPort() override { return 7890; }
  void showMixedPortReset(const Json& raw, qint64 port) override {
    step("showMixedPortReset");
    mixedPortNotice = std::pair{raw, port};
  }
  QCoro::Task<void> startCore() override {
    step("startCore");
    co_return;
  }
  QCoro::Task<void> initializeAccount() override {
    step("initializeAccount");
    co_return;
  }
  QCoro::Task<void> initStatus() override {
    step("initStatus");
    co_return;
  }
  void setInitialised() override { step("setInitialised"); }
  void autoUpdateResources() override { step("autoUpdateResources"); }
  void autoUpdateModules() override { step("autoUpdateModules"); }
  QCoro::Task<void> completeBootGuard() override {
    step("completeBootGuard");
    co_return;
  }
  void refreshLocationPermissions() override { step("refreshLocationPermissions"); }
  void attachLog() override {
    step("attachLog");
    // Runs only when the step itself did not throw, and after onStep.
    if (onAttachLog) onAttachLog();
  }
};

}  // namespace ov::testing
