/*
 * Checks timers, posted callbacks, clock readings and coroutine delays, mostly on a clock moved by
 * hand. With FakeClock, advance() runs the due timers before it returns and flush() runs the
 * posts, so exact microsecond readings can be compared. The RealClock tests turn the Qt event loop
 * instead and leave room for order and speed. One test swaps the application-wide clock for the
 * length of a scope.
 */
#include "app/common/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace ov {
namespace {

TEST(FakeClockTest, FiresDueTimersInOrderWithTheClockAtTheirDueTime) {
    FakeClock clock;
    const qint64 start = clock.monotonicMicros();
    std::vector<std::pair<std::string, qint64>> fired;
    auto record = [&](std::string name) {
        // The name and start are captured by value because the callback runs after this call to
        // record has returned.
        return [&fired, &clock, start, name]() { fired.emplace_back(name, clock.monotonicMicros() - start); };
    };
    clock.startTimer(300ms, record("c"));
    clock.startTimer(100ms, record("a1"));
    clock.startTimer(100ms, record("a2"));  // same due time: in arming order
    clock.startTimer(200ms, record("b"));
    clock.startTimer(500ms, record("late"));

    clock.advance(300ms);
    // Offsets are in microseconds. Each callback reads its own due time, so "a1" sees 100000 and
    // not the 300000 that advance() is heading for.
    const std::vector<std::pair<std::string, qint64>> expected{{"a1", 100000}, {"a2", 100000}, {"b", 200000}, {"c", 300000}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.monotonicMicros() - start, 300000);
    EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST(FakeClockTest, TimersArmedWhileAdvancingFireWhenDueWithinTheSameAdvance) {
    FakeClock clock;
    std::vector<int> fired;
    // This callback runs with the clock at 100 ms, so new timers count from there. Counted from
    // the 200 ms target, the 50 ms timer would be due at 250 and miss this advance.
    clock.startTimer(100ms, [&]() {
        fired.push_back(1);
        clock.startTimer(50ms, [&]() { fired.push_back(2); });   // due at 150: fires
        clock.startTimer(150ms, [&]() { fired.push_back(3); });  // due at 250: not yet
    });
    clock.advance(200ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    clock.advance(50ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST(FakeClockTest, CancelledTimerNeverRunsAndHandleReportsState) {
    FakeClock clock;
    int runs = 0;
    TimerHandle handle = clock.startTimer(10ms, [&]() { ++runs; });
    // Copies of a handle refer to one timer, so cancelling through either shows in both.
    TimerHandle copy = handle;
    EXPECT_TRUE(copy.isActive());
    handle.cancel();
    EXPECT_FALSE(copy.isActive());
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(1s);
    EXPECT_EQ(runs, 0);

    TimerHandle fired = clock.startTimer(10ms, [&]() { ++runs; });
    clock.advance(10ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(fired.isActive());
    fired.cancel();  // after firing: harmless
    // A default-constructed handle has no timer, and cancelling it does nothing.
    TimerHandle().cancel();
}

TEST(FakeClockTest, PostRunsOnFlushNeverInline) {
    FakeClock clock;
    bool ran = false;
    clock.post([&]() { ran = true; });
    EXPECT_FALSE(ran);
    clock.flush();
    EXPECT_TRUE(ran);
}

TEST(FakeClockTest, WallClockMovesWithTimeAndCanBeSetBack) {
    FakeClock clock(1000000);
    clock.advance(1500us);
    // 1000000 from the constructor plus 1500 elapsed.
    EXPECT_EQ(clock.nowMicros(), 1001500);
    clock.setWallMicros(5);
    clock.advance(1ms);
    // 5 + 1000 = 1005 microseconds, which reads as 1 in whole milliseconds.
    EXPECT_EQ(clock.nowMicros(), 1005);
    EXPECT_EQ(clock.nowMillis(), 1);
}

TEST(FakeClockTest, HandleOutlivingTheClockIsSafe) {
    TimerHandle handle;
    {
        FakeClock clock;
        // The clock is destroyed with this timer still pending. The handle must then report it
        // inactive and must not reach for the clock.
        handle = clock.startTimer(1s, []() {});
    }
    EXPECT_FALSE(handle.isActive());
    handle.cancel();
}

QCoro::Task<void> sleepTwice(std::vector<qint64>* marks, FakeClock* clock) {
    co_await delay(200ms, *clock);
    marks->push_back(clock->monotonicMicros());
    co_await delay(100ms, *clock);
    marks->push_back(clock->monotonicMicros());
}

TEST(FakeClockTest, DelayResumesCoroutineWhenTheClockGetsThere) {
    FakeClock clock;
    std::vector<qint64> marks;
    auto task = sleepTwice(&marks, &clock);
    EXPECT_TRUE(marks.empty());
    clock.advance(199ms);
    EXPECT_TRUE(marks.empty());
    // The first delay ends at 200 ms and the second is armed at that moment, so another 100 ms
    // completes the task.
    clock.advance(1ms);
    ASSERT_EQ(marks.size(), 1u);
    clock.advance(100ms);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1] - marks[0], 100000);
    EXPECT_TRUE(task.isReady());
}

TEST(AppClockTest, ScopedReplacementRestoresTheRealClock) {
    Clock* real = &appClock();
    {
        FakeClock fake;
        // Declared after the fake, the scope is destroyed before it, so appClock() is restored
        // while the fake still exists.
        ScopedAppClock scope(fake);
        EXPECT_EQ(&appClock(), &fake);
        EXPECT_EQ(appClock().nowMicros(), fake.nowMicros());
    }
    EXPECT_EQ(&appClock(), real);
}

// The real clock on the Qt loop: posts and zero timers run on a later turn, cancelled ones
// never do. No waiting on time: only the loop is turned.
TEST(RealClockTest, PostsAndZeroTimersRunOnALaterLoopTurn) {
    RealClock clock;
    std::vector<int> order;
    clock.post([&]() { order.push_back(1); });
    clock.startTimer(0ms, [&]() { order.push_back(2); });
    TimerHandle cancelled = clock.startTimer(0ms, [&]() { order.push_back(99); });
    cancelled.cancel();
    EXPECT_TRUE(order.empty());
    // The limit of 20 turns makes a lost callback fail the test instead of hanging it.
    for (int i = 0; i < 20 && order.size() < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // One more turn gives a cancelled timer that is still alive the chance to add its 99.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Sorting drops the order between the post and the zero timer, which this test does not fix.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RealClockTest, ReadingsFollowTheSystemClock) {
    RealClock clock;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = clock.nowMillis();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 5000);
    const qint64 m1 = clock.monotonicMicros();
    // Two readings may fall in the same microsecond, so equality is allowed.
    EXPECT_GE(clock.monotonicMicros(), m1);
}

}  // namespace
}  // namespace ov
