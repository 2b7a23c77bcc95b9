#pragma once

#include "app/common/clock.h"
#include "app/common/future.h"

#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace ov {

// Async work of the UI program runs as QCoro::Task<T> coroutines on the Qt loop. Tasks start
// at once; a task nobody awaits runs to its end on its own. Coroutine parameters are taken by
// value: a reference parameter may dangle once the coroutine first suspends.
//
// Callbacks tied to an object: QCoro::connect(task, context, callback) skips the callback
// when the context is gone. Coroutines tied to an object: await through `whileAlive`.

// Thrown into a coroutine when the object it works for was destroyed while it waited. It is
// not a std::exception, so handlers of ordinary failures do not catch it; the coroutine
// unwinds without touching the object, and a task nobody awaits simply ends.
class ContextGone final {};

// Awaits `task`, then throws ContextGone instead of resuming when `context` died meanwhile.
template<typename T>
QCoro::Task<T> whileAlive(const QObject* context, QCoro::Task<T> task) {
    QPointer<const QObject> guard(context);
    if constexpr (std::is_void_v<T>) {
        co_await task;
        if (!guard) throw ContextGone{};
    } else {
        T value = co_await task;
        if (!guard) throw ContextGone{};
        co_return value;
    }
}

inline QCoro::Task<void> whileAlive(const QObject* context, DelayAwaiter pause) {
    QPointer<const QObject> guard(context);
    co_await pause;
    if (!guard) throw ContextGone{};
}

namespace detail {

template<typename R>
struct ComputeOutcome {
    std::optional<StoredValue<R>> value;
    std::exception_ptr error;
};

}  // namespace detail

// Runs `fn(args...)` on a worker of the global thread pool with its own copies of `fn` and
// the arguments, and completes with the result on the awaiting loop. A failure in the worker
// is rethrown to the awaiter as the very exception it was. Results must be copyable. Workers
// share no memory with the loop: pass values (Qt's implicitly shared types are safe to copy
// across threads), never pointers into loop state.
template<typename F, typename... Args>
auto compute(F fn, Args... args) -> QCoro::Task<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    QFuture<detail::ComputeOutcome<R>> future =
        QtConcurrent::run([fn = std::move(fn), ... args = std::move(args)]() mutable {
            detail::ComputeOutcome<R> outcome;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(std::move(args)...);
                    outcome.value.emplace();
                } else {
                    outcome.value.emplace(fn(std::move(args)...));
                }
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
    detail::ComputeOutcome<R> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace ov
