/*
 * Runs coroutines over shared futures, worker computations and waits tied to a QObject, and checks
 * what each awaiter ends up with. A coroutine here runs at once to its first suspension;
 * completing the Completer or advancing the FakeClock then resumes it inside that call, so the
 * results can be checked on the next line. The worker tests turn the event loop instead, until a
 * watched Outcome is settled. Results leave the coroutines through pointers to the test's locals,
 * which must live until the coroutine has ended.
 */
#include "app/common/async.h"

#include "app/common/exception.h"
#include "task_runner.h"

#include <QThread>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace ov {
namespace {

using testing::Outcome;
using testing::watch;

// The future is taken by value, so the coroutine keeps its own handle while suspended. A failure
// is written into the same list as the values, so one comparison covers both outcome and order.
QCoro::Task<void> awaitShared(SharedFuture<QString> future, QStringList* seen) {
    try {
        seen->append(co_await future);
    } catch (const std::exception& e) {
        seen->append(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
    }
}

TEST(SharedFutureTest, EveryAwaiterGetsTheValue) {
    Completer<QString> completer;
    QStringList seen;
    awaitShared(completer.future(), &seen);
    awaitShared(completer.future(), &seen);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(completer.complete(QStringLiteral("groups")));
    EXPECT_FALSE(completer.complete(QStringLiteral("again")));  // only the first counts
    awaitShared(completer.future(), &seen);                    // already ready: no wait
    // Two entries come from the awaiters resumed by complete() and the third from the one that
    // found the value ready. The refused "again" leaves no trace.
    EXPECT_EQ(seen, (QStringList{"groups", "groups", "groups"}));
}

TEST(SharedFutureTest, FailureReachesEveryAwaiter) {
    Completer<QString> completer;
    QStringList seen;
    awaitShared(completer.future(), &seen);
    awaitShared(completer.future(), &seen);
    completer.completeError(std::make_exception_ptr(MessageException("no core")));
    EXPECT_EQ(seen, (QStringList{"failed: no core", "failed: no core"}));
    EXPECT_TRUE(completer.future().hasError());
}

// The throw comes after the delay, so the failure travels through a resumed task rather than out
// of the starting call.
QCoro::Task<QString> slowAnswer(FakeClock* clock, bool fail) {
    co_await delay(10ms, *clock);
    if (fail) throw std::runtime_error("lost");
    co_return QStringLiteral("answer");
}

TEST(SharedFutureTest, ShareLetsManyAwaitOneTask) {
    FakeClock clock;
    QStringList seen;
    SharedFuture<QString> ok = share(slowAnswer(&clock, false));
    SharedFuture<QString> bad = share(slowAnswer(&clock, true));
    // Three awaiters hang on one task. Both tasks are due at 10 ms and "ok" armed its timer first,
    // so its three answers precede the failure.
    for (int i = 0; i < 3; ++i) awaitShared(ok, &seen);
    awaitShared(bad, &seen);
    clock.advance(10ms);
    EXPECT_EQ(seen, (QStringList{"answer", "answer", "answer", "failed: lost"}));
}

TEST(ComputeTest, RunsOnAWorkerWithCopiesAndReturnsTheResult) {
    QList<int> numbers{1, 2, 3, 4};
    Qt::HANDLE loopThread = QThread::currentThreadId();
    auto sumOnWorker = [loopThread](QList<int> values, int factor) {
        // Running on the calling thread would turn into a failed outcome, which rethrowIfFailed
        // raises below.
        if (QThread::currentThreadId() == loopThread) throw std::logic_error("ran on the loop");
        int sum = 0;
        for (int v : values) sum += v * factor;
        values.append(99);  // the worker's own copy
        return sum;
    };
    Outcome<int> outcome;
    watch(compute(sumOnWorker, numbers, 10), &outcome);
    ASSERT_TRUE(testing::turnLoopUntilDone(outcome));
    testing::rethrowIfFailed(outcome);
    // (1 + 2 + 3 + 4) * 10 = 100; the appended 99 is neither in the sum nor in the caller's list,
    // which still holds 4 items.
    EXPECT_EQ(*outcome.value, 100);
    EXPECT_EQ(numbers.size(), 4);
}

TEST(ComputeTest, WorkerFailureArrivesAsTheSameException) {
    Outcome<QString> failed;
    watch(compute([](QString name) -> QString { throw MessageException("cannot parse " + name); }, QStringLiteral("x.yaml")),
          &failed);
    ASSERT_TRUE(testing::turnLoopUntilDone(failed));
    try {
        testing::rethrowIfFailed(failed);
        FAIL() << "expected a failure";
    } catch (const MessageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cannot parse x.yaml"));
    }
    Outcome<void> nothing;
    watch(compute([] {}), &nothing);
    ASSERT_TRUE(testing::turnLoopUntilDone(nothing));
    EXPECT_FALSE(nothing.error);
}

// A view-like object whose coroutine must not touch it after it is gone.
class Owner : public QObject {
public:
    explicit Owner(int* touches) : _touches(touches) {}
    QCoro::Task<void> refresh(FakeClock* clock) {
        // Each wait is wrapped, since the lines after it use members and the object may be
        // destroyed during either one.
        co_await whileAlive(this, delay(100ms, *clock));
        ++*_touches;  // touches this object
        _label = QStringLiteral("refreshed");
        co_await whileAlive(this, slowAnswer(clock, false));
        ++*_touches;
    }

private:
    int* _touches;
    QString _label;
};

// Owns the awaited task in its own frame, so the caller need not keep it. An exception other than
// ContextGone would leave *ended false.
QCoro::Task<void> runDetached(QCoro::Task<void> task, bool* ended, bool* sawGone) {
    try {
        co_await task;
    } catch (const ContextGone&) {
        *sawGone = true;
    }
    *ended = true;
}

TEST(ContextTaskTest, CoroutineEndsWithoutTouchingItsDestroyedContext) {
    FakeClock clock;
    int touches = 0;
    bool ended = false, sawGone = false;
    auto owner = std::make_unique<Owner>(&touches);
    runDetached(owner->refresh(&clock), &ended, &sawGone);
    owner.reset();  // the view closes while the coroutine waits
    // One second covers both waits (100 ms + 10 ms), so zero touches cannot be put down to time
    // not having come.
    clock.advance(1s);
    EXPECT_EQ(touches, 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sawGone);
}

TEST(ContextTaskTest, CoroutineOfALiveContextRunsThrough) {
    FakeClock clock;
    int touches = 0;
    bool ended = false, sawGone = false;
    Owner owner(&touches);
    runDetached(owner.refresh(&clock), &ended, &sawGone);
    clock.advance(100ms);
    EXPECT_EQ(touches, 1);
    // The second wait was armed when the first ended at 100 ms, so it is due at 110 ms.
    clock.advance(10ms);
    EXPECT_EQ(touches, 2);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(sawGone);
}

TEST(ContextTaskTest, GoneIsNotCaughtAsAnOrdinaryFailure) {
    FakeClock clock;
    bool caughtAsFailure = false;
    auto owner = std::make_unique<QObject>();
    // The lambda captures nothing: captures would live in the closure object, while parameters are
    // copied into the coroutine frame and stay valid after suspension.
    auto body = [](QObject* context, FakeClock* c, bool* caught) -> QCoro::Task<void> {
        try {
            co_await whileAlive(context, delay(1ms, *c));
        } catch (const std::exception&) {
            *caught = true;
        }
    };
    bool ended = false, sawGone = false;
    runDetached(body(owner.get(), &clock, &caughtAsFailure), &ended, &sawGone);
    owner.reset();
    clock.advance(1ms);
    // ContextGone must pass a handler for std::exception, so that code reporting ordinary failures
    // does not take a closed context for one.
    EXPECT_FALSE(caughtAsFailure);
    EXPECT_TRUE(sawGone);
}

}  // namespace
}  // namespace ov
