#include "app/common/function.h"

#include "app/common/exception.h"
#include "app/common/print.h"
#include "task_runner.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace ov {
namespace {

using testing::Outcome;
using testing::watch;

// Fake time for the scheduler and a capture of the logger's entries.
class SchedulingTest : public ::testing::Test {
protected:
    void SetUp() override {
        commonPrint().attach([this](const CommonPrint::Entry& entry) { logs.append(entry); });
    }
    void TearDown() override { commonPrint().detach(); }
    QStringList warnings() const {
        QStringList lines;
        for (const auto& entry : logs)
            if (entry.level == LogLevel::warning) lines.append(entry.payload);
        return lines;
    }
    FakeClock clock;
    ScopedAppClock scope{clock};
    QList<CommonPrint::Entry> logs;
};

TEST_F(SchedulingTest, DebounceRunsTheLastCallOnceAfterTheQuietDelay) {
    Debouncer debounce(&clock);
    QList<QString> runs;
    for (const char* argument : {"first", "second", "third"}) {
        debounce.call(FunctionTag::updateGroups, [&runs, argument] { runs.append(QString::fromLatin1(argument)); });
        clock.advance(100ms);
    }
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(499ms);  // 599 ms after the third call
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(runs, QList<QString>{"third"});
    clock.advance(10s);
    EXPECT_EQ(runs.size(), 1);
    EXPECT_FALSE(debounce.isPending(FunctionTag::updateGroups));
}

TEST_F(SchedulingTest, DebounceKeysAreSeparateAndDelaysCanBeGiven) {
    Debouncer debounce(&clock);
    QStringList runs;
    debounce.call(FunctionKey(FunctionTag::changeProxy, QStringLiteral("Auto")), [&] { runs << "Auto"; });
    debounce.call(FunctionKey(FunctionTag::changeProxy, QStringLiteral("Media")), [&] { runs << "Media"; });
    debounce.call(FunctionTag::networkChange, [&] { runs << "network"; }, 200ms);
    clock.advance(200ms);
    EXPECT_EQ(runs, QStringList{"network"});
    clock.advance(400ms);
    EXPECT_EQ(runs, (QStringList{"network", "Auto", "Media"}));
}

TEST_F(SchedulingTest, CancelledDebounceNeverRunsAndALaterCallStartsAnew) {
    Debouncer debounce(&clock);
    int runs = 0;
    debounce.call(FunctionTag::savePreferences, [&] { ++runs; });
    clock.advance(300ms);
    debounce.cancel(FunctionTag::savePreferences);
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
    debounce.call(FunctionTag::savePreferences, [&] { ++runs; });
    clock.advance(599ms);
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    EXPECT_EQ(runs, 1);
}

QCoro::Task<void> failLater(FakeClock* clock) {
    co_await delay(10ms, *clock);
    throw std::runtime_error("core went away");
}

TEST_F(SchedulingTest, FailuresOfScheduledCallsAreLoggedNotPassedOn) {
    Debouncer debounce(&clock);
    debounce.call(FunctionTag::updateGroups, [] { throw std::runtime_error("at once"); });
    debounce.call(FunctionKey(FunctionTag::changeProxy, QStringLiteral("Auto")), [this] { return failLater(&clock); });
    EXPECT_NO_THROW(clock.advance(600ms));
    EXPECT_EQ(warnings().size(), 1);
    clock.advance(10ms);
    EXPECT_EQ(warnings(),
              (QStringList{"[APP] Scheduled task FunctionTag.updateGroups failed: at once, std::runtime_error",
                           "[APP] Scheduled task (FunctionTag.changeProxy, Auto) failed: core went away, std::runtime_error"}));
}

TEST_F(SchedulingTest, ThrottleWithFireRunsAtOnceAndDropsRepeatsInTheWindow) {
    Throttler throttle(&clock);
    int runs = 0;
    EXPECT_FALSE(throttle.call(FunctionTag::dialerLoopNotifier, [&] { ++runs; }, 3s, true));
    EXPECT_EQ(runs, 1);
    clock.advance(1s);
    EXPECT_TRUE(throttle.call(FunctionTag::dialerLoopNotifier, [&] { runs += 100; }, 3s, true));
    clock.advance(2s);  // window over
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(throttle.call(FunctionTag::dialerLoopNotifier, [&] { ++runs; }, 3s, true));
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulingTest, ThrottleWithoutFireRunsTheFirstCallAtTheWindowsEnd) {
    Throttler throttle(&clock);
    int view = 0;  // stands for a view state: its identity makes the key
    const FunctionKey key(FunctionTag::requests, &view);
    QStringList runs;
    EXPECT_FALSE(throttle.call(key, [&] { runs << "first"; }, 300ms));
    EXPECT_TRUE(throttle.call(key, [&] { runs << "second"; }, 300ms));
    EXPECT_FALSE(throttle.call(FunctionKey(FunctionTag::dnsQueries, &view), [&] { runs << "dns"; }, 300ms));
    clock.advance(299ms);
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(runs, (QStringList{"first", "dns"}));
    EXPECT_FALSE(throttle.isThrottling(key));
}

TEST_F(SchedulingTest, CancelledThrottleRunsNothingAndAcceptsTheNextCall) {
    Throttler throttle(&clock);
    int runs = 0;
    throttle.call(FunctionTag::requests, [&] { ++runs; }, 300ms);
    throttle.cancel(FunctionTag::requests);
    clock.advance(1s);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(throttle.call(FunctionTag::requests, [&] { ++runs; }, 300ms, true));
    EXPECT_EQ(runs, 1);
}

TEST_F(SchedulingTest, ThrottleReenteredDuringItsOwnCallFollowsTheWindowOrder) {
    Throttler throttle(&clock);
    const FunctionKey key = FunctionTag::coreErrorNotifier;
    QStringList runs;
    bool innerAnswer = true;
    // With fire the window opens when the call returns, so the call's own call is accepted and
    // runs at once, inside it.
    EXPECT_FALSE(throttle.call(key, [&] {
        runs << "outer";
        innerAnswer = throttle.call(key, [&] { runs << "inner"; }, 3s, true);
        runs << "outer done";
    }, 3s, true));
    EXPECT_FALSE(innerAnswer);
    EXPECT_EQ(runs, (QStringList{"outer", "inner", "outer done"}));
    clock.advance(1s);
    EXPECT_TRUE(throttle.call(key, [&] { runs << "repeat"; }, 3s, true));
    clock.advance(2s);
    EXPECT_FALSE(throttle.isThrottling(key));
    EXPECT_EQ(runs.size(), 3);

    // An accepted trailing call made from inside a fired one still runs at its window's end,
    // and the fired call's own window stays whole: its end closes the key, not the earlier one.
    runs.clear();
    throttle.call(key, [&] {
        clock.advance(100ms);  // the call takes a while, so the two windows end apart
        innerAnswer = throttle.call(key, [&] { runs << "trailing"; }, 300ms);
    }, 3s, true);
    EXPECT_FALSE(innerAnswer);
    clock.advance(300ms);
    EXPECT_EQ(runs, QStringList{"trailing"});
    EXPECT_TRUE(throttle.isThrottling(key));
    clock.advance(2699ms);
    EXPECT_TRUE(throttle.isThrottling(key));
    clock.advance(1ms);
    EXPECT_FALSE(throttle.isThrottling(key));

    // Without fire the call runs at the window's end while the window still holds the key, so a
    // call it makes is dropped; a call after that window is accepted.
    runs.clear();
    EXPECT_FALSE(throttle.call(key, [&] {
        runs << "end";
        innerAnswer = throttle.call(key, [&] { runs << "dropped"; }, 300ms);
    }, 300ms));
    clock.advance(300ms);
    EXPECT_TRUE(innerAnswer);
    clock.advance(1s);
    EXPECT_EQ(runs, QStringList{"end"});
    EXPECT_FALSE(throttle.isThrottling(key));
}

TEST(FunctionKeyTest, ComparesByValueAndShowsItsText) {
    int a = 0, b = 0;
    EXPECT_EQ(FunctionKey(FunctionTag::changeProxy, QStringLiteral("G")), FunctionKey(FunctionTag::changeProxy, QStringLiteral("G")));
    EXPECT_NE(FunctionKey(FunctionTag::changeProxy, QStringLiteral("G")), FunctionKey(FunctionTag::changeProxy, QStringLiteral("H")));
    EXPECT_NE(FunctionKey(FunctionTag::changeProxy), FunctionKey(FunctionTag::changeProxy, QStringLiteral("")));
    EXPECT_NE(FunctionKey(FunctionTag::requests, &a), FunctionKey(FunctionTag::requests, &b));
    EXPECT_EQ(qHash(FunctionKey(FunctionTag::requests, &a)), qHash(FunctionKey(FunctionTag::requests, &a)));
    EXPECT_EQ(FunctionKey(FunctionTag::updateGroups).toString(), QStringLiteral("FunctionTag.updateGroups"));
    EXPECT_EQ(FunctionKey(FunctionTag::changeProxy, QStringLiteral("Auto")).toString(),
              QStringLiteral("(FunctionTag.changeProxy, Auto)"));
}

QCoro::Task<int> countedAnswer(int* runs, FakeClock* clock) {
    ++*runs;
    co_await delay(5ms, *clock);
    co_return *runs * 10;
}

TEST_F(SchedulingTest, RetryRunsAtMostThreeTimesTwoHundredMillisecondsApart) {
    int runs = 0;
    const qint64 start = clock.monotonicMicros();
    Outcome<int> outcome;
    watch(retry([&] { return countedAnswer(&runs, &clock); }, [](int) { return true; }), &outcome);
    clock.advance(5ms);
    EXPECT_EQ(runs, 1);
    clock.advance(200ms);
    EXPECT_EQ(runs, 2);
    clock.advance(204ms);
    EXPECT_EQ(runs, 2);
    clock.advance(1ms);
    EXPECT_EQ(runs, 3);
    clock.advance(4ms);
    EXPECT_FALSE(outcome.done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(*outcome.value, 30);
    // 400 ms of waits plus 3 × 5 ms of work
    EXPECT_EQ(clock.monotonicMicros() - start, 415000);
}

TEST_F(SchedulingTest, RetryStopsOnASatisfyingResultAndPassesFailuresOn) {
    int runs = 0;
    Outcome<int> satisfied;
    watch(retry([&] { return countedAnswer(&runs, &clock); }, [](int value) { return value < 20; }), &satisfied);
    clock.advance(1s);
    ASSERT_TRUE(satisfied.done);
    EXPECT_EQ(*satisfied.value, 20);
    EXPECT_EQ(runs, 2);

    Outcome<int> failed;
    int tests = 0;
    watch(retry([&]() -> QCoro::Task<int> { return countedAnswer(&runs, &clock); },
                [&](int) -> bool {
                    ++tests;
                    throw std::runtime_error("bad test");
                }),
          &failed);
    clock.advance(1s);
    ASSERT_TRUE(failed.done);
    EXPECT_EQ(tests, 1);
    EXPECT_THROW(testing::rethrowIfFailed(failed), std::runtime_error);
}

QCoro::Task<QString> answerAfter(std::chrono::milliseconds wait, QString answer, FakeClock* clock) {
    co_await delay(wait, *clock);
    co_return answer;
}

TEST_F(SchedulingTest, WithTimeoutGivesTheResultInTimeElseTheFallback) {
    Outcome<QString> inTime, late, failing;
    int fallbacks = 0;
    watch(withTimeout(answerAfter(1s, "result", &clock), [&] { ++fallbacks; return QStringLiteral("fallback"); }, 2s), &inTime);
    watch(withTimeout(answerAfter(3s, "result", &clock), [&] { ++fallbacks; return QStringLiteral("fallback"); }, 2s), &late);
    watch(withTimeout(answerAfter(3s, "result", &clock),
                      [&]() -> QString { throw MessageException("gave up"); }, 2s),
          &failing);
    clock.advance(1s);
    ASSERT_TRUE(inTime.done);
    EXPECT_EQ(*inTime.value, "result");
    clock.advance(1s);
    ASSERT_TRUE(late.done);
    EXPECT_EQ(*late.value, "fallback");
    ASSERT_TRUE(failing.done);
    EXPECT_THROW(testing::rethrowIfFailed(failing), MessageException);
    clock.advance(5s);  // the late result is ignored
    EXPECT_EQ(*late.value, "fallback");
    EXPECT_EQ(fallbacks, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(SchedulingTest, WithTimeoutDefaultsToThreeMinutes) {
    Outcome<QString> outcome;
    watch(withTimeout(answerAfter(1h, "never", &clock), [] { return QStringLiteral("fallback"); }), &outcome);
    clock.advance(179999ms);
    EXPECT_FALSE(outcome.done);
    clock.advance(1ms);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(*outcome.value, "fallback");
}

TEST_F(SchedulingTest, HandleWatchPassesResultAndFailureThrough) {
    Outcome<QString> ok, failed;
    watch(handleWatch([this] { return answerAfter(1ms, "pong", &clock); }), &ok);
    watch(handleWatch([]() -> QCoro::Task<QString> { throw std::runtime_error("transport_error"); co_return {}; }), &failed);
    clock.advance(1ms);
    EXPECT_EQ(*ok.value, "pong");
    EXPECT_THROW(testing::rethrowIfFailed(failed), std::runtime_error);
}

struct RecordingFrameSource final : FrameSource {
    bool enabled = true;
    QList<std::function<void()>> callbacks;
    int requests = 0;
    bool framesEnabled() const override { return enabled; }
    void addPostFrameCallback(std::function<void()> callback) override { callbacks.append(std::move(callback)); }
    void requestFrame() override { ++requests; }
};

TEST_F(SchedulingTest, RunAfterFrameWaitsForAFrameOrTheNextLoopTurn) {
    int runs = 0;
    runAfterFrame([&] { ++runs; });  // no frame source: next loop turn
    EXPECT_EQ(runs, 0);
    clock.flush();
    EXPECT_EQ(runs, 1);

    RecordingFrameSource frames;
    FrameSource* previous = setFrameSource(&frames);
    runAfterFrame([&] { ++runs; });
    clock.flush();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(frames.callbacks.size(), 1);
    EXPECT_EQ(frames.requests, 1);
    frames.callbacks.first()();
    EXPECT_EQ(runs, 2);

    frames.enabled = false;  // frames not yet produced
    runAfterFrame([&] { ++runs; });
    clock.flush();
    EXPECT_EQ(runs, 3);
    setFrameSource(previous);
}

}  // namespace
}  // namespace ov
