// The connection pollers against a fake core on a fake clock: which answers reach the shared
// connection log, what the dashboard cards keep, and what a failure leaves behind.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include <deque>

#include "app/common/clock.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/features/connection/connection_poller.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/state/container.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using namespace std::chrono_literals;
using testing::kT0;

// Everything but the id and the download counter is fixed. Two calls with the same id therefore
// describe one connection on which at most the counter moved, and a test that wants another change
// edits the returned object, as the ones that set the rule do.
Json connectionJson(const QString& id, qint64 download = 0) {
  return Json{{"id", id.toStdString()},
              {"download", download},
              {"upload", 0},
              {"start", "2024-05-06T07:08:09Z"},
              {"metadata", {{"host", id.toStdString() + ".example"}, {"network", "tcp"}}},
              {"chains", {"DIRECT"}},
              {"rule", "MATCH"},
              {"rulePayload", ""}};
}

// Answers each call after its own wait on the fake clock, with the answer set when it was asked.
class FakeCore final : public CoreHandlerInterface {
 public:
  explicit FakeCore(FakeClock& clock) : _clock(clock) {}
  Json connections = Json{{"connections", Json::array()}};
  Json count = 0;
  // Taken from the front in the order of the calls, whichever method is called, so a test that
  // mixes list and count calls must queue them in that order.
  std::deque<std::chrono::milliseconds> waits;  // one per call; none: at once
  int listCalls = 0, countCalls = 0;
  std::optional<QString> failCode;  // answer every call with this core error
  // Written when a list answer was parsed; a call that fails leaves the ids of the list before it.
  QList<QString> lastFresh;          // the connections the last list's poll read whole

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    // Copied before the wait. A test may change connections while a call is pending, and the late
    // answer still carries the old list, which the test on late answers needs. Any method other
    // than connectionList is answered with count.
    const Json answer = method == CoreMethod::connectionList ? connections : count;
    (method == CoreMethod::connectionList ? listCalls : countCalls)++;
    std::chrono::milliseconds wait{0};
    if (!waits.empty()) {
      wait = waits.front();
      waits.pop_front();
    }
    // Without a wait the coroutine does not suspend here, so such a call has its result before the
    // clock moves.
    if (wait.count() > 0) co_await delay(wait, _clock);
    // Looked at after the wait, unlike the answer: a code set while a call is pending makes that
    // call fail too.
    if (failCode) throw CoreMethodException(*failCode, coreMethodWireName(method));
    if (model) {
      // The caller's own model parses the answer inside the call, so malformed data throws from
      // here and reaches the poller as a failed call.
      std::any out = model->fromJson(answer);
      // The pointer form of any_cast gives null for another type, so count answers pass through
      // without touching lastFresh.
      if (const auto* batch = std::any_cast<TrackerPollBatch>(&out)) {
        lastFresh.clear();
        for (const TrackerInfo& f : batch->fresh) lastFresh.append(f.id);
      }
      co_return out;
    }
    co_return std::any(answer);
  }

 private:
  FakeClock& _clock;
};

// Catches log lines for as long as it lives. The attached function holds this object's address, so
// it has to stay where it was built. Create it just before the step under test: lines logged
// earlier are not seen.
struct LogLines {
  LogLines() {
    commonPrint().attach([this](const CommonPrint::Entry& e) { lines.append({e.level, e.payload}); });
  }
  ~LogLines() { commonPrint().detach(); }
  QList<std::pair<LogLevel, QString>> lines;
  // Gives the level of the first line that contains the text, and no value if there is none, so a
  // comparison with a level also fails when nothing was logged.
  std::optional<LogLevel> levelOf(const QString& text) const {
    for (const auto& [level, line] : lines)
      if (line.contains(text)) return level;
    return std::nullopt;
  }
};

// The order of the members matters. The core and the container use the clock and are declared
// after it, and the subscriptions come after the container, so destruction runs from the
// subscriptions back to the clock.
struct PollerFixture : ::testing::Test {
  FakeClock clock{kT0 + 10'000'000};
  ScopedAppClock scoped{clock};
  std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>(clock);
  ProviderContainer container{{coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))},
                              nullptr, &clock};
  // Held so that the log and the status are not swept between polls.
  ProviderSubscription logHeld = container.listen(requestsProvider, [](auto&&, auto&&) {});
  ProviderSubscription statusHeld = container.listen(coreStatusProvider, [](auto&&, auto&&) {});

  void connect(bool connected) {
    container.notifier(coreStatusProvider).setValue(connected ? CoreStatus::connected : CoreStatus::disconnected);
  }
  // Returns a copy, so a log kept in a local stays as it was and can be compared with the one
  // after a later poll.
  ConnectionLog log() { return container.read(requestsProvider); }
  // A call without a wait is finished when this returns. For one with a wait, settle says how much
  // fake time passes; if that is less than the wait, the poll is still pending and a later advance
  // of the clock completes it.
  void run(QCoro::Task<void> task, std::chrono::milliseconds settle = 0ms) {
    (void)task;  // started at once; ends on its own
    clock.advance(settle);
  }
};

TEST_F(PollerFixture, SamplesSpeedsOnTheLogAndResetsThemForANewLog) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("a", 100)};
  run(poller.read(container, [] { return true; }));
  ASSERT_TRUE(log()["a"].has_value());
  // The first poll has nothing to compare with; a speed needs two samples.
  EXPECT_EQ(poller.applied(), 1);

  clock.advance(1s);
  core->connections["connections"] = {connectionJson("a", 1100)};
  run(poller.read(container, [] { return true; }));
  // From 100 to 1100 in one second gives 1000.
  EXPECT_EQ(log()["a"]->downloadSpeed, 1000);

  container.invalidate(requestsProvider);  // the core restarted: a new log
  ASSERT_FALSE(log()["a"].has_value());
  clock.advance(1s);
  core->connections["connections"] = {connectionJson("a", 2100)};
  run(poller.read(container, [] { return true; }));
  ASSERT_TRUE(log()["a"].has_value());
  // The counter went from 1100 to 2100 in a second, so a poller that kept its samples across the
  // new log would show 1000 here. An unset speed and a zero both pass.
  EXPECT_EQ(log()["a"]->downloadSpeed.value_or(0), 0) << "samples of the old log must not count";
}

TEST_F(PollerFixture, APollerNewToTheLogReadsWholeOnlyWhatChangedSinceTheLastPoll) {
  connect(true);
  {
    // Lives in its own block so that its samples are gone before the next poller starts, while the
    // log it filled stays.
    ConnectionPoller closedPage;
    core->connections["connections"] = {connectionJson("a", 100), connectionJson("b")};
    run(closedPage.read(container, [] { return true; }));
    clock.advance(1s);
    core->connections["connections"] = {connectionJson("a", 1100), connectionJson("b")};
    run(closedPage.read(container, [] { return true; }));
    // Only the counter of a moved, so no record had to be read whole.
    ASSERT_EQ(core->lastFresh, QList<QString>());
  }
  ConnectionPoller opened;
  clock.advance(5s);
  Json b = connectionJson("b");
  b["rule"] = "GEOIP";
  core->connections["connections"] = {connectionJson("a", 6100), b};
  run(opened.read(container, [] { return true; }));
  // The new poller has no history of its own, yet a is not read whole: what is already known comes
  // from the shared log. b is, because its rule changed.
  EXPECT_EQ(core->lastFresh, QList<QString>{u"b"_qs});
  EXPECT_EQ(log()["a"]->download, 6100);
  // The log still knows 1100 from five seconds ago, which would make 1000 a second. The new poller
  // has no sample of its own and starts at zero.
  EXPECT_EQ(log()["a"]->downloadSpeed, 0) << "speeds start afresh";
  EXPECT_EQ(log()["b"]->rule, u"GEOIP");
  clock.advance(1s);
  core->connections["connections"] = {connectionJson("a", 7100), b};
  run(opened.read(container, [] { return true; }));
  EXPECT_EQ(core->lastFresh, QList<QString>());
  EXPECT_EQ(log()["a"]->downloadSpeed, 1000);
}

TEST_F(PollerFixture, AnAnswerAfterALaterAppliedPollIsDropped) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("old")};
  // The first poll answers after 500 ms and the second after 100 ms, so they finish in the reverse
  // of the order they were asked in.
  core->waits = {500ms, 100ms};
  run(poller.read(container, [] { return true; }));
  core->connections["connections"] = {connectionJson("new")};
  run(poller.read(container, [] { return true; }), 200ms);
  // The number of the latest poll applied, not a count of them: the second poll is the first to be
  // written, and this is 2 already.
  EXPECT_EQ(poller.applied(), 2);
  ASSERT_TRUE(log()["new"].has_value());
  const ConnectionLog after = log();
  // Brings the time to 600 ms, past the 500 ms at which the first poll answers with the list it
  // was asked on.
  clock.advance(400ms);  // the first poll answers now
  EXPECT_EQ(log(), after);
  EXPECT_FALSE(log()["old"].has_value());
  EXPECT_EQ(poller.applied(), 2);
}

TEST_F(PollerFixture, NotCurrentWritesNothing) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("a")};
  // The check says no from the start: the poll runs to its end without an error, but neither the
  // log nor the applied number moves.
  run(poller.read(container, [] { return false; }));
  EXPECT_FALSE(log()["a"].has_value());
  EXPECT_EQ(poller.applied(), 0);
}

TEST_F(PollerFixture, DisconnectedPollsCloseWhatIsOpenWithoutAskingTheCore) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("a")};
  run(poller.read(container, [] { return true; }));
  ASSERT_TRUE(log()["a"]->isOpen());
  connect(false);
  clock.advance(2s);
  run(poller.read(container, [] { return true; }));
  // Still the one call from before the disconnect. The record is kept in the log and marked
  // closed, not removed.
  EXPECT_EQ(core->listCalls, 1);
  EXPECT_FALSE(log()["a"]->isOpen());
}

TEST_F(PollerFixture, ADamagedElementFailsThePollAndLeavesTheLog) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("a")};
  run(poller.read(container, [] { return true; }));
  const ConnectionLog before = log();
  const TrackerSamples samples = poller.samples();
  Json damaged = connectionJson("b");
  damaged["download"] = "lots";
  // The sound element comes first and has a new counter. Neither the log nor the samples may take
  // it: a poll is applied as a whole or not at all.
  core->connections["connections"] = {connectionJson("a", 50), damaged};
  LogLines logs;
  run(poller.read(container, [] { return true; }));
  EXPECT_EQ(log(), before);
  EXPECT_EQ(poller.samples().values, samples.values);
  ASSERT_TRUE(logs.levelOf(QStringLiteral("updateConnections error: ")).has_value());
  // A warning, as the data itself is bad; the next test has the same message at debug level for a
  // core that cannot be reached.
  EXPECT_EQ(*logs.levelOf(QStringLiteral("updateConnections error: ")), LogLevel::warning);
}

TEST_F(PollerFixture, AnUnavailableCoreIsLoggedAtDebugAndKeepsTheSamples) {
  connect(true);
  ConnectionPoller poller;
  core->connections["connections"] = {connectionJson("a")};
  run(poller.read(container, [] { return true; }));
  const ConnectionLog before = log();
  core->failCode = QStringLiteral("core_unavailable");
  LogLines logs;
  run(poller.read(container, [] { return true; }));
  EXPECT_EQ(log(), before);
  EXPECT_EQ(logs.levelOf(QStringLiteral("updateConnections error: ")), LogLevel::debug);
  // A failed poll does not count as applied, so the number stays that of the first.
  EXPECT_EQ(poller.applied(), 1);
}

TEST_F(PollerFixture, RequestsViewPollWaitsForBothReads) {
  connect(true);
  ConnectionPoller poller;
  bool httpDone = false;
  bool done = false;
  // Times the list at 300 ms against 600 ms for the other read. At 400 ms the log is written but
  // the whole is not done, and at 700 ms both are.
  core->waits = {300ms};
  // Both coroutine lambdas are named locals on purpose: their captures live in the lambda object
  // and not in the coroutine, so a temporary would be gone by the time the wait ends.
  auto readHttp = [&]() -> QCoro::Task<void> {
    co_await delay(600ms, clock);
    httpDone = true;
  };
  auto whole = [&]() -> QCoro::Task<void> {
    auto polling = pollRequestsView(poller, container, [] { return true; }, readHttp);
    co_await polling;
    done = true;
  };
  run(whole(), 400ms);
  EXPECT_EQ(poller.applied(), 1);
  EXPECT_FALSE(done);
  clock.advance(300ms);
  EXPECT_TRUE(httpDone);
  EXPECT_TRUE(done);
}

// ---- dashboard cards ----

struct CardFixture : PollerFixture {
  bool readsList = false;
  int changes = 0;
  std::vector<std::function<void()>> held;  // updates waiting for the route
  bool routeMoving = false;
  // Declared last, so the members that its hooks reach through this exist before it does and
  // outlive it.
  ConnectionsPolling card{hooks()};

  ConnectionsPolling::Hooks hooks() {
    ConnectionsPolling::Hooks h;
    h.readsList = [this] { return readsList; };
    h.changed = [this] { ++changes; };
    // Stands in for a moving route: updates are queued in held until the test runs them, or run at
    // once when the route is still.
    h.whenSettled = [this](std::function<void()> update) {
      if (routeMoving)
        held.push_back(std::move(update));
      else
        update();
    };
    return h;
  }
};

TEST_F(CardFixture, CountsThroughTheCoreOrReadsTheListOnTheConnectionsFeed) {
  connect(true);
  core->count = 7;
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(card.count(), 7);
  // The count comes from its own core call; in this mode no list is fetched.
  EXPECT_EQ(core->listCalls, 0);
  EXPECT_EQ(card.pollInterval(), 2000ms);

  readsList = true;
  // Follows the hook at once, without a poll in between.
  EXPECT_EQ(card.pollInterval(), 1000ms);
  Json udp = connectionJson("u");
  udp["metadata"]["network"] = "UDP";
  core->connections["connections"] = {connectionJson("t1"), udp, connectionJson("t2")};
  run(card.poll(container, [] { return true; }));
  // Now the length of the list and no longer the 7 that the core would still answer. Of the three,
  // t1 and t2 are tcp and u counts as other.
  EXPECT_EQ(card.count(), 3);
  ASSERT_EQ(card.latest().size(), 3);
  // All three carry the same start time, and t2 stands last in the core's list.
  EXPECT_EQ(card.latest().front().id(), u"t2"_qs) << "newest first";
  EXPECT_EQ(card.tcpCount(), 2);
  EXPECT_EQ(card.otherCount(), 1);
  ASSERT_TRUE(log()["t1"].has_value()) << "the shared log was brought up to date";
}

TEST_F(CardFixture, AnEmptyListPolledAgainChangesNothing) {
  connect(true);
  readsList = true;
  for (int i = 0; i < 3; ++i) run(card.poll(container, [] { return true; }));
  EXPECT_EQ(core->listCalls, 3);
  EXPECT_EQ(changes, 0) << "nothing open, nothing to redraw";
  core->connections["connections"] = {connectionJson("a")};
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(card.latest().size(), 1);
  // Compared with later by "more than", so the test does not fix how many times a single poll
  // reports a change.
  const int shown = changes;
  EXPECT_GT(shown, 0);
  core->connections["connections"] = Json::array();
  run(card.poll(container, [] { return true; }));
  EXPECT_TRUE(card.latest().isEmpty()) << "the last one closed: the card is told";
  EXPECT_GT(changes, shown);
}

TEST_F(CardFixture, TheListKeepsTheRequestsViewsSpeedsAndTakesWhatItsPollsChanged) {
  connect(true);
  readsList = true;
  ConnectionPoller requests;
  core->connections["connections"] = {connectionJson("a", 100)};
  run(requests.read(container, [] { return true; }));
  clock.advance(1s);
  core->connections["connections"] = {connectionJson("a", 1100)};
  run(requests.read(container, [] { return true; }));
  ASSERT_EQ(log()["a"]->downloadSpeed, 1000);

  clock.advance(1s);
  core->connections["connections"] = {connectionJson("a", 1500)};
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(log()["a"]->download, 1500);
  // From 1100 to 1500 in one second would be 400 if this poll took samples; the 1000 comes from
  // the requests view and has to survive.
  EXPECT_EQ(log()["a"]->downloadSpeed, 1000) << "the card's poll samples no speeds";
  ASSERT_EQ(card.latest().size(), 1);
  EXPECT_EQ(card.latest().front().download, 1500);
  // Keeping the pointer also keeps the old record alive, so a new one cannot get the same address
  // and pass for it in the comparisons below.
  const std::shared_ptr<const TrackerInfo> body = card.latest().front().body;
  core->connections["connections"] = {connectionJson("a", 1550)};
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(card.latest().front().body, body) << "counters alone moved: the record is shared";
  // The shared record is const and was not replaced, so the new counter comes from the entry
  // beside it, and info() brings the two together.
  EXPECT_EQ(card.latest().front().info().download, 1550);
  EXPECT_EQ(card.latest().front().info().downloadSpeed, 1000);

  // The requests view takes a change of rule that the core then takes back: the card's next
  // poll must restore it although its own last poll saw that very rule.
  Json changed = connectionJson("a", 1600);
  changed["rule"] = "GEOIP";
  core->connections["connections"] = {changed};
  run(requests.read(container, [] { return true; }));
  ASSERT_EQ(log()["a"]->rule, u"GEOIP");
  core->connections["connections"] = {connectionJson("a", 1700)};
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(log()["a"]->rule, u"MATCH");
  EXPECT_EQ(card.latest().front().info().rule, u"MATCH");
  // A changed rule is part of the record itself, so this time a new one has to take the place of
  // the shared one.
  EXPECT_NE(card.latest().front().body, body);
  // And the other way round.
  run(requests.read(container, [] { return true; }));
  // The poll just above has shown the requests poller MATCH at 1700. The card then takes GEOIP,
  // and the requests poller meets MATCH again: comparing with its own last answer alone, it would
  // see nothing to restore.
  core->connections["connections"] = {changed};
  run(card.poll(container, [] { return true; }));
  ASSERT_EQ(log()["a"]->rule, u"GEOIP");
  core->connections["connections"] = {connectionJson("a", 1800)};
  run(requests.read(container, [] { return true; }));
  EXPECT_EQ(log()["a"]->rule, u"MATCH");
}

TEST_F(CardFixture, AStopDuringThePollWritesNothing) {
  connect(true);
  core->count = 4;
  core->waits = {500ms};
  bool current = true;
  // Returns 100 ms into a wait of 500 ms. The check captures the flag by reference, so clearing it
  // now is seen when the answer arrives.
  run(card.poll(container, [&] { return current; }), 100ms);
  current = false;
  clock.advance(500ms);
  EXPECT_EQ(card.count(), 0);
  EXPECT_EQ(changes, 0);
}

TEST_F(CardFixture, DisconnectedShowsZeroAndEmptiesTheListOnceAfterTheRouteSettles) {
  connect(true);
  readsList = true;
  core->connections["connections"] = {connectionJson("a")};
  run(card.poll(container, [] { return true; }));
  ASSERT_EQ(card.latest().size(), 1);
  connect(false);
  routeMoving = true;
  const int before = changes;
  run(card.poll(container, [] { return true; }));
  // The count drops to zero at once, while emptying the list goes through whenSettled and waits.
  EXPECT_EQ(card.count(), 0);
  EXPECT_EQ(card.latest().size(), 1) << "held while the route moves";
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  EXPECT_TRUE(card.latest().isEmpty());
  // The route is still again, so an update from the next poll would run at once and show up in
  // changes.
  routeMoving = false;
  const int afterClear = changes;
  EXPECT_GT(afterClear, before);
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(changes, afterClear) << "stays empty without rebuilding";
}

TEST_F(CardFixture, AFailureKeepsTheValuesAndLogsAtTheCoreFailureLevel) {
  connect(true);
  core->count = 3;
  run(card.poll(container, [] { return true; }));
  // A text where a number is expected makes the poll fail; the 3 from the poll before has to stay
  // on the card.
  core->count = "three";
  LogLines logs;
  run(card.poll(container, [] { return true; }));
  EXPECT_EQ(card.count(), 3);
  EXPECT_TRUE(logs.levelOf(QStringLiteral("dashboard connections error: ")).has_value());
}

}  // namespace
}  // namespace ov
