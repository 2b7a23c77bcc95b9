#include "app/providers/probes/routed_probe.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "log_capture.h"

namespace ov {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using ::ov::testing::LogCapture;

// Answers "route.watch" with `snapshot` and "route.check" with `held` (or fails it while
// `checkFails` is set); records the routes of every check.
class FakeProbeCore final : public CoreHandlerInterface {
 public:
  RouteSnapshot snapshot{7, 1, true};
  std::optional<QList<bool>> held;  // none: every route sent holds
  std::optional<qint64> checkVersion;
  bool checkFails = false;
  QList<QList<QList<RouteHit>>> checks;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    if (method == CoreMethod::routeCheck) {
      const auto params = fromJson<CheckRoutesParams>(arguments);
      checks.append(params.routes);
      if (checkFails) throw CoreMethodException(QStringLiteral("core_unavailable"), coreMethodWireName(method));
      RouteCheck check{snapshot.coreEpoch, checkVersion.value_or(snapshot.routeVersion), {}};
      check.held = held.value_or(QList<bool>(params.routes.size(), true));
      co_return std::any(toJson(check));
    }
    co_return std::any(toJson(snapshot));
  }
};

// A probe whose answers the test scripts: each takes `latency` of clock time; the value of a key
// is `values[key]` (0 is an unusable result), with one hit through `exits[key]`.
class ScriptedProbe final : public RoutedProbe<QString, int> {
 public:
  struct Call {
    QString key;
    qint64 atMs;
    RouteState route;
  };
  State build(Ref& ref) override { return buildProbe(ref); }
  // The answer is made from the script as it stands when the probe starts.
  QCoro::Task<Answers> probe(QString key, RouteState route) override {
    calls.append({key, appClock().monotonicMicros() / 1000, route});
    const bool fails = throws;
    Answers answers;
    Answer answer{std::nullopt, route.coreEpoch + epochShift, route.routeVersion + versionShift,
                  {RouteHit{key, QString(), exits.value(key, QStringLiteral("DIRECT"))}}, timedOut.contains(key)};
    if (values.contains(key)) answer.value = values.value(key);
    answers.insert(key, answer);
    for (const auto& [other, value] : alsoAnswers.value(key))
      answers.insert(other, Answer{value, route.coreEpoch, route.routeVersion, {}, false});
    co_await delay(latency);
    if (fails) throw CoreMethodException(QStringLiteral("core_unavailable"), QStringLiteral("probe.test"));
    co_return answers;
  }

  bool rechecks = true;
  milliseconds latency{100};
  bool throws = false;
  qint64 epochShift = 0;
  qint64 versionShift = 0;
  OrderedMap<QString, int> values;
  OrderedMap<QString, QString> exits;
  OrderedSet<QString> timedOut;
  OrderedMap<QString, OrderedMap<QString, int>> alsoAnswers;  // key to other keys it settles
  QList<Call> calls;

 protected:
  bool usable(const int& value) const override { return value > 0; }
  bool rechecksFailures() const override { return rechecks; }
};
const NotifierProvider<ScriptedProbe> scriptedProbeProvider("scriptedProbeProvider", Lifetime::keepAlive);

class RoutedProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keep = container.listen(scriptedProbeProvider, [](const auto&, const auto&) {});
    container.notifier(initProvider).setValue(true);
    container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
    probe().values.insert(QStringLiteral("a"), 1);
    probe().values.insert(QStringLiteral("b"), 2);
    clock.flush();
  }
  ScriptedProbe& probe() { return container.notifier(scriptedProbeProvider); }
  RouteTracker& tracker() { return container.notifier(routeTrackerProvider); }
  ProbeEntry<int> entry(const QString& key) { return container.read(scriptedProbeProvider).entryOf(key); }
  ProbePhase phase(const QString& key) { return entry(key).phase; }
  qint64 nowMs() const { return clock.monotonicMicros() / 1000; }
  void advance(milliseconds by) { clock.advance(by); }
  QList<qint64> callTimes(const QString& key) {
    QList<qint64> out;
    for (const auto& c : probe().calls)
      if (c.key == key) out.append(c.atMs);
    return out;
  }
  // The key watched and answered with a timed-out failure, which shows at once.
  void showTimedOut(const QString& key) {
    probe().values.remove(key);
    probe().timedOut.insert(key);
    probe().watch(key);
    clock.flush();
    advance(milliseconds(100));
    ASSERT_EQ(phase(key), ProbePhase::failed) << "a timed-out answer shows at once";
  }
  void setVisible(bool visible) { container.notifier(screensSeenProvider).setValue(visible); }
  // The core's routing moved on: a new route version told as the core's event would.
  void routeVersion(qint64 version) {
    core->snapshot.routeVersion = version;
    tracker().applySnapshot(core->snapshot);
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<FakeProbeCore> core = std::make_shared<FakeProbeCore>();
  ProviderContainer container{{coreHandlerProvider.overrideWithValue(core)}};
  ProviderSubscription keep;
  const QString a = QStringLiteral("a");
  const QString b = QStringLiteral("b");
};

TEST_F(RoutedProbeTest, WatchersShareOneProbeAndTheLastUnwatchDropsWhatIsPending) {
  probe().watch(a);
  probe().watch(a);
  EXPECT_EQ(phase(a), ProbePhase::empty) << "marks launch on a later turn of the loop";
  clock.flush();
  EXPECT_EQ(phase(a), ProbePhase::probing);
  advance(milliseconds(100));
  ASSERT_EQ(phase(a), ProbePhase::fresh);
  EXPECT_EQ(entry(a).value, 1);
  EXPECT_EQ(entry(a).stamp->routeVersion, 1);
  EXPECT_EQ(entry(a).stamp->coreEpoch, 7);
  EXPECT_EQ(probe().calls.size(), 1);
  probe().unwatch(a);
  EXPECT_TRUE(container.read(routeTrackerProvider).live) << "one watcher is left";
  probe().unwatch(a);
  clock.flush();
  EXPECT_EQ(phase(a), ProbePhase::fresh) << "a fresh result stays after the last unwatch";
  EXPECT_FALSE(container.read(routeTrackerProvider).live) << "the route watch is released";

  // Watched while hidden: the mark waits; unwatched before it launched, the entry goes.
  setVisible(false);
  probe().watch(b);
  clock.flush();
  EXPECT_EQ(probe().calls.size(), 1);
  probe().unwatch(b);
  clock.flush();
  EXPECT_FALSE(container.read(scriptedProbeProvider).entries.contains(b));
}

TEST_F(RoutedProbeTest, MarksWaitForTheWindowAndTheRouteWatch) {
  setVisible(false);
  probe().watch(a);
  clock.flush();
  EXPECT_TRUE(probe().calls.isEmpty());
  setVisible(true);  // the tracker subscribes, the route turns live and the mark launches
  clock.flush();
  ASSERT_EQ(probe().calls.size(), 1);
  EXPECT_TRUE(probe().calls[0].route.live);
  // A refresh while the probe runs is ignored.
  probe().refresh({a});
  advance(milliseconds(100));
  EXPECT_EQ(probe().calls.size(), 1);
  EXPECT_EQ(phase(a), ProbePhase::fresh);
  // A refresh keeps the shown value while it probes, and passes the cool-down.
  probe().values.insert(a, 5);
  probe().refresh({a});
  clock.flush();
  EXPECT_EQ(phase(a), ProbePhase::probing);
  EXPECT_EQ(entry(a).value, 1);
  advance(milliseconds(100));
  EXPECT_EQ(entry(a).value, 5);
  EXPECT_EQ(probe().calls.size(), 2);
}

// A failure that did not time out is confirmed after a second before it shows; repeats on the
// same route raise the step, and failures are rechecked after 60, 120 and then 300 s while the
// window is visible (only where the instance rechecks at all).
TEST_F(RoutedProbeTest, FailuresAreConfirmedThenShownAndRechecked) {
  struct Case {
    bool rechecks;
    QList<qint64> callsMs;  // probe start times within the first 700 s
  };
  const Case cases[] = {
      {true, {0, 1100, 61200, 181300, 481400}},
      {false, {0, 1100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rechecks);
    probe().rechecks = c.rechecks;
    probe().values.remove(a);
    probe().calls.clear();
    const qint64 start = nowMs();
    probe().watch(a);
    clock.flush();
    advance(milliseconds(100));
    EXPECT_EQ(phase(a), ProbePhase::probing) << "the first failure is not shown";
    advance(milliseconds(1100));
    EXPECT_EQ(phase(a), ProbePhase::failed) << "the confirmed failure is";
    advance(seconds(700) - milliseconds(1200));
    QList<qint64> times;
    for (qint64 t : callTimes(a)) times.append(t - start);
    EXPECT_EQ(times, c.callsMs);
    EXPECT_EQ(phase(a), ProbePhase::failed);
    probe().unwatch(a);
    clock.flush();
  }
}

TEST_F(RoutedProbeTest, HidingTheWindowHoldsRechecksUntilItShowsAgain) {
  ASSERT_NO_FATAL_FAILURE(showTimedOut(a));
  setVisible(false);
  advance(seconds(600));
  EXPECT_EQ(probe().calls.size(), 1);
  setVisible(true);
  clock.flush();
  advance(seconds(60));
  EXPECT_EQ(probe().calls.size(), 2) << "re-armed with the step reached";
}

TEST_F(RoutedProbeTest, ACoolDownHoldsRepeatedProbesUnlessAProxyWasPicked) {
  ASSERT_NO_FATAL_FAILURE(showTimedOut(a));
  // A resume probes a failed entry again, but not within 5 s of its last launch.
  tracker().markResumed();
  clock.flush();
  EXPECT_EQ(probe().calls.size(), 1);
  advance(milliseconds(4900));
  ASSERT_EQ(probe().calls.size(), 2);
  EXPECT_EQ(probe().calls[1].atMs, 5000);
  advance(milliseconds(100));
  // A pick probes it at once, keeping the shown value.
  tracker().markPicked();
  clock.flush();
  EXPECT_EQ(probe().calls.size(), 3);
}

TEST_F(RoutedProbeTest, APickSupersedesARunningProbe) {
  ASSERT_NO_FATAL_FAILURE(showTimedOut(a));
  probe().refresh({a});
  clock.flush();
  advance(milliseconds(50));  // running; its answer will be a timed-out failure
  probe().timedOut.remove(a);
  probe().values.insert(a, 3);
  tracker().markPicked();
  clock.flush();
  ASSERT_EQ(probe().calls.size(), 3) << "the new probe starts at once";
  advance(milliseconds(50));  // the superseded answer arrives and is dropped
  EXPECT_EQ(phase(a), ProbePhase::probing);
  advance(milliseconds(50));
  EXPECT_EQ(phase(a), ProbePhase::fresh);
  EXPECT_EQ(entry(a).value, 3);
}

// After a new route version one route check covers every result; held results take the new
// version, the others are probed again.
TEST_F(RoutedProbeTest, ANewRouteVersionIsVerifiedWithOneRouteCheck) {
  struct Case {
    const char* name;
    std::optional<QList<bool>> held;
    bool checkFails;
    QList<ProbePhase> after;  // of a and b right after the check
    int reprobed;
  };
  const Case cases[] = {
      {"both held", QList<bool>{true, true}, false, {ProbePhase::fresh, ProbePhase::fresh}, 0},
      {"b moved", QList<bool>{true, false}, false, {ProbePhase::fresh, ProbePhase::probing}, 1},
      {"short flag list", QList<bool>{true}, false, {ProbePhase::fresh, ProbePhase::probing}, 1},
      {"check failed", std::nullopt, true, {ProbePhase::probing, ProbePhase::probing}, 2},
  };
  qint64 version = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe().watch(a);
    probe().watch(b);
    clock.flush();
    advance(milliseconds(100));
    ASSERT_EQ(phase(a), ProbePhase::fresh);
    ASSERT_EQ(phase(b), ProbePhase::fresh);
    probe().calls.clear();
    core->checks.clear();
    core->held = c.held;
    core->checkFails = c.checkFails;
    LogCapture log;
    routeVersion(++version);
    clock.flush();
    ASSERT_EQ(core->checks.size(), 1);
    EXPECT_EQ(core->checks[0].size(), 2) << "one route per result";
    EXPECT_EQ(phase(a), c.after[0]);
    EXPECT_EQ(phase(b), c.after[1]);
    if (c.after[0] == ProbePhase::fresh) {
      EXPECT_EQ(entry(a).stamp->routeVersion, version);
    }
    EXPECT_EQ(log.contains(QStringLiteral("route check failed: ")), c.checkFails);
    advance(seconds(5));  // past a cool-down the probes again may wait for
    EXPECT_EQ(probe().calls.size(), c.reprobed);
    EXPECT_EQ(phase(a), ProbePhase::fresh);
    EXPECT_EQ(phase(b), ProbePhase::fresh);
    probe().unwatch(a);
    probe().unwatch(b);
    advance(seconds(6));  // past the cool-downs
  }
}

// A new core epoch (the core restarted) or host epoch invalidates results: watched keys probe
// again after the 300 ms settle, unwatched ones are removed.
TEST_F(RoutedProbeTest, ANewCoreEpochInvalidatesResults) {
  probe().watch(a);
  probe().watch(b);
  clock.flush();
  advance(milliseconds(100));
  probe().unwatch(b);
  clock.flush();
  ASSERT_EQ(phase(b), ProbePhase::fresh);
  probe().calls.clear();
  core->snapshot = RouteSnapshot{8, 1, true};
  tracker().applySnapshot(core->snapshot);
  EXPECT_EQ(phase(a), ProbePhase::probing);
  EXPECT_FALSE(entry(a).value);
  EXPECT_FALSE(container.read(scriptedProbeProvider).entries.contains(b));
  advance(milliseconds(299));
  EXPECT_TRUE(probe().calls.isEmpty());
  advance(milliseconds(1));
  ASSERT_EQ(probe().calls.size(), 1);
  advance(milliseconds(100));
  EXPECT_EQ(phase(a), ProbePhase::fresh);
  EXPECT_EQ(entry(a).stamp->coreEpoch, 8);
  tracker().bumpHostEpoch();
  EXPECT_EQ(phase(a), ProbePhase::probing);
}

// Answers that disagree with the route: once, the key is probed again after the settle;
// twice in the same route state, the failure shows, so a route that never settles ends it.
TEST_F(RoutedProbeTest, AnAnswerThatDisagreesWithTheRouteTwiceShowsAFailure) {
  probe().epochShift = 1;  // the core answers from an epoch the tracker has not seen
  probe().watch(a);
  clock.flush();
  advance(milliseconds(100));
  EXPECT_EQ(phase(a), ProbePhase::probing);
  advance(milliseconds(400));
  ASSERT_EQ(probe().calls.size(), 2);
  EXPECT_EQ(phase(a), ProbePhase::failed);
}

// An answer from an older route version waits for a route check before it shows.
TEST_F(RoutedProbeTest, AnAnswerFromAnOlderRouteVersionWaitsForARouteCheck) {
  routeVersion(3);
  probe().versionShift = -1;
  probe().watch(a);
  clock.flush();
  advance(milliseconds(100));
  ASSERT_EQ(core->checks.size(), 1);
  EXPECT_EQ(phase(a), ProbePhase::fresh);
  EXPECT_EQ(entry(a).stamp->routeVersion, 3) << "held on the newer version";
}

TEST_F(RoutedProbeTest, OneProbeCanSettleOtherKeys) {
  probe().alsoAnswers.insert(a, {{b, 9}, {QStringLiteral("c"), 0}});
  probe().watch(a);
  clock.flush();
  advance(milliseconds(100));
  EXPECT_EQ(entry(b).phase, ProbePhase::fresh) << "shown for b without a probe of its own";
  EXPECT_EQ(entry(b).value, 9);
  EXPECT_FALSE(container.read(scriptedProbeProvider).entries.contains(QStringLiteral("c"))) << "unusable: not shown";
  probe().watch(b);
  clock.flush();
  EXPECT_EQ(probe().calls.size(), 1) << "a fresh key is not probed on watch";
}

// An unusable answer shows as a failure that keeps its value: a view tells a timed-out check
// from one that could not run.
TEST_F(RoutedProbeTest, AnUnusableAnswerFailsAndKeepsItsValue) {
  probe().values.insert(a, 0);
  probe().timedOut.insert(a);
  probe().watch(a);
  clock.flush();
  advance(milliseconds(100));
  EXPECT_EQ(phase(a), ProbePhase::failed);
  EXPECT_EQ(entry(a).value, 0);
}

TEST_F(RoutedProbeTest, AProbeThatFailsIsLoggedAndConfirmed) {
  LogCapture log;
  probe().throws = true;
  probe().watch(a);
  clock.flush();
  advance(milliseconds(100));
  EXPECT_TRUE(log.contains(QStringLiteral("probe failed: ")));
  EXPECT_EQ(phase(a), ProbePhase::probing);
  advance(milliseconds(1100));
  EXPECT_EQ(phase(a), ProbePhase::failed);
  EXPECT_FALSE(entry(a).value);
  // The core going away drops the route sync: nothing launches until it is back.
  container.notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  probe().throws = false;
  probe().refresh({a});
  advance(seconds(2));
  EXPECT_EQ(probe().calls.size(), 2);
  container.notifier(coreStatusProvider).setValue(CoreStatus::connected);
  clock.flush();
  advance(milliseconds(400));
  EXPECT_EQ(phase(a), ProbePhase::fresh);
}

TEST(RoutedProbeExits, LaterHitsMustLeaveWhereEarlierHitsOfTheirHostLeft) {
  const QList<RouteHit> earlier{{"x", "", "p1"}, {"y", "", "p2"}, {"x", "", "p3"}};
  struct Case {
    QList<RouteHit> later;
    bool same;
  };
  const Case cases[] = {
      {{}, true},
      {{{"x", "", "p3"}}, true},  // the last hit of a host counts
      {{{"x", "", "p1"}}, false},
      {{{"z", "", "p9"}, {"y", "", "p2"}}, true},
      {{{"y", "", "p1"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameExits(earlier, c.later), c.same);
}

}  // namespace
}  // namespace ov
