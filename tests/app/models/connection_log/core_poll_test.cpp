// A poll the way the connections page runs it: the core's answer decoded and sampled where the
// core client decodes it (here a background worker), then merged on the loop.
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/models/connection_log.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

class FakeCoreHandler final : public CoreHandlerInterface {
 public:
  Json rules = Json{{"rules", Json::array()}};
  Json connections = Json{{"connections", Json::array()}};
  bool inWorker = true;

  QCoro::Task<RuleTable> getRules() override { co_return RuleTable::fromJson(rules); }

 protected:
  QCoro::Task<std::any> getConnectionsAny(ConnectionsModel model) override {
    const Json answer = connections;  // copied: the worker shares nothing with the loop
    if (!inWorker) co_return model(trackerInfosOf(answer));
    // Failures cross back to the loop as values: QtConcurrent carries only its own exception type.
    QFuture<std::any> decoded = QtConcurrent::run([answer, model]() -> std::any {
      try {
        return model(trackerInfosOf(answer));
      } catch (...) {
        return std::current_exception();
      }
    });
    std::any result = co_await decoded;
    if (const auto* failure = std::any_cast<std::exception_ptr>(&result)) std::rethrow_exception(*failure);
    co_return result;
  }
  QCoro::Task<std::any> _call(CoreMethod method, Json, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    throw CoreMethodException(QStringLiteral("core_unavailable"), coreMethodWireName(method));
    co_return std::any();
  }
};

Json connectionJson(const char* id, qint64 download, const char* start = "2024-05-06T07:08:09Z") {
  return Json{{"id", id},     {"download", download}, {"upload", 0},         {"start", start},
              {"metadata", {{"host", std::string(id) + ".example"}}}, {"chains", {"DIRECT"}},
              {"rule", "MATCH"}, {"rulePayload", ""}};
}

// The poller: samples against the last accepted batch and keeps a batch only when the log took
// it over the store the poll began on.
struct Poller {
  TrackerSamples samples;
  ConnectionLog log;

  bool poll(FakeCoreHandler& core) {
    const ConnectionLog began = log;
    auto call = core.getConnectionsWith(pollAfter(samples, began.slotGenerations()));
    TrackerPollBatch batch = testing::await(std::move(call));
    if (!log.sharesStoreWith(began)) return false;
    log = log.poll(batch, DateTime::fromMicrosecondsSinceEpoch(appClock().nowMicros(), true));
    samples = batch.samples;
    return true;
  }
};

TEST(CorePoll, SpeedsFromSuccessivePollsThroughTheCore) {
  FakeClock clock(testing::kT0 + 10'000'000);
  ScopedAppClock scoped(clock);
  FakeCoreHandler core;
  Poller poller;
  core.connections["connections"] = {connectionJson("a", 100), connectionJson("b", 0)};
  ASSERT_TRUE(poller.poll(core));
  EXPECT_EQ(poller.log.activeCount(), 2);
  EXPECT_EQ(poller.log[u"a"_qs]->downloadSpeed, 0);

  clock.advance(std::chrono::seconds(1));
  core.connections["connections"] = {connectionJson("a", 2100), connectionJson("b", 0)};
  ASSERT_TRUE(poller.poll(core));
  EXPECT_EQ(poller.log[u"a"_qs]->download, 2100);
  EXPECT_EQ(poller.log[u"a"_qs]->downloadSpeed, 2000);

  // b is gone from the core: closed at the poll's time.
  clock.advance(std::chrono::seconds(1));
  core.inWorker = false;
  core.connections["connections"] = {connectionJson("a", 2100)};
  ASSERT_TRUE(poller.poll(core));
  EXPECT_EQ(poller.log.activeCount(), 1);
  EXPECT_EQ(poller.log[u"b"_qs]->closedAt->microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_EQ(poller.log[u"a"_qs]->downloadSpeed, 0);
}

TEST(CorePoll, DamagedAnswersFailTheCallAndLeaveTheLogAlone) {
  FakeClock clock(testing::kT0);
  ScopedAppClock scoped(clock);
  FakeCoreHandler core;
  Poller poller;
  core.connections["connections"] = {connectionJson("a", 1)};
  ASSERT_TRUE(poller.poll(core));
  const ConnectionLog before = poller.log;
  Json damaged = connectionJson("c", 1);
  damaged["start"] = "not a date";
  core.connections["connections"] = {connectionJson("a", 5), damaged};
  for (bool inWorker : {true, false}) {
    core.inWorker = inWorker;
    try {
      poller.poll(core);
      ADD_FAILURE() << "a damaged connection must fail the poll";
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), u"connections[1].start");
    }
    EXPECT_EQ(poller.log, before);
  }
  // Answers of the wrong shape are no connections at all.
  for (const Json& odd : {Json::array(), Json{{"connections", "x"}}, Json(42), Json()}) {
    core.connections = odd;
    clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(poller.poll(core));
    EXPECT_EQ(poller.log.activeCount(), 0) << odd.dump();
  }
}

TEST(CorePoll, ABatchBegunBeforeAResetIsDropped) {
  FakeClock clock(testing::kT0);
  ScopedAppClock scoped(clock);
  FakeCoreHandler core;
  core.connections["connections"] = {connectionJson("a", 1)};
  Poller poller;
  const ConnectionLog began = poller.log;
  auto call = core.getConnectionsWith(pollAfter({}, began.slotGenerations()));
  TrackerPollBatch batch = QCoro::waitFor(call);
  poller.log = ConnectionLog();  // a full setup replaced the log meanwhile
  EXPECT_FALSE(poller.log.sharesStoreWith(began));
  EXPECT_EQ(batch.fresh.size(), 1);
}

TEST(CorePoll, RulesThroughTheCore) {
  FakeCoreHandler core;
  core.rules = Json{{"rules", {{{"type", "GEOIP"}, {"payload", "CN"}}, {{"type", "MATCH"}, {"payload", ""}}}}};
  auto call = core.getRules();
  const RuleTable table = testing::await(std::move(call));
  EXPECT_TRUE(table.holds(1, u"", u"MATCH"));
  EXPECT_FALSE(table.holds(0, u"US", u"GEOIP"));
  core.rules = Json{{"rules", "nope"}};
  auto failing = core.getRules();
  EXPECT_THROW(testing::await(std::move(failing)), JsonReadError);
}

}  // namespace
}  // namespace ov
