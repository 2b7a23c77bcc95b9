#pragma once

#include <QtGlobal>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace ov {

namespace detail {
struct TimerState;
}

// Cancel handle of a one-shot timer. Copies share the timer; an empty handle does nothing.
class TimerHandle final {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state);

    // Stops the timer; its callback never runs. Harmless after it fired or was cancelled.
    void cancel();
    // True while the timer is armed: not yet fired and not cancelled.
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerState> _state;
};

// Every timer, delay and clock reading of the app goes through a Clock, so that tests can
// run debounces, retries and time-outs on fake time.
//
// Timers and posted callbacks run on the event loop of the thread that armed them; arm them
// from a thread that runs one (the UI loop). Readings may be taken from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall clock: microseconds since the Unix epoch (UTC).
    virtual qint64 nowMicros() const = 0;
    // Monotonic reading in microseconds from an arbitrary origin; never goes back.
    virtual qint64 monotonicMicros() const = 0;
    // Arms a one-shot timer; `callback` runs once, `delay` from now, unless cancelled.
    // A delay of zero or less runs it on a later turn of the loop, never inside this call.
    virtual TimerHandle startTimer(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // Runs `callback` on a later turn of the loop.
    virtual void post(std::function<void()> callback) = 0;

    qint64 nowMillis() const { return nowMicros() / 1000; }
};

// Real time: std::chrono clocks for readings, QTimer for timers, queued calls for posts.
class RealClock final : public Clock {
public:
    qint64 nowMicros() const override;
    qint64 monotonicMicros() const override;
    TimerHandle startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void post(std::function<void()> callback) override;
};

// Fake time that a test moves by hand. Nothing fires until `advance` is called; timers then
// fire in order of due time (ties in the order they were armed), each with the clock standing
// at its due time. Timers armed while advancing fire in the same call when they fall due.
// A posted callback is a timer due at the current time.
class FakeClock final : public Clock {
public:
    // Starts at 2024-01-01 00:00:00 UTC unless told otherwise.
    explicit FakeClock(qint64 startMicros = 1704067200000LL * 1000);
    ~FakeClock() override;

    qint64 nowMicros() const override { return _wallMicros; }
    qint64 monotonicMicros() const override { return _monotonicMicros; }
    TimerHandle startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void post(std::function<void()> callback) override;

    // Moves both readings forward by `by`, firing every timer that falls due on the way.
    void advance(std::chrono::microseconds by);
    // Fires what is due now (posted callbacks, zero-delay timers) without moving time.
    void flush() { advance(std::chrono::microseconds(0)); }
    // Sets the wall clock alone (it may go back, as a real one can); timers stay on the
    // monotonic reading.
    void setWallMicros(qint64 micros) { _wallMicros = micros; }
    // Number of armed timers (cancelled ones excluded).
    int pendingTimers() const;

private:
    struct Entry {
        std::shared_ptr<detail::TimerState> state;
        std::function<void()> callback;
    };
    qint64 _wallMicros;
    qint64 _monotonicMicros = 0;
    quint64 _sequence = 0;
    // Keyed by (due monotonic µs, arming sequence).
    std::map<std::pair<qint64, quint64>, Entry> _timers;
};

// The process-wide clock: a RealClock unless a test installed another.
Clock& appClock();
// Installs `clock` (not owned; nullptr restores the real clock) and returns the previous one.
Clock* setAppClock(Clock* clock);

// Installs a clock for the life of the scope, restoring the previous one afterwards.
class ScopedAppClock final {
public:
    explicit ScopedAppClock(Clock& clock) : _previous(setAppClock(&clock)) {}
    ~ScopedAppClock() { setAppClock(_previous); }
    ScopedAppClock(const ScopedAppClock&) = delete;
    ScopedAppClock& operator=(const ScopedAppClock&) = delete;

private:
    Clock* _previous;
};

// Awaitable pause on a clock: `co_await ov::delay(200ms);`. The coroutine resumes from the
// clock's timer on its loop.
class DelayAwaiter final {
public:
    DelayAwaiter(Clock& clock, std::chrono::milliseconds duration) : _clock(clock), _duration(duration) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    Clock& _clock;
    std::chrono::milliseconds _duration;
};

inline DelayAwaiter delay(std::chrono::milliseconds duration, Clock& clock = appClock()) {
    return DelayAwaiter(clock, duration);
}

}  // namespace ov
