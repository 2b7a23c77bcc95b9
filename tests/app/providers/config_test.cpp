/*
 * Checks the settings notifiers, the document that joins them and its delayed saving. A change
 * goes from a notifier to the joined document, and SettingsPersistence hands that to the store 600
 * ms after the last change. Equal values stop at the notifier and cause neither a notification nor
 * a save. The tests run on a fake clock, so a save happens when a test advances it; the
 * persistence is created before the change it should save.
 */
#include "app/providers/config.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "log_capture.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

class FakeSettingsStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config& config) override {
    // Recorded before the throw, so an attempt that fails is counted as well.
    saved.append(config);
    if (fail) throw std::runtime_error("disk full");
    co_return;
  }
  QList<Config> saved;
  bool fail = false;
};

class SettingsTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
};

// 0, 70000 and -5 are refused and 65535 is taken as the highest port. A refused port does not
// reject the whole value: the flipped allowLan is kept.
TEST_F(SettingsTest, AMixedPortOutOfRangeKeepsTheCurrentOneAndTakesTheRest) {
  ProviderContainer container;
  auto& patch = container.notifier(patchClashConfigProvider);
  for (qint64 refused : {qint64(0), qint64(70000)}) {
    testing::LogCapture log;
    PatchClashConfig next = patch.value();
    next.mixedPort = refused;
    next.allowLan = !next.allowLan;
    patch.setValue(next);
    EXPECT_EQ(patch.value().mixedPort, 7890);
    EXPECT_EQ(patch.value().allowLan, next.allowLan);
    EXPECT_TRUE(log.contains(QStringLiteral("mixed-port %1 refused, kept 7890").arg(refused))) << refused;
  }
  // update goes through the same check.
  patch.update([](PatchClashConfig p) {
    p.mixedPort = -5;
    return p;
  });
  EXPECT_EQ(patch.value().mixedPort, 7890);
  patch.update([](PatchClashConfig p) {
    p.mixedPort = 65535;
    return p;
  });
  EXPECT_EQ(patch.value().mixedPort, 65535);
}

TEST_F(SettingsTest, OverridesSeedEveryNotifierAndTheDocumentJoinsThem) {
  Config stored;
  stored.currentProfileId = 42;
  stored.windowProps.width = 900;
  stored.excludeSSIDs = {QStringLiteral("office")};
  stored.patchClashConfig.mixedPort = 7000;
  ProviderContainer container(buildConfigOverrides(stored));
  // A settings part that gets an override of its own changes this count.
  EXPECT_EQ(buildConfigOverrides(stored).size(), 11);
  EXPECT_EQ(container.read(currentProfileIdProvider), 42);
  EXPECT_EQ(container.read(configProvider), stored);
  // The window geometry is stored under its own key.
  EXPECT_TRUE(container.read(configProvider).toJson().contains("windowGeometry"));
  EXPECT_FALSE(container.read(configProvider).toJson().contains("windowProps"));
}

TEST_F(SettingsTest, AReaderOfOnePartIsNotRecomputedWhenAnotherPartChanges) {
  // Static because the provider is static too and its function captures nothing; the count is
  // reset below in case the test runs more than once in a process.
  static int builds = 0;
  static const Provider<ThemeMode> themeModeProvider("themeModeProvider", [](Ref& ref) {
    ++builds;
    return ref.watch(themeSettingProvider).themeMode;
  });
  builds = 0;
  ProviderContainer container;
  auto sub = container.listen(themeModeProvider, [](const auto&, ThemeMode) {});
  container.notifier(appSettingProvider).update([](AppSettingProps p) {
    p.autoLaunch = !p.autoLaunch;
    return p;
  });
  EXPECT_EQ(builds, 1);
  // Re-selecting the current theme mode is no change at all.
  int heard = 0;
  auto configSub = container.listen(configProvider, [&](const auto&, const Config&) { ++heard; });
  container.notifier(themeSettingProvider).update([](ThemeProps p) { return p; });
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(builds, 1);
}

// Each change restarts the wait: ten changes 599 ms apart let 5990 ms pass without a save. One
// more millisecond completes 600 ms after the tenth change, and the saved list holds all ten
// entries.
TEST_F(SettingsTest, ChangesInQuickSuccessionAreSavedOnce600MsAfterTheLast) {
  ProviderContainer container;
  auto store = std::make_shared<FakeSettingsStore>();
  SettingsPersistence persistence(container, store);
  for (int i = 1; i <= 10; ++i) {
    container.notifier(hotKeyActionsProvider).update([](QList<HotKeyAction> list) {
      list.append(HotKeyAction{});
      return list;
    });
    clock.advance(milliseconds(599));
  }
  EXPECT_TRUE(store->saved.isEmpty());
  clock.advance(milliseconds(1));
  ASSERT_EQ(store->saved.size(), 1);
  EXPECT_EQ(store->saved[0].hotKeyActions.size(), 10);

  // An equal value triggers no save.
  container.notifier(hotKeyActionsProvider).update([](QList<HotKeyAction> list) { return list; });
  clock.advance(milliseconds(2000));
  EXPECT_EQ(store->saved.size(), 1);
}

// The failure ends in the log and does not reach the code that changed the setting, since setValue
// has long returned.
TEST_F(SettingsTest, AFailedSaveIsLogged) {
  ProviderContainer container;
  auto store = std::make_shared<FakeSettingsStore>();
  store->fail = true;
  SettingsPersistence persistence(container, store);
  testing::LogCapture log;
  container.notifier(currentProfileIdProvider).setValue(3);
  clock.advance(milliseconds(600));
  EXPECT_EQ(store->saved.size(), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("Saving the settings failed: ")));
}

// An open controller with an empty secret is given one of 16 characters; a closed one has a
// left-over secret removed.
TEST_F(SettingsTest, WriteConfigReplacesEverySettingWithAMatchingControllerSecret) {
  ProviderContainer container;
  auto store = std::make_shared<FakeSettingsStore>();
  SettingsPersistence persistence(container, store);
  Config restored;
  restored.currentProfileId = 7;
  restored.patchClashConfig.externalController = ExternalControllerStatus::open;
  restored.patchClashConfig.secret.clear();
  writeConfig(container, restored);
  EXPECT_EQ(container.read(currentProfileIdProvider), 7);
  EXPECT_EQ(container.read(patchClashConfigProvider).secret.size(), 16);

  restored.patchClashConfig.externalController = ExternalControllerStatus::close;
  restored.patchClashConfig.secret = QStringLiteral("left over");
  writeConfig(container, restored);
  EXPECT_TRUE(container.read(patchClashConfigProvider).secret.isEmpty());
  // The ordinary path saves the restored settings.
  clock.advance(milliseconds(600));
  // Both writes fall within one 600 ms wait, so they lead to one save.
  ASSERT_EQ(store->saved.size(), 1);
  EXPECT_EQ(store->saved[0].currentProfileId, 7);
}

TEST_F(SettingsTest, UpdateWithAnEqualResultNotifiesNobody) {
  ProviderContainer container;
  int heard = 0;
  auto sub = container.listen(networkSettingProvider, [&](const auto&, const NetworkProps&) { ++heard; });
  container.notifier(networkSettingProvider).update([](const NetworkProps& p) { return p; });
  // A new container holds the default value, so setting a default one is no change.
  container.notifier(networkSettingProvider).setValue(NetworkProps{});
  EXPECT_EQ(heard, 0);
}

// The provider has no default: reading it without an override throws.
TEST_F(SettingsTest, TheCoreHandlerMustBeProvidedByTheStartUp) {
  ProviderContainer container;
  EXPECT_THROW(container.read(coreHandlerProvider), StateError);
}

}  // namespace
}  // namespace ov
