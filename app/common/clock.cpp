/*
 * Implements one-shot timers and clock readings on real time and on hand-moved time. Both clocks
 * hand out a TimerHandle that shares a TimerState with the armed timer, and the atomic flag in
 * that state decides whether firing or cancelling wins. A fired or cancelled state never becomes
 * active again. The process-wide pointer selects the clock that appClock returns, and DelayAwaiter
 * resumes its coroutine from a timer on the clock it was given.
 */
#include "app/common/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace ov {

namespace detail {

struct TimerState {
    std::atomic<bool> active{true};
    std::function<void()> onCancel;

    // Claims the right to run the callback; false once fired or cancelled.
    bool fire() {
        // The exchange lets one caller see true, so the callback and a cancel cannot both go
        // ahead.
        const bool wasActive = active.exchange(false);
        onCancel = nullptr;
        return wasActive;
    }
};

}  // namespace detail

TimerHandle::TimerHandle(std::shared_ptr<detail::TimerState> state) : _state(std::move(state)) {}

void TimerHandle::cancel() {
    if (!_state || !_state->active.exchange(false)) return;
    // Run from a local: cancelling may destroy the timer's closure, and with it a handle or state
    // that the closure owned.
    auto onCancel = std::move(_state->onCancel);
    _state->onCancel = nullptr;
    if (onCancel) onCancel();
}

bool TimerHandle::isActive() const { return _state && _state->active.load(); }

// ---- RealClock ----

qint64 RealClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 RealClock::monotonicMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerHandle RealClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [state, timer, callback = std::move(callback)]() mutable {
        // Deletion is deferred to the event loop, so the timer and the connected closure are not
        // destroyed while this slot starts running.
        timer->deleteLater();
        if (!state->fire()) return;
        // Moved out so that a callback spinning a nested loop does not outlive its closure.
        auto run = std::move(callback);
        run();
    });
    // The timer has no parent and deletes itself; the guard turns null then, so a cancel cannot
    // touch a dead object.
    QPointer<QTimer> guard(timer);
    state->onCancel = [guard]() {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    };
    // QTimer takes an int here: negative delays become 0 and long ones are capped at INT_MAX ms,
    // about 24.8 days.
    timer->start(static_cast<int>(std::max<qint64>(0, std::min<qint64>(delay.count(), INT_MAX))));
    return TimerHandle(state);
}

void RealClock::post(std::function<void()> callback) {
    // The dispatcher lives in the calling thread, so the call is queued onto this thread's loop.
    QObject* context = QThread::currentThread()->eventDispatcher();
    // A thread without a dispatcher has no loop of its own, so the call goes to the application
    // object's thread.
    if (!context) context = QCoreApplication::instance();
    QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}

// ---- FakeClock ----

FakeClock::FakeClock(qint64 startMicros) : _wallMicros(startMicros) {}

FakeClock::~FakeClock() {
    // Handles may outlive the clock; they must not reach back into it.
    for (auto& [key, entry] : _timers) entry.state->fire();
}

TimerHandle FakeClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    const qint64 due = _monotonicMicros + std::max<qint64>(0, delay.count()) * 1000;
    // The sequence number keeps keys unique and ties in order: two 5 ms timers armed at 0 get
    // (5000, 0) and (5000, 1).
    const auto key = std::make_pair(due, _sequence++);
    _timers.emplace(key, Entry{state, std::move(callback)});
    state->onCancel = [this, key]() { _timers.erase(key); };
    return TimerHandle(state);
}

void FakeClock::post(std::function<void()> callback) { startTimer(std::chrono::milliseconds(0), std::move(callback)); }

void FakeClock::advance(std::chrono::microseconds by) {
    const qint64 target = _monotonicMicros + std::max<qint64>(0, by.count());
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        // Taken out of the map before it runs, so the callback may arm or cancel timers freely.
        // With a 4 ms timer that arms a 3 ms one, advance(10ms) fires at 4000 and 7000 µs and ends
        // at 10000.
        auto node = _timers.extract(_timers.begin());
        const qint64 due = node.key().first;
        // Moved by the difference, not set, so that a wall time changed through setWallMicros
        // keeps its offset.
        _wallMicros += due - _monotonicMicros;
        _monotonicMicros = due;
        Entry entry = std::move(node.mapped());
        if (entry.state->fire()) entry.callback();
    }
    _wallMicros += target - _monotonicMicros;
    _monotonicMicros = target;
}

int FakeClock::pendingTimers() const { return static_cast<int>(_timers.size()); }

// ---- process-wide clock ----

namespace {
std::atomic<Clock*> installedClock{nullptr};

Clock& realClock() {
    static RealClock clock;
    return clock;
}
}  // namespace

Clock& appClock() {
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : realClock();
}

// Returns nullptr when the real clock was in use; passing that back restores it.
Clock* setAppClock(Clock* clock) { return installedClock.exchange(clock, std::memory_order_acq_rel); }

void DelayAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    // The handle is dropped, which does not cancel the timer, so the coroutine frame must still
    // exist when it fires.
    _clock.startTimer(_duration, [waiting]() { waiting.resume(); });
}

}  // namespace ov
