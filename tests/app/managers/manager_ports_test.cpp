/*
 * Runs the default ManagerPorts against the real system action, with fakes only at the edges: the
 * settings store, the window, the core and the process exit. A call on a port travels through the
 * action to these fakes, which log into `steps`, `exitCodes` and the store's counter. The work may
 * wait on the app clock, so tests flush or advance it before checking.
 */
#include "app/manager/manager_ports.h"

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/providers/actions/system.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

class CountingStore final : public SettingsStore {
 public:
  int saves = 0;
  // Ignores the config: these tests care about how often a save happens, not what is saved.
  QCoro::Task<void> saveConfig(const Config&) override {
    ++saves;
    co_return;
  }
};

// The ports the managers get by default, over the real system action and a desktop of fakes.
class DefaultPorts : public ::testing::Test {
 protected:
  DefaultPorts() {
    debouncer().cancel(FunctionTag::savePreferences);
    system->settingsStore = store;
    system->hideWindow = [this]() -> QCoro::Task<void> {
      steps.append(QStringLiteral("hide"));
      co_return;
    };
    system->closeCore = [this]() -> QCoro::Task<void> {
      steps.append(QStringLiteral("close core"));
      // The step is logged before the throw, so a failed close still shows up in `steps`. The
      // exception is delivered to the awaiting exit sequence.
      if (coreFails) throw MessageException(QStringLiteral("the core did not stop"));
      co_return;
    };
    // Only notes the code and returns, so the test process lives on to check it.
    system->exitProcess = [this](int code) { exitCodes.append(code); };
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{systemPortsProvider.overrideWithValue(system)}));
    // Read after the container is installed and without an override for this provider, which
    // yields the default ports.
    ports = globalState().container().read(managerPortsProvider);
  }
  ~DefaultPorts() override {
    // Lets pending work finish while the container still exists.
    clock.flush();
    debouncer().cancel(FunctionTag::savePreferences);
    globalState().setContainer(nullptr);
  }
  ProviderContainer& container() { return globalState().container(); }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
  std::shared_ptr<SystemPorts> system = std::make_shared<SystemPorts>();
  std::shared_ptr<ManagerPorts> ports;
  QList<QString> steps;
  QList<int> exitCodes;
  bool coreFails = false;
};

TEST_F(DefaultPorts, ExitFromTheTrayAndAHotKeyRunsOneSequenceEndingWith1WhenTheCoreCloseFails) {
  coreFails = true;
  ports->handleExit();
  // The second request arrives before the clock has run and must join the first: one core close,
  // one save, one exit code. The code is 1 because the close threw; the tests where it succeeds
  // end with 0.
  ports->handleExit();
  clock.flush();
  EXPECT_EQ(steps, QList<QString>{"close core"});
  EXPECT_EQ(store->saves, 1);
  EXPECT_EQ(exitCodes, QList<int>{1});
}

TEST_F(DefaultPorts, CloseHidesToTheTrayWhenMinimizeOnExitIsOnAndExitsOtherwise) {
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.minimizeOnExit = true;
    return p;
  });
  // With the setting on, closing only hides the window, so no exit code is recorded.
  ports->handleClose();
  clock.flush();
  EXPECT_EQ(steps, QList<QString>{"hide"});
  EXPECT_TRUE(exitCodes.isEmpty());
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.minimizeOnExit = false;
    return p;
  });
  ports->handleClose();
  clock.flush();
  EXPECT_EQ(exitCodes, QList<int>{0});
}

// Without a tray icon a hidden window could never come back: the close button exits whatever
// the setting, and the close that may not exit (the shortcut) leaves the window shown.
TEST_F(DefaultPorts, WithoutATrayIconCloseExitsAndTheShortcutKeepsTheWindow) {
  system->trayShown = [] { return false; };
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.minimizeOnExit = true;
    return p;
  });
  // Passing false means that the close may not exit. Without a tray it may not hide either, so
  // neither fake step runs.
  auto keep = container().read(systemActionProvider)->handleClose(false);
  QCoro::waitFor(keep);
  clock.flush();
  EXPECT_TRUE(steps.isEmpty());
  EXPECT_EQ(store->saves, 1) << "the settings are still saved";
  ports->handleClose();
  clock.flush();
  EXPECT_FALSE(steps.contains(QStringLiteral("hide")));
  EXPECT_EQ(exitCodes, QList<int>{0});
}

TEST_F(DefaultPorts, TheTogglesFlipTheirSettingsAndSavesAreDebounced) {
  // Starting values are read first, so the test holds whatever the defaults are.
  const bool systemProxy = container().read(networkSettingProvider).systemProxy;
  const bool tun = container().read(patchClashConfigProvider).tun.enable;
  ports->updateSystemProxy();
  EXPECT_EQ(container().read(networkSettingProvider).systemProxy, !systemProxy);
  ports->updateTun();
  EXPECT_EQ(container().read(patchClashConfigProvider).tun.enable, !tun);
  ports->savePreferencesDebounce();
  // The second call restarts the 600 ms wait. Counting from the first call, a save would have been
  // due at 600, but now it is due at 300 + 600 = 900. At 899 there is none, and one more
  // millisecond brings exactly one save for both calls.
  clock.advance(std::chrono::milliseconds(300));
  ports->savePreferencesDebounce();
  clock.advance(std::chrono::milliseconds(599));
  EXPECT_EQ(store->saves, 0);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(store->saves, 1);
}

}  // namespace
}  // namespace ov::testing
