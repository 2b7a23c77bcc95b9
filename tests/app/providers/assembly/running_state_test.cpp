// Starting, restarting and losing the core, and switching the proxy on and off, against the
// real HarbexCore: the core action and the listening half of the setup action.

#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <vector>

#include <signal.h>

#include "app/providers/actions/common.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/setup.h"
#include "app/providers/core_options.h"
#include "tests/app/providers/assembly/assembly_fixture.h"

namespace ov {
namespace {

// Drives the real core process through starts, restarts, a crash and proxy switching, then
// compares what the providers show with what really listens on the port. Set-up installs the fake
// clock and a mixed port of the test's own before the core is started, so both apply from its
// first moment. A typical test brings the core up with startCore(), switches the proxy with
// setRunning(), and reads isStart(), runTime() and listening() back. Shown state and real
// listening are checked apart because they can differ, as on an excluded Wi-Fi network. The proxy
// is switched off again while container and clock still exist.
class CoreRunning : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    // The scope is opened after the base set-up and ended after the base tear-down, so the fake
    // clock is still in place while the base class takes things apart.
    clockScope = std::make_unique<ScopedAppClock>(clock);
    placeGeodataFiles();
    port = freePort();
    // The callbacks are empty because only the subscriptions matter: held in keep, they leave
    // these providers listened to for the whole test, even where a test reads or sets one just
    // once.
    keep.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    container().notifier(patchClashConfigProvider).update([this](PatchClashConfig p) {
      p.mixedPort = port;
      return p;
    });
    keep.push_back(container().listen(coreStatusProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(coreStopReasonProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(trafficsProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(appVisibleProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(currentSSIDProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(excludeSSIDsProvider, [](const auto&, const auto&) {}));
  }

  void TearDown() override {
    // Nothing of the action may still wait on the core or a worker once the container goes.
    runUntilIdle();
    AssemblyFixture::TearDown();
    clockScope.reset();
  }

  void runUntilIdle() {
    // The order of the two checks matters: status() reads from the container, so it may only be
    // asked once there is one. Without a connected core there is nothing to switch off.
    if (!globalState().hasContainer() || status() != CoreStatus::connected) return;
    run(action().setRunning(false));
  }

  CoreAction& core() { return *container().read(coreActionProvider); }
  CoreStatus status() { return container().read(coreStatusProvider); }
  bool isStart() { return container().read(isStartProvider); }
  std::optional<qint64> runTime() { return container().read(runTimeProvider); }

  // Asks the port itself and not the app's state, so a test can tell a proxy that is shown as on
  // from one that accepts connections.
  bool listening() { return listensOn(port); }

  // Starts the core through the action and waits until it is connected.
  void startCore() {
    // ASSERT_EQ leaves only this helper, which therefore has to return void; the calling test goes
    // on after a failure. The banners are printed because they hold the reason shown to the user.
    run(core().startCore());
    ASSERT_EQ(status(), CoreStatus::connected) << feedback->banners.join(u'\n').toStdString();
  }

  std::unique_ptr<ScopedAppClock> clockScope;
  quint16 port = 0;
};

TEST_F(CoreRunning, StartingInitialisesAFreshCoreAndOnlyRefreshesAnInitialisedOne) {
  EXPECT_EQ(status(), CoreStatus::disconnected);
  startCore();
  EXPECT_TRUE(run(service->isInit()));
  EXPECT_EQ(groupRefreshes, 0);  // a fresh core got "core.init", nothing to read yet
  // Connecting again to the same core: it is initialised, so groups and providers are read.
  run(core().initCore());
  // The count goes from 0 to 1, so the read came from the second connection alone.
  EXPECT_EQ(groupRefreshes, 1);
  EXPECT_TRUE(feedback->banners.isEmpty());
}

TEST_F(CoreRunning, AFailedStartLeavesTheCoreDisconnectedWithItsReasonShown) {
  // Points the launcher at a path that does not exist, so the start fails before any process runs.
  resolver->launcher =
      std::make_shared<DirectCoreLauncher>(home->path() + QStringLiteral("/no-such/HarbexCore"), clock);
  run(core().startCore());
  EXPECT_EQ(status(), CoreStatus::disconnected);
  const std::optional<QString> reason = container().read(coreStopReasonProvider);
  ASSERT_TRUE(reason);
  EXPECT_FALSE(reason->isEmpty());
  // Exactly one banner with the same text as the stored reason: the failure is reported once, and
  // both places agree.
  EXPECT_EQ(feedback->banners, QList<QString>{*reason});
}

TEST_F(CoreRunning, RestartsAskedTogetherRestartTheProcessOnceAndApplyTheProfile) {
  startCore();
  const qint64 before = livePid();
  // startCore() has already gone through the resolver, so the restart is measured against this
  // baseline and not against zero.
  const int resolvedBefore = resolver->resolved;
  std::array<testing::Outcome<bool>, 3> outcomes;
  std::vector<QCoro::Task<void>> watching;
  // All three restarts are begun before events are pumped, so they overlap. The tasks are kept in
  // the vector so that they live until their outcomes are in.
  for (auto& outcome : outcomes) watching.push_back(testing::watch(core().restartCore(), &outcome));
  EXPECT_TRUE(pumpUntil([&] { return outcomes[0].done && outcomes[1].done && outcomes[2].done; }, 60000));
  for (auto& outcome : outcomes) {
    EXPECT_FALSE(outcome.error) << testing::failureCode(outcome.error).toStdString();
    EXPECT_EQ(outcome.value, std::optional(true));
  }
  // Three requests but one more launch: the later ones joined the first restart, and each caller
  // still got true.
  EXPECT_EQ(resolver->resolved, resolvedBefore + 1);
  EXPECT_NE(livePid(), before);
  // Counts what was asked, not what was launched, hence 3 here beside the single new process.
  EXPECT_EQ(core().restartRequests(), 3);
  EXPECT_EQ(status(), CoreStatus::connected);
  // The proxy was off: the profile was applied with force, and nothing listens.
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  EXPECT_FALSE(isStart());
  EXPECT_FALSE(listening());
}

TEST_F(CoreRunning, SwitchingOnListensAndSwitchingOffStopsAndClearsTheTraffic) {
  startCore();
  EXPECT_TRUE(run(action().setRunning(true, true)));
  EXPECT_TRUE(isStart());
  // The fake clock has not moved, so the run time is exactly 0. That is a value and differs from
  // the empty optional that means the proxy is off.
  EXPECT_EQ(runTime(), std::optional<qint64>(0));
  EXPECT_TRUE(container().read(runningVpnOptionsProvider));
  EXPECT_TRUE(listening());
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // The ticker read the traffic once at once.
  EXPECT_TRUE(pumpUntil([&] { return !container().read(trafficsProvider).isEmpty(); }));

  // Switching off has to undo each part that switching on set: the shown state, the run time, the
  // VPN options, the traffic list and the listener.
  EXPECT_TRUE(run(action().setRunning(false)));
  EXPECT_FALSE(isStart());
  EXPECT_FALSE(runTime());
  EXPECT_FALSE(container().read(runningVpnOptionsProvider));
  EXPECT_TRUE(container().read(trafficsProvider).isEmpty());
  EXPECT_FALSE(listening());

  // A later start (the app initialised) only starts listening.
  EXPECT_TRUE(run(action().setRunning(true)));
  EXPECT_TRUE(listening());
}

TEST_F(CoreRunning, FastTogglingEndsInTheStateOfTheLastRequest) {
  startCore();
  EXPECT_TRUE(run(action().setRunning(true, true)));
  // The first pass starts with the proxy on and asks off, on, off; the second starts with it off
  // and asks off, on, on. So each final state is reached from the opposite one.
  for (const bool last : {false, true}) {
    testing::Outcome<bool> off, on, final;
    auto a = testing::watch(action().setRunning(false), &off);
    auto b = testing::watch(action().setRunning(true), &on);
    auto c = testing::watch(action().setRunning(last), &final);
    // The first two requests only have to finish. Their results are not checked, since a later
    // request may overtake them; the last one must succeed.
    EXPECT_TRUE(pumpUntil([&] { return off.done && on.done && final.done; }, 30000));
    EXPECT_FALSE(final.error);
    EXPECT_EQ(isStart(), last);
    EXPECT_EQ(listening(), last);
  }
}

TEST_F(CoreRunning, ACrashedCoreShowsOffAndTheNextRestartSwitchesOnAgain) {
  startCore();
  EXPECT_TRUE(run(action().setRunning(true, true)));
  ASSERT_TRUE(listening());
  // SIGKILL cannot be caught, so the core gets no chance to close down in an orderly way.
  ASSERT_EQ(::kill(pid_t(livePid()), SIGKILL), 0);
  // The exit has to be noticed and reported first, as onCoreLost() stands for the reaction to that
  // event.
  ASSERT_TRUE(pumpUntil([&] { return !crashes.crashes.isEmpty(); }, 30000));
  action().onCoreLost();  // what the core manager does on the crash event
  EXPECT_FALSE(isStart());
  EXPECT_FALSE(runTime());
  EXPECT_FALSE(container().read(runningVpnOptionsProvider));
  // The wish to run is kept apart from the shown state: isStart() is already false while this is
  // true, and the restart below uses the wish up.
  EXPECT_TRUE(action().resumesOnRestart());

  EXPECT_TRUE(run(core().restartCore()));
  EXPECT_EQ(status(), CoreStatus::connected);
  EXPECT_TRUE(isStart());
  EXPECT_TRUE(listening());
  EXPECT_FALSE(action().resumesOnRestart());
}

TEST_F(CoreRunning, AnExcludedWifiNetworkHoldsListeningUntilItIsLeft) {
  startCore();
  // Both the excluded list and the current network are set before switching on, so the very first
  // start already has to hold back.
  container().notifier(excludeSSIDsProvider).setValue({QStringLiteral("home")});
  container().notifier(currentSSIDProvider).setValue(QStringLiteral("home"));
  EXPECT_TRUE(run(action().setRunning(true, true)));
  EXPECT_TRUE(isStart());  // shown on, with its run time
  EXPECT_EQ(runTime(), std::optional<qint64>(0));
  EXPECT_FALSE(listening());

  container().notifier(currentSSIDProvider).setValue(QStringLiteral("cafe"));
  action().syncSuspend();
  // The fake clock moves only when told to, so the delay before a network change takes effect has
  // to be stepped over by hand.
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_TRUE(pumpUntil([&] { return listening(); }));
  // Back on the excluded network: listening stops, the proxy still shows on.
  container().notifier(currentSSIDProvider).setValue(QStringLiteral("home"));
  action().syncSuspend();
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_TRUE(pumpUntil([&] { return !listening(); }));
  EXPECT_TRUE(isStart());
}

TEST_F(CoreRunning, TheRunTimeTicksBySecondsAndPausesWhileTheWindowIsHidden) {
  startCore();
  EXPECT_TRUE(run(action().setRunning(true, true)));
  EXPECT_EQ(runTime(), std::optional<qint64>(0));
  for (const qint64 expected : {1000, 2000, 3000}) {
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(pumpUntil([&] { return runTime() == expected; })) << expected;
  }
  container().notifier(appVisibleProvider).shown(false);
  clock.advance(std::chrono::seconds(60));
  // The condition is never true, so this just lets events run for a moment and its result is
  // ignored. A tick that should not have come would show in the next check.
  pumpUntil([] { return false; }, 50);
  EXPECT_EQ(runTime(), std::optional<qint64>(3000));
  // Shown again: refreshed at once to the whole elapsed time, then a tick a second.
  container().notifier(appVisibleProvider).shown(true);
  // 3 s before hiding plus 60 s hidden give 63000 ms: the value comes from the elapsed time, not
  // from counting ticks.
  EXPECT_TRUE(pumpUntil([&] { return runTime() == 63000; }));
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(pumpUntil([&] { return runTime() == 64000; }));
}

TEST_F(CoreRunning, TheStartUpRestoreAppliesWithoutSwitchingOnUnlessAutoRunIsSet) {
  startCore();
  // The restore applies the profile, so the core has its group, yet leaves the proxy off.
  run(action().initStatus());
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  EXPECT_FALSE(isStart());
  EXPECT_FALSE(listening());
}

TEST_F(CoreRunning, TheStartUpRestoreSwitchesOnWithAutoRun) {
  startCore();
  container().notifier(appSettingProvider).update([](AppSettingProps s) {
    s.autoRun = true;
    return s;
  });
  // Puts the app back into its start-up state, in which it does not count as initialised yet.
  container().notifier(initProvider).setValue(false);
  run(action().initStatus());
  EXPECT_TRUE(isStart());
  EXPECT_TRUE(listening());
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
}

TEST_F(CoreRunning, TheToggleRestartsADisconnectedCoreAndSwitchesOnAfterIt) {
  startCore();
  // Only the shown status changes; the process itself lives on, so its pid can still be read and
  // compared after the restart.
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  const qint64 before = livePid();
  container().read(commonActionProvider)->toggleRunning();
  // toggleRunning() gives nothing to wait for. Right after it the switch-on is either remembered
  // for the restart or already done, and both are fine.
  EXPECT_TRUE(action().resumesOnRestart() || isStart());
  EXPECT_TRUE(pumpUntil([&] { return isStart() && listening(); }, 60000));
  EXPECT_EQ(status(), CoreStatus::connected);
  EXPECT_NE(livePid(), before);
  // Pressed again while on: it stops.
  container().read(commonActionProvider)->toggleRunning();
  EXPECT_TRUE(pumpUntil([&] { return !isStart(); }));
  EXPECT_TRUE(pumpUntil([&] { return !listening(); }));
}

TEST_F(CoreRunning, TheToggleWhileTheCoreComesUpSwitchesOnOnceItIsInitialised) {
  // Pressed before "core.init" has been answered: the configuration must not reach the core
  // before it, or the core refuses it and the proxy switches itself off again.
  testing::Outcome<void> started;
  auto starting = testing::watch(core().startCore(), &started);
  // The start has run up to its first wait and no further, which is the window the toggle has to
  // hit.
  ASSERT_EQ(status(), CoreStatus::connecting);
  container().read(commonActionProvider)->toggleRunning();
  EXPECT_TRUE(pumpUntil([&] { return started.done; }, 60000));
  // A finished start does not yet mean a proxy that is on, so this is waited for separately.
  EXPECT_TRUE(pumpUntil([&] { return isStart() && listening(); }, 60000)) << feedback->banners.join(u'\n').toStdString();
  EXPECT_EQ(status(), CoreStatus::connected);
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'\n').toStdString();
  EXPECT_FALSE(action().resumesOnRestart());
}

TEST_F(CoreRunning, TheTrafficSampleStoresTheRateAndTotalsAndDropsAnOverlappingTick) {
  startCore();
  CommonAction& common = *container().read(commonActionProvider);
  testing::Outcome<void> first, second;
  auto a = testing::watch(common.updateTraffic(), &first);
  // The mark is set before the first call waits for the core; that is how the second call can tell
  // that it overlaps.
  EXPECT_TRUE(common.isSamplingTraffic());
  auto b = testing::watch(common.updateTraffic(), &second);
  EXPECT_TRUE(second.done);  // returned at once
  EXPECT_TRUE(pumpUntil([&] { return first.done; }));
  EXPECT_FALSE(common.isSamplingTraffic());
  // Two calls leave one sample: the overlapping one was dropped, not queued.
  EXPECT_EQ(container().read(trafficsProvider).size(), 1);
}

}  // namespace
}  // namespace ov
