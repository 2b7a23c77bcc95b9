// The setup action's inputs and triggers against the real HarbexCore on the fake clock: the
// debounced apply, the full setup, the TUN authorisation, the live configuration update and
// the global mode.

#include "app/core/core_rpc_client.h"
#include "app/providers/actions/setup.h"
#include "app/providers/delay.h"
#include "tests/app/providers/assembly/assembly_fixture.h"

namespace ov {
namespace {

// Feeds the setup action its inputs and triggers and counts what comes out: reads of the setup
// state, group refreshes, authorisation requests and core restarts. The core and its listeners are
// real, but a restart is only counted, and delays run on a fake clock that advance() moves. A rise
// in setupReads without one in groupRefreshes means that an apply ran and found nothing new to
// send. Most checks compare these counters before and after a step.
class SetupInputs : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    clockScope = std::make_unique<ScopedAppClock>(clock);
    placeGeodataFiles();
    startAndInitCore();
    // Stands in for the restart and reports success, so tests see that one was asked for while the
    // running core stays untouched.
    ports->restartCore = [this]() -> QCoro::Task<bool> {
      ++restarts;
      co_return true;
    };
    // The original function is copied out first and captured by value; the replacement would
    // otherwise call itself without end.
    const auto read = ports->setupState;
    ports->setupState = [this, read](std::optional<qint64> id) {
      ++setupReads;
      return read(id);
    };
    keep.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(authorizedTunEnableProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(logsProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(delayDataSourceProvider, [](const auto&, const auto&) {}));
  }
  void TearDown() override {
    AssemblyFixture::TearDown();
    clockScope.reset();
  }
  // Moves the fake clock and lets what it started finish against the core.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    // The condition is never true, so this always pumps for its full time. That gives an apply
    // which should not happen the chance to show up.
    pumpUntil([] { return false; }, 300);
  }
  // Waits for at least this many reads, so a test that needs an exact number checks it again
  // afterwards.
  void waitForSetups(int reads) { EXPECT_TRUE(pumpUntil([&] { return setupReads >= reads; }, 60000)); }

  std::unique_ptr<ScopedAppClock> clockScope;
  int restarts = 0;
  int setupReads = 0;
};

TEST_F(SetupInputs, ABurstOfDebouncedAppliesRunsOnceAfterTheQuietTimeAndKeepsAForce) {
  EXPECT_TRUE(run(action().applyProfile()));
  ASSERT_EQ(groupRefreshes, 1);
  // The last setup took no time on the fake clock: the delay is its lower bound.
  EXPECT_EQ(action().debounceDelay(), std::chrono::seconds(2));

  const int before = setupReads;
  // The three calls cover 4500 ms, well over the 2 s delay, but no gap between them exceeds 1500
  // ms, so nothing may run yet.
  for (int i = 0; i < 3; ++i) {
    action().applyProfileDebounce();
    advance(std::chrono::milliseconds(1500));  // each call restarts the quiet time
  }
  EXPECT_EQ(setupReads, before);
  // 1500 ms have passed since the last call; 600 more make 2100 and cross the 2 s limit.
  advance(std::chrono::milliseconds(600));
  waitForSetups(before + 1);
  EXPECT_EQ(setupReads, before + 1);
  // Nothing changed, so the core was not called again.
  EXPECT_EQ(groupRefreshes, 1);

  // A force asked for anywhere in the burst survives the later plain calls.
  action().applyProfileDebounce(true);
  action().applyProfileDebounce(false);
  advance(std::chrono::seconds(2));
  // The configuration is still the same, so only a surviving force can bring the count to 2.
  EXPECT_TRUE(pumpUntil([&] { return groupRefreshes == 2; }, 60000));
  EXPECT_EQ(setupReads, before + 2);

  // Switching the proxy off drops a waiting apply, and its force.
  action().applyProfileDebounce(true);
  action().cancelDebouncedApply();
  // More than twice the delay, so an apply that was still waiting would have run by now.
  advance(std::chrono::seconds(5));
  EXPECT_EQ(setupReads, before + 2);
  EXPECT_EQ(groupRefreshes, 2);
}

TEST_F(SetupInputs, AFullSetupEmptiesTheRuntimeListsAndApplies) {
  container().notifier(initProvider).setValue(false);
  EXPECT_TRUE(run(action().fullSetup()));
  EXPECT_EQ(setupReads, 0) << "before the app is initialised nothing is applied";

  container().notifier(initProvider).setValue(true);
  EXPECT_TRUE(run(action().applyProfile()));
  ASSERT_EQ(groupRefreshes, 1);
  // The log line and the delay are put in first, so that the empty lists below prove they were
  // cleared.
  container().notifier(logsProvider).add(Log{LogLevel::info, QStringLiteral("old line"), {}});
  Delay delay;
  delay.url = QStringLiteral("https://probe.test");
  delay.name = QStringLiteral("hk");
  delay.value = 120;
  container().notifier(delayDataSourceProvider).setDelays({delay});
  int cancelled = 0;
  ports->cancelDelayTests = [&] { ++cancelled; };

  EXPECT_TRUE(run(action().fullSetup()));
  EXPECT_EQ(groupRefreshes, 2) << "forced: the same configuration is sent again";
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(container().read(logsProvider).isEmpty());
  EXPECT_TRUE(container().read(delayDataSourceProvider).isEmpty());
}

TEST_F(SetupInputs, TunAuthorisationFollowsTheHelpersAnswer) {
  struct Case {
    const char* name;
    bool enable;
    bool safeMode;
    TunAuthorizationState before;
    AuthorizeCode answer;
    bool expectedResult;  // false: the core must restart through the helper
    TunAuthorizationState expectedState;
    int expectedAsks;
    bool tunStaysOn;
  };
  using S = TunAuthorizationState;
  // The rows share one fixture and run in order. The safe mode row has to stay last because it
  // replaces the container for good.
  const QList<Case> cases = {
      {"TUN off asks nothing", false, false, S::none, AuthorizeCode::success, true, S::none, 0, false},
      {"already answered asks nothing", true, false, S::authorized, AuthorizeCode::error, true, S::authorized, 0,
       true},
      {"nothing to install", true, false, S::none, AuthorizeCode::none, true, S::authorized, 1, true},
      {"helper installed now", true, false, S::none, AuthorizeCode::success, false, S::authorized, 1, true},
      {"refused: TUN is turned off", true, false, S::none, AuthorizeCode::error, true, S::none, 1, false},
      {"safe mode asks nothing", true, true, S::none, AuthorizeCode::success, true, S::none, 0, true},  // last
  };
  for (const Case& c : cases) {
    if (c.safeMode) {
      // Safe mode is a start-up fact: a container of its own.
      for (ProviderSubscription& s : keep) s.close();
      // These subscriptions belong to the container about to be replaced, so they are closed and
      // dropped before it goes.
      keep.clear();
      globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
          setupPortsProvider.overrideWithValue(ports), safeModeProvider.overrideWithValue(true)}));
      keep.push_back(container().listen(authorizedTunEnableProvider, [](const auto&, const auto&) {}));
      keep.push_back(container().listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    }
    container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      p.tun.enable = c.enable;
      return p;
    });
    container().notifier(authorizedTunEnableProvider).setValue(c.before);
    // Counter, answer and banners are reset for each row, so the expected numbers are per row and
    // not running totals.
    authorizations = 0;
    authorizeAnswer = c.answer;
    feedback->banners.clear();
    EXPECT_EQ(run(action().requestAdmin(c.enable)), c.expectedResult) << c.name;
    EXPECT_EQ(container().read(authorizedTunEnableProvider), c.expectedState) << c.name;
    EXPECT_EQ(authorizations, c.expectedAsks) << c.name;
    // Picks out the refused row alone: the already answered row also carries the error answer, but
    // it asks 0 times and so never meets it.
    if (c.answer == AuthorizeCode::error && c.expectedAsks == 1) {
      EXPECT_FALSE(container().read(patchClashConfigProvider).tun.enable) << c.name;
      EXPECT_EQ(feedback->banners.size(), 1) << c.name;
    }
  }
}

TEST_F(SetupInputs, AProfilesWholeTextComesFromTheCoreAndLeavesNoAnswerFileBehind) {
  const QString spillFolder = QDir::cleanPath(QFileInfo(coreSpillFolder()).absoluteFilePath());
  // The second round shows that a build also works after an earlier one has been read and cleared
  // away.
  for (int i = 0; i < 2; ++i) {
    const QString text = run(action().getProfileWithId(profile.id));
    EXPECT_TRUE(text.contains(u"MATCH,Auto"_qs)) << text.toStdString();
    EXPECT_TRUE(QDir(spillFolder).isEmpty(QDir::Files)) << "each build's answer file is removed once read";
  }
}

TEST_F(SetupInputs, ChangingToGlobalModeOpensTheGlobalGroup) {
  // The group starts as something other than GLOBAL, so the change below can only come from
  // switching the mode.
  profile.currentGroupName = QStringLiteral("Auto");
  action().changeMode(Mode::rule);
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::rule);
  EXPECT_EQ(profile.currentGroupName, std::optional<QString>(QStringLiteral("Auto")));
  action().changeMode(Mode::global);
  EXPECT_EQ(container().read(patchClashConfigProvider).mode, Mode::global);
  EXPECT_EQ(profile.currentGroupName, std::optional<QString>(QStringLiteral("GLOBAL")));
  action().changeMode(Mode::direct);
  EXPECT_EQ(profile.currentGroupName, std::optional<QString>(QStringLiteral("GLOBAL"))) << "left as it was";
}

TEST_F(SetupInputs, ALiveUpdateMovesTheListenerAndATunGrantRestartsTheCoreInstead) {
  const quint16 first = freePort();
  container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
    p.mixedPort = first;
    return p;
  });
  // The live update needs a listener that is already open, so the proxy is on before the port
  // changes.
  ASSERT_TRUE(run(action().setRunning(true, true)));
  ASSERT_TRUE(listensOn(first));

  const quint16 second = freePort();
  container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
    p.mixedPort = second;
    return p;
  });
  // The new port reaches the core through this call, without a restart: the counter checked below
  // stays at 0.
  run(action().updateConfig());
  EXPECT_TRUE(pumpUntil([&] { return listensOn(second); }, 20000));
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'\n').toStdString();
  EXPECT_EQ(restarts, 0);

  // Turning TUN on when the helper gets installed by the request: the core restarts through
  // it and no live update is sent.
  authorizeAnswer = AuthorizeCode::success;
  container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
    p.tun.enable = true;
    // The port is moved back along with TUN. A live update would have reopened the first port, so
    // the second one still listening proves that none was sent.
    p.mixedPort = first;
    return p;
  });
  run(action().updateConfig());
  EXPECT_EQ(restarts, 1);
  // One request in total: the earlier update had TUN off and asked nothing.
  EXPECT_EQ(authorizations, 1);
  EXPECT_TRUE(listensOn(second)) << "the old listener stays until the restart";
  // The listener is a real one in the running core, so it is closed before tear-down.
  ASSERT_TRUE(run(action().setRunning(false)));
}

}  // namespace
}  // namespace ov
