#pragma once

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/enum/tags.h"

#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace ov {

// Key of a debounced or throttled call: a tag, or a pair of a tag and a value (a group name,
// or the identity of an owner such as a view state). Keys compare by value.
class FunctionKey final {
public:
    FunctionKey(FunctionTag tag) : _tag(tag) {}  // NOLINT: a tag is a key
    FunctionKey(FunctionTag tag, QString value) : _tag(tag), _value(std::move(value)) {}
    FunctionKey(FunctionTag tag, const void* owner) : _tag(tag), _value(owner) {}

    FunctionTag tag() const { return _tag; }
    // "FunctionTag.updateGroups", or the pair in parentheses: "(FunctionTag.changeProxy, Proxy)".
    QString toString() const;

    friend bool operator==(const FunctionKey& a, const FunctionKey& b) = default;
    friend size_t qHash(const FunctionKey& key, size_t seed = 0) { return qHashMulti(seed, key.hash()); }

private:
    size_t hash() const;

    FunctionTag _tag;
    std::variant<std::monostate, QString, const void*> _value;
};

namespace detail {

template<typename T>
struct IsTask : std::false_type {};
template<typename T>
struct IsTask<QCoro::Task<T>> : std::true_type {};

// Logs "Scheduled task <key> failed: <short error>, <trace>" at warning level.
void reportScheduledFailure(const FunctionKey& key, const std::exception_ptr& error);

template<typename T>
QCoro::Task<void> reportWhenFailed(FunctionKey key, QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        reportScheduledFailure(key, std::current_exception());
    }
}

// Wraps a call so that its failure, now or, for a coroutine, later, is logged and never
// reaches anyone else.
template<typename F>
std::function<void()> shielded(const FunctionKey& key, F func) {
    return [key, func = std::move(func)]() mutable {
        try {
            if constexpr (IsTask<std::invoke_result_t<F&>>::value) {
                reportWhenFailed(key, func());
            } else {
                func();
            }
        } catch (...) {
            reportScheduledFailure(key, std::current_exception());
        }
    };
}

}  // namespace detail

// Runs only the last call of a burst per key, once the key has been quiet for the delay. The
// function may return void or a QCoro::Task; its failures are logged ("Scheduled task ...
// failed: "), never passed on. Arguments travel in the function's captures, so the last
// call's function and arguments win. UI loop only.
class Debouncer final {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{600};

    // nullptr: the app clock at the time of each call.
    explicit Debouncer(Clock* clock = nullptr) : _clock(clock) {}
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    template<typename F>
    void call(const FunctionKey& key, F func, std::optional<std::chrono::milliseconds> duration = std::nullopt) {
        schedule(key, detail::shielded(key, std::move(func)), duration.value_or(kDefaultDelay));
    }
    // Forgets the key's pending call; it never runs.
    void cancel(const FunctionKey& key);
    bool isPending(const FunctionKey& key) const { return _calls.contains(key); }

private:
    void schedule(const FunctionKey& key, std::function<void()> call, std::chrono::milliseconds duration);
    Clock& clock() const { return _clock ? *_clock : appClock(); }

    Clock* _clock;
    QHash<FunctionKey, TimerHandle> _timers;
    QHash<FunctionKey, std::function<void()>> _calls;
};

// Lets one call per key through per window and drops the others of that window. With `fire`
// the accepted call runs at once and its window opens when it returns, so a call it makes for
// the same key is accepted too (and its window gives way to the outer one); without `fire` the
// accepted call runs at the window's end, before the window closes. UI loop only.
class Throttler final {
public:
    explicit Throttler(Clock* clock = nullptr) : _clock(clock) {}
    ~Throttler();
    Throttler(const Throttler&) = delete;
    Throttler& operator=(const Throttler&) = delete;

    // True when dropped because the key's window is running, false when accepted.
    template<typename F>
    bool call(const FunctionKey& key, F func, std::chrono::milliseconds duration, bool fire = false) {
        return accept(key, detail::shielded(key, std::move(func)), duration, fire);
    }
    // Ends the key's window without running anything; the next call is accepted at once.
    void cancel(const FunctionKey& key);
    bool isThrottling(const FunctionKey& key) const { return _windows.contains(key); }

private:
    // The running window of a key; `serial` tells its timer whether the window is still its own.
    struct Window {
        TimerHandle timer;
        quint64 serial = 0;
    };
    bool accept(const FunctionKey& key, std::function<void()> call, std::chrono::milliseconds duration, bool fire);
    void close(const FunctionKey& key, quint64 serial);
    Clock& clock() const { return _clock ? *_clock : appClock(); }

    Clock* _clock;
    QHash<FunctionKey, Window> _windows;
    quint64 _nextSerial = 0;
};

// The process-wide instances, on the app clock.
Debouncer& debouncer();
Throttler& throttler();

// Runs `task` until `retryIf` is false for its result, at most 3 times, 200 ms apart on the
// app clock; gives the last result. A failure of the task or the test passes on at once.
template<typename TaskFn, typename Test>
auto retry(TaskFn task, Test retryIf) -> QCoro::Task<typename std::invoke_result_t<TaskFn&>::value_type> {
    for (int attempt = 1;; ++attempt) {
        auto result = co_await task();
        if (!retryIf(result) || attempt >= 3) co_return result;
        co_await delay(std::chrono::milliseconds(200));
    }
}

// Waits for `task` at most `timeout` (180 s by default) on the app clock; after that the
// fallback's outcome, value or failure, is the answer and a late result is ignored.
template<typename T, typename Fallback>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Fallback fallback,
                           std::chrono::milliseconds timeout = std::chrono::seconds(180)) {
    Completer<T> completer;
    detail::completeFrom(std::move(task), completer);
    const SharedFuture<T> result = completer.future();
    TimerHandle timer;
    if (!result.isReady()) {
        timer = appClock().startTimer(timeout, [completer, fallback = std::move(fallback)]() mutable {
            if (completer.isCompleted()) return;
            try {
                if constexpr (std::is_void_v<T>) {
                    fallback();
                    completer.complete();
                } else {
                    completer.complete(fallback());
                }
            } catch (...) {
                completer.completeError(std::current_exception());
            }
        });
    }
    struct CancelOnExit {
        TimerHandle handle;
        ~CancelOnExit() { handle.cancel(); }
    } guard{timer};
    co_return co_await result;
}

// Awaits `fn()` and completes with its result (the wrapper of every core method call).
template<typename F>
auto handleWatch(F fn) -> QCoro::Task<typename std::invoke_result_t<F&>::value_type> {
    co_return co_await fn();
}

// Hook through which the UI layer lets app_base code run after a drawn frame; app_base
// itself never sees the toolkit.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // True when frames are enabled and the toolkit is ready to produce them.
    virtual bool framesEnabled() const = 0;
    // Adds a callback that runs once after the next frame.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    virtual void requestFrame() = 0;
};

// The installed frame source, or nullptr before the UI layer installed one.
FrameSource* frameSource();
// Installs `source` (not owned; nullptr removes it) and returns the previous one.
FrameSource* setFrameSource(FrameSource* source);

// Runs `callback` after the next frame when frames are being produced, otherwise on the next
// turn of the loop (a zero timer on the app clock).
void runAfterFrame(std::function<void()> callback);

}  // namespace ov
