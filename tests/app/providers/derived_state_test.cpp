// Core options, the setup patch, the held core status, the VPN options, the tray and the
// navigation, on the fixture profile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "app/providers/core_options.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/shell_state.h"
#include "app/providers/vpn_state.h"
#include "state_fixture.h"

namespace ov {
namespace {

using std::chrono::milliseconds;
using testing::StateFixture;

// StateFixture supplies the container and the clock. The helpers below change a setting through
// its notifier, as a settings change in the app would reach the derived providers.
class DerivedStateTest : public ::testing::Test, public StateFixture {
 protected:
  // The callback edits a copy, and returning that copy is what hands the new value to the
  // provider.
  template <class F>
  void patch(F change) {
    container.notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      change(p);
      return p;
    });
  }
  template <class F>
  void network(F change) {
    container.notifier(networkSettingProvider).update([&](NetworkProps n) {
      change(n);
      return n;
    });
  }
  // How many times each listened value changed during `step`.
  template <class F>
  std::pair<int, int> changesOf(F step) {
    // The listeners live until this function returns, so each call counts from zero. The pair is
    // ordered update parameters first, setup patch second.
    int update = 0, setup = 0;
    auto a = container.listen(updateParamsProvider, [&](const auto&, const auto&) { ++update; });
    auto b = container.listen(setupPatchProvider, [&](const auto&, const auto&) { ++setup; });
    step();
    return {update, setup};
  }
};

TEST_F(DerivedStateTest, EachSettingTravelsByOneRoadOnly) {
  // A pair of (1, 0) means the running core is given new update parameters and the setup patch
  // stays equal; (0, 1) is the reverse. A setting that moved both would show as (1, 1).
  EXPECT_EQ(changesOf([&] { patch([](PatchClashConfig& p) { p.mixedPort = 7899; }); }), std::make_pair(1, 0));
  EXPECT_EQ(changesOf([&] { patch([](PatchClashConfig& p) { p.globalUa = QStringLiteral("ua/1"); }); }),
            std::make_pair(0, 1));
  EXPECT_EQ(changesOf([&] { patch([](PatchClashConfig& p) { p.dns.ipv6 = !p.dns.ipv6; }); }), std::make_pair(0, 1));
  EXPECT_EQ(changesOf([&] { network([](NetworkProps& n) { n.appendSystemDns = !n.appendSystemDns; }); }),
            std::make_pair(0, 1));

  // Both are switched on first, so the null and the false below show that neither value is carried
  // over into the update parameters.
  patch([](PatchClashConfig& p) {
    p.ipv6 = true;
    p.mitm.capture = true;
  });
  const UpdateParams params = container.read(updateParamsProvider);
  EXPECT_EQ(params.ipv6, std::nullopt);  // not among the general override keys
  EXPECT_FALSE(params.options.mitmCapture);
  // A password without a user name gives no credentials, even with authentication enabled.
  network([](NetworkProps& n) {
    n.authentication.enable = true;
    n.authentication.username = QString();
    n.authentication.password = QStringLiteral("pw");
  });
  EXPECT_TRUE(container.read(updateParamsProvider).authentication.isEmpty());
  // The sense is inverted on the way: not checking certificates becomes skipping their
  // verification.
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    s.checkCertificate = false;
    return s;
  });
  EXPECT_TRUE(container.read(coreOptionsProvider).skipCertVerify);
}

TEST_F(DerivedStateTest, ConnectingIsHeldForOneAndAHalfSeconds) {
  auto& status = container.notifier(coreStatusProvider);
  // The callback has nothing to do; the subscription has the held status listened to from before
  // the first change.
  auto sub = container.listen(heldCoreStatusProvider, [](const auto&, const auto&) {});
  status.setValue(CoreStatus::connecting);
  // The hold is measured from the start of connecting, not from the arrival of connected: 400 +
  // 1099 = 1499 ms still shows connecting, and one more millisecond reaches 1500 and lets
  // connected through.
  clock.advance(milliseconds(400));
  status.setValue(CoreStatus::connected);
  EXPECT_EQ(container.read(heldCoreStatusProvider), CoreStatus::connecting);
  clock.advance(milliseconds(1099));
  EXPECT_EQ(container.read(heldCoreStatusProvider), CoreStatus::connecting);
  clock.advance(milliseconds(1));
  EXPECT_EQ(container.read(heldCoreStatusProvider), CoreStatus::connected);

  // A disconnect is not held back: it shows at 400 ms. The further 2000 ms run past the end of the
  // hold, to prove that no leftover timer changes the status again.
  status.setValue(CoreStatus::connecting);
  clock.advance(milliseconds(400));
  status.setValue(CoreStatus::disconnected);
  EXPECT_EQ(container.read(heldCoreStatusProvider), CoreStatus::disconnected);
  clock.advance(milliseconds(2000));
  EXPECT_EQ(container.read(heldCoreStatusProvider), CoreStatus::disconnected);
}

TEST_F(DerivedStateTest, SuspensionNeedsAWifiNameOnTheExcludedList) {
  // A filled list is not enough while no current network name is set.
  container.notifier(excludeSSIDsProvider).setValue({QStringLiteral("Cafe")});
  EXPECT_FALSE(container.read(suspendProvider));
  container.notifier(currentSSIDProvider).setValue(QStringLiteral("cafe"));
  EXPECT_FALSE(container.read(suspendProvider));  // exact comparison
  container.notifier(currentSSIDProvider).setValue(QStringLiteral("Cafe"));
  EXPECT_TRUE(container.read(suspendProvider));
}

// Waits for a future provider and returns its value. The coroutine writes into `out`, and both it
// and the lambda it was made from are locals, so they stay alive for the whole loop.
QList<QString> settle(StateFixture& f, const FutureProvider<QList<QString>>& p) {
  std::optional<QList<QString>> out;
  auto run = [&]() -> QCoro::Task<void> { out = co_await f.container.future(p); };
  auto task = run();
  // The subtraction answers from a worker through the event loop: wait for it (up to a minute
  // of wall time on a loaded machine), never for a fixed number of turns.
  QElapsedTimer waited;
  // Wall time, because the fixture's clock moves only when a test moves it.
  waited.start();
  while (!out && waited.elapsed() < 60000) {
    // Each turn serves both the Qt event loop and the fixture's clock, since the answer may need
    // either to get through, then sleeps briefly to leave the worker some processor time.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    f.clock.flush();
    QThread::msleep(1);
  }
  // A timeout yields a text that is no address, so it cannot be mistaken for an empty route list.
  return out.value_or(QList<QString>{QStringLiteral("unsettled")});
}

TEST_F(DerivedStateTest, RouteAddressesSubtractTheExclusions) {
  // With the private bypass off and no tun addresses set, there is nothing to route and the list
  // is empty.
  network([](NetworkProps& n) { n.bypassPrivateRoute = false; });
  EXPECT_EQ(settle(*this, vpnRouteAddressProvider), QList<QString>());
  patch([](PatchClashConfig& p) {
    p.tun.routeAddress = {QStringLiteral("10.0.0.0/8")};
    p.tun.routeExcludeAddress = {QStringLiteral("10.1.0.0/16")};
  });
  const QList<QString> routes = settle(*this, vpnRouteAddressProvider);
  const QList<QString> ipv4 = {"10.0.0.0/16", "10.2.0.0/15",  "10.4.0.0/14",  "10.8.0.0/13",
                               "10.16.0.0/12", "10.32.0.0/11", "10.64.0.0/10", "10.128.0.0/9"};
  ASSERT_GE(routes.size(), 8);
  EXPECT_EQ(routes.mid(0, 8), ipv4);
  // Only IPv4 addresses were given, and the IPv6 side comes out as the whole range.
  EXPECT_EQ(routes.mid(8), QList<QString>{QStringLiteral("::/0")});
}

TEST_F(DerivedStateTest, SafeModeAndAuthenticationTurnTheVpnSystemProxyOff) {
  network([](NetworkProps& n) {
    n.bypassPrivateRoute = false;
    n.authentication.enable = true;
    n.authentication.username = QStringLiteral("me");
    n.authentication.password = QStringLiteral("pw");
  });
  std::optional<VpnOptions> options;
  auto run = [&]() -> QCoro::Task<void> { options = co_await container.future(vpnOptionsProvider); };
  auto task = run();
  // Bounded, so a provider that never answers fails the assertion below instead of hanging.
  // Flushing moves no time forward.
  for (int i = 0; i < 200 && !options; ++i) clock.flush();
  ASSERT_TRUE(options);
  // Authentication switches off the system proxy alone; the VPN itself stays enabled.
  EXPECT_TRUE(options->enable);
  EXPECT_FALSE(options->systemProxy);
  EXPECT_EQ(options->port, 7890);
}

TEST_F(DerivedStateTest, TheTrayShowsWorkingHotKeysAndSuspensionOnlyWhileStarted) {
  container.notifier(excludeSSIDsProvider).setValue({QStringLiteral("Cafe")});
  container.notifier(currentSSIDProvider).setValue(QStringLiteral("Cafe"));
  // The network is on the excluded list, but with no run time set the tray does not report
  // suspension.
  EXPECT_FALSE(container.read(trayStateProvider).suspended);
  // A run time of zero already counts as started: what matters is that a value is present.
  container.notifier(runTimeProvider).setValue(0);
  EXPECT_TRUE(container.read(trayStateProvider).suspended);

  auto binding = [](HotAction action, std::optional<qint64> key, OrderedSet<KeyboardModifier> modifiers) {
    return HotKeyAction{action, key, std::move(modifiers)};
  };
  // Of these four, mode drops out for lack of a modifier and tun because a failure is recorded for
  // it below. The two view bindings collapse into one entry, so a single key remains.
  container.notifier(hotKeyActionsProvider)
      .setValue({binding(HotAction::view, 65, {KeyboardModifier::control}),
                 binding(HotAction::mode, 66, {}),  // no modifier
                 binding(HotAction::tun, 67, {KeyboardModifier::alt}),
                 binding(HotAction::view, 68, {KeyboardModifier::shift})});
  container.notifier(hotKeyFailuresProvider).setValue({{HotAction::tun, QStringLiteral("taken")}});
  const auto hotKeys = container.read(trayStateProvider).hotKeys;
  EXPECT_EQ(hotKeys.keys(), QList<HotAction>{HotAction::view});
  EXPECT_EQ(hotKeys.find(HotAction::view)->key, 68);  // the later binding
  // An action without a binding still gives an object, with a null key and no modifiers.
  EXPECT_EQ(container.read(getHotKeyActionProvider(HotAction::exit)), binding(HotAction::exit, std::nullopt, {}));

  int trayChanges = 0;
  auto sub = container.listen(trayStateProvider, [&](const auto&, const auto&) { ++trayChanges; });
  // The timeout is not part of the tray state, so changing it must not notify tray listeners; the
  // title switch is part of it.
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    s.delayTestTimeout += 1;
    return s;
  });
  EXPECT_EQ(trayChanges, 0);
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    s.showTrayTitle = !s.showTrayTitle;
    return s;
  });
  EXPECT_EQ(trayChanges, 1);
}

// Uses two containers: one overrides the page provider with a NavigationPages, the other keeps the
// default, which offers no pages.
class NavigationTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ProviderContainer withPages{{navigationPagesProvider.overrideWithValue(NavigationPages{})}};
  ProviderContainer container;  // no pages

  // Page labels in the order in which they are offered; the tests compare that order as well as
  // the count.
  QList<PageLabel> offered() {
    QList<PageLabel> labels;
    for (const NavigationItem& item : withPages.read(currentNavigationItemsStateProvider).value)
      labels.append(item.label);
    return labels;
  }
};

TEST_F(NavigationTest, ProxiesAreOfferedOnlyWhileThereIsSomethingToShow) {
  withPages.notifier(viewSizeProvider).setValue(QSizeF(600, 400));
  EXPECT_EQ(offered(), (QList<PageLabel>{PageLabel::dashboard, PageLabel::profiles, PageLabel::tools}));
  withPages.notifier(profilesProvider).setValue({testing::fixtureProfile()});
  EXPECT_EQ(offered().size(), 4);  // before start-up ends, a stored profile is enough
  withPages.notifier(initProvider).setValue(true);
  EXPECT_EQ(offered().size(), 3);  // afterwards, only the core's groups count
  withPages.notifier(groupsProvider).setValue(testing::fixtureGroups());
  EXPECT_EQ(offered().size(), 4);

  // The chosen page is kept while it cannot be shown. Direct mode removes proxies, so the shown
  // page falls back to dashboard at index 0; returning to rule mode brings proxies back at index 1
  // without choosing it again.
  withPages.notifier(currentPageLabelProvider).setValue(PageLabel::proxies);
  withPages.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.mode = Mode::direct;
    return p;
  });
  EXPECT_EQ(withPages.read(shownPageLabelProvider), PageLabel::dashboard);
  EXPECT_EQ(withPages.read(navigationStateProvider).currentIndex, 0);
  withPages.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.mode = Mode::rule;
    return p;
  });
  EXPECT_EQ(withPages.read(shownPageLabelProvider), PageLabel::proxies);
  EXPECT_EQ(withPages.read(navigationStateProvider).currentIndex, 1);
  EXPECT_TRUE(withPages.read(moreToolsSelectorStateProvider).navigationItems.isEmpty());
}

TEST_F(NavigationTest, WithoutPagesEveryListIsEmpty) {
  container.notifier(currentPageLabelProvider).setValue(PageLabel::tools);
  EXPECT_TRUE(container.read(navigationItemsStateProvider).value.isEmpty());
  // With no list to check against, the chosen label is shown as it is instead of falling back to
  // dashboard.
  EXPECT_EQ(container.read(shownPageLabelProvider), PageLabel::tools);
  int dashboardChanges = 0;
  auto sub = container.listen(dashboardStateProvider, [&](const auto&, const auto&) { ++dashboardChanges; });
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    s.hideIp = !s.hideIp;
    return s;
  });
  EXPECT_EQ(dashboardChanges, 0);
  container.notifier(appSettingProvider).update([](AppSettingProps s) {
    // Needs a default widget list that is not empty, as removeLast requires at least one element.
    s.dashboardWidgets.removeLast();
    return s;
  });
  EXPECT_EQ(dashboardChanges, 1);
}

}  // namespace
}  // namespace ov
