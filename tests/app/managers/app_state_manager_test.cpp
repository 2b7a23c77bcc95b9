#include "app/manager/app_env_manager.h"
#include "app/manager/app_state_manager.h"
#include "app/manager/manager_stack.h"

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"
#include "tests/app/managers/manager_fixture.h"
#include "toolkit/widgets/text.h"

namespace ov::testing {
namespace {

class AppStateManagerTest : public ManagerFixture {
 protected:
  void mount() { tester.pumpWidget(tk::make<AppStateManager>(tk::make<tk::SizedBox>(0.0, 0.0))); }
  bool shown() { return container().read(appVisibleProvider); }
};

TEST_F(AppStateManagerTest, TheLifecycleDecidesWhetherTheAppCountsAsShown) {
  mount();
  struct Case {
    tk::AppLifecycleState state;
    bool shown;
  };
  for (const Case& c : {Case{tk::AppLifecycleState::hidden, false}, Case{tk::AppLifecycleState::inactive, true},
                        Case{tk::AppLifecycleState::paused, false}, Case{tk::AppLifecycleState::resumed, true},
                        Case{tk::AppLifecycleState::detached, false}}) {
    tk::setAppLifecycleState(c.state);
    EXPECT_EQ(shown(), c.shown) << int(c.state);
  }
}

TEST_F(AppStateManagerTest, TheFirstVisibilityIsPublishedRightAfterCreation) {
  tk::setAppLifecycleState(tk::AppLifecycleState::hidden);
  container().notifier(appVisibleProvider).shown(true);
  mount();
  EXPECT_TRUE(shown());
  clock.flush();
  EXPECT_FALSE(shown());
}

TEST_F(AppStateManagerTest, GroupIconsArePrecachedOnTheFirstCallAndOnRealChangesOnly) {
  Group g;
  g.name = QStringLiteral("G");
  g.icon = QStringLiteral("https://icons.test/g.png");
  container().notifier(groupsProvider).setValue({g});
  mount();
  EXPECT_EQ(precached, QList<QList<QString>>{{g.icon}});
  container().notifier(groupsProvider).setValue({g});
  EXPECT_EQ(precached.size(), 1);
}

TEST_F(AppStateManagerTest, AnEqualConfigurationDoesNotSave) {
  mount();
  container().notifier(appSettingProvider).update([](AppSettingProps s) { return s; });
  EXPECT_EQ(count(QStringLiteral("savePreferencesDebounce")), 0);
  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.openLogs = !s.openLogs;
    return s;
  });
  EXPECT_EQ(count(QStringLiteral("savePreferencesDebounce")), 1);
}

TEST_F(AppStateManagerTest, AfterDisposalTheLifecycleReachesNothing) {
  mount();
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  container().notifier(appVisibleProvider).shown(true);
  tk::setAppLifecycleState(tk::AppLifecycleState::hidden);
  EXPECT_TRUE(shown());
}

class ManagerStackTest : public ManagerFixture {};

TEST_F(ManagerStackTest, TheLayersNestInOrderAroundTheRoute) {
  auto page = tk::make<tk::SizedBox>(10.0, 10.0);
  tester.pumpWidget(buildManagerStack(page, {}));
  QList<QString> order;
  for (tk::Element* e = tester.find([&](tk::Element& x) { return x.widgetRef() == page; }); e; e = e->parent())
    if (dynamic_cast<const ManagerWidget*>(&e->widget())) order.prepend(QString::fromLatin1(typeid(e->widget()).name()));
  ASSERT_EQ(order.size(), 10);
  EXPECT_TRUE(order.first().contains(QStringLiteral("AppEnvManager")));
  EXPECT_TRUE(order[7].contains(QStringLiteral("AppStateManager")));
  EXPECT_TRUE(order[8].contains(QStringLiteral("CoreManager")));
  EXPECT_TRUE(order.last().contains(QStringLiteral("ConnectivityManager")));
}

class SafeModeRibbonTest : public ManagerFixture {
 protected:
  bool ribbonShown() {
    return tester.find([](tk::Element& e) {
             auto* text = dynamic_cast<const tk::Text*>(&e.widget());
             return text && text->data == AppEnvManagerState::kSafeModeMessage;
           }) != nullptr;
  }
};

TEST_F(SafeModeRibbonTest, TheRibbonLiesOverTheRouteOnlyInSafeMode) {
  for (bool safeMode : {false, true}) {
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{safeModeProvider.overrideWithValue(safeMode), managerPortsProvider.overrideWithValue(ports)}));
    tester.pumpWidget(tk::make<AppEnvManager>(tk::make<tk::SizedBox>(100.0, 100.0)));
    EXPECT_EQ(ribbonShown(), safeMode);
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

}  // namespace
}  // namespace ov::testing
