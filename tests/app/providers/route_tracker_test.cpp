/*
 * Checks when the route tracker asks the core to watch, how it spaces its retries and what it
 * keeps when the core goes away. The tests change visibility, core status and similar inputs
 * through providers, flush the fake clock so that queued work runs, and then compare the tracker's
 * state with the calls the fake core recorded. Each test calls ready() to bring the core up before
 * it acts on the tracker.
 */
#include "app/providers/route_tracker.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "log_capture.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// Answers "route.watch" with the next snapshot, or fails while `failing` is set; records every
// call's "watch" flag and the clock time it came at.
class FakeRouteCore final : public CoreHandlerInterface {
 public:
  explicit FakeRouteCore(FakeClock& clock) : _clock(clock) {}
  bool failing = false;
  // Core epoch 3 and route version 1, the values the first test expects to find in the state.
  RouteSnapshot next{3, 1, true};
  QList<bool> calls;
  QList<qint64> callTimesMs;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    // Recorded before the throw below, so failed attempts count as calls too.
    calls.append(arguments["watch"].get<bool>());
    callTimesMs.append(_clock.monotonicMicros() / 1000);
    if (failing) throw CoreMethodException(QStringLiteral("core_unavailable"), coreMethodWireName(method));
    co_return std::any(toJson(next));
  }

 private:
  FakeClock& _clock;
};

class RouteTrackerTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<FakeRouteCore> core = std::make_shared<FakeRouteCore>(clock);
  bool safeMode = false;
  // make() runs during member initialisation and uses the core, so this must stay below the fields
  // it reads.
  std::unique_ptr<ProviderContainer> container = make();

  // The container is not told when the safe mode field changes, so a test sets the field first and
  // then makes a new container.
  std::unique_ptr<ProviderContainer> make() {
    return std::make_unique<ProviderContainer>(QList<StateOverride>{
        coreHandlerProvider.overrideWithValue(core),
        safeModeProvider.overrideWith([this](Ref&) { return safeMode; })});
  }
  RouteTracker& tracker() { return container->notifier(routeTrackerProvider); }
  RouteState state() { return container->read(routeTrackerProvider); }
  // The tracker is built before the two values are set, so it is there to see them change.
  void ready() {
    tracker();
    container->notifier(initProvider).setValue(true);
    container->notifier(coreStatusProvider).setValue(CoreStatus::connected);
    clock.flush();
  }
};

TEST_F(RouteTrackerTest, AttachingWhileHiddenWaitsForTheAppToShow) {
  ready();
  EXPECT_TRUE(core->calls.isEmpty());  // nobody attached yet
  container->notifier(screensSeenProvider).setValue(false);
  tracker().attach();
  clock.flush();
  EXPECT_TRUE(core->calls.isEmpty());
  container->notifier(screensSeenProvider).setValue(true);
  clock.flush();
  EXPECT_EQ(core->calls, QList<bool>{true});
  const RouteState s = state();
  EXPECT_TRUE(s.synced && s.live && s.proxied);
  EXPECT_EQ(s.coreEpoch, 3);
  EXPECT_EQ(s.hostEpoch, 1);
}

// With the first attempt at 0, the retries fall at 1, 3, 8, 18, 48 and 78 s. The seven steps cover
// 210 s, so later retries happen too, and only the first six gaps are compared.
TEST_F(RouteTrackerTest, FailedWatchesAreRetriedWithGrowingDelays) {
  testing::LogCapture log;
  ready();
  core->failing = true;
  const qint64 start = clock.monotonicMicros() / 1000;
  tracker().attach();
  clock.flush();
  for (int i = 0; i < 7; ++i) clock.advance(milliseconds(30000));
  QList<qint64> gaps;
  for (qsizetype i = 1; i < core->callTimesMs.size(); ++i) gaps.append(core->callTimesMs[i] - core->callTimesMs[i - 1]);
  EXPECT_EQ(core->callTimesMs.first(), start);
  EXPECT_EQ(gaps.mid(0, 6), (QList<qint64>{1000, 2000, 5000, 10000, 30000, 30000}));
  EXPECT_TRUE(log.contains(QStringLiteral("watchRoute failed: ")));

  // A success resets the delay: the next failure waits one second again.
  core->failing = false;
  // The longest delay is 30 s, so this step is sure to reach the next retry, which now succeeds.
  clock.advance(milliseconds(30000));
  ASSERT_TRUE(state().live);
  core->failing = true;
  core->calls.clear();
  core->callTimesMs.clear();
  // Asks again at once and fails, which is the first call; the second comes 1 s later. Without the
  // reset it would still be 30 s away.
  tracker().subscribe();
  clock.flush();
  clock.advance(milliseconds(1000));
  EXPECT_EQ(core->calls.size(), 2);
}

TEST_F(RouteTrackerTest, DetachingTwiceReleasesOnceAndLosingTheCoreDropsTheSync) {
  ready();
  tracker().attach();
  clock.flush();
  tracker().detach();
  tracker().detach();
  clock.flush();
  // The second detach sends nothing. Releasing the watch ends live but keeps synced, because the
  // core is still connected.
  EXPECT_EQ(core->calls, (QList<bool>{true, false}));
  EXPECT_FALSE(state().live);
  EXPECT_TRUE(state().synced);

  tracker().attach();
  clock.flush();
  EXPECT_EQ(state().hostEpoch, 1);  // still synced: no new host epoch
  container->notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  // Checked without a flush: losing the core clears both flags at once.
  EXPECT_FALSE(state().synced || state().live);
  container->notifier(coreStatusProvider).setValue(CoreStatus::connected);
  clock.flush();
  EXPECT_TRUE(state().synced);
  EXPECT_EQ(state().hostEpoch, 2);  // the first snapshot after a drop
}

TEST_F(RouteTrackerTest, InSafeModeTheHostDecidesWhetherTrafficIsProxied) {
  safeMode = true;
  // The container from the fixture was made with safe mode off, so it is replaced before ready()
  // builds the tracker.
  container = make();
  ready();
  container->notifier(runTimeProvider).setValue(0);
  clock.flush();
  EXPECT_TRUE(state().proxied);
  // The core reports false here, yet the state stays proxied.
  tracker().applySnapshot(RouteSnapshot{4, 2, false});
  EXPECT_TRUE(state().proxied);
  container->notifier(excludeSSIDsProvider).setValue({QStringLiteral("Cafe")});
  // The current network is now on the excluded list, and that is what turns proxied off.
  container->notifier(currentSSIDProvider).setValue(QStringLiteral("Cafe"));
  clock.flush();
  EXPECT_FALSE(state().proxied);
  tracker().markPicked();
  tracker().markResumed();
  // One call to each leaves both counters at 1, so neither mark raises the other's.
  EXPECT_EQ(state().picks, 1);
  EXPECT_EQ(state().resumes, 1);
}

}  // namespace
}  // namespace ov
