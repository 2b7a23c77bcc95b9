#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

namespace detail {

template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T>
struct SharedFutureState {
    std::optional<StoredValue<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        // Waiters resume inline, like awaiters of a finished task; the list is taken first so
        // that a resumed waiter may await again or drop its future.
        auto resume = std::move(waiters);
        waiters.clear();
        for (auto handle : resume) handle.resume();
    }
};

}  // namespace detail

// One result that several callers co_await. Every awaiter receives its own copy of the value,
// or the same failure rethrown. Complete and await on one thread (the UI loop).
template<typename T>
class SharedFuture {
public:
    SharedFuture() = default;

    bool isValid() const { return static_cast<bool>(_state); }
    bool isReady() const { return _state && _state->done; }
    bool hasError() const { return isReady() && _state->error; }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::SharedFutureState<T>> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiting) { state->waiters.push_back(waiting); }
            T await_resume() const {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>) return *state->value;
            }
        };
        return Awaiter{_state};
    }

    friend bool operator==(const SharedFuture& a, const SharedFuture& b) { return a._state == b._state; }

private:
    template<typename>
    friend class Completer;
    explicit SharedFuture(std::shared_ptr<detail::SharedFutureState<T>> state) : _state(std::move(state)) {}
    std::shared_ptr<detail::SharedFutureState<T>> _state;
};

// The producing side of a SharedFuture. Only the first completion counts.
template<typename T>
class Completer {
public:
    Completer() : _state(std::make_shared<detail::SharedFutureState<T>>()) {}

    SharedFuture<T> future() const { return SharedFuture<T>(_state); }
    bool isCompleted() const { return _state->done; }

    // Each returns false, changing nothing, when the future is already complete.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) {
        if (_state->done) return false;
        _state->value.emplace(std::move(value));
        _state->finish();
        return true;
    }
    template<typename U = T>
        requires std::is_void_v<U>
    bool complete() {
        if (_state->done) return false;
        _state->value.emplace();
        _state->finish();
        return true;
    }
    bool completeError(std::exception_ptr error) {
        if (_state->done) return false;
        _state->error = std::move(error);
        _state->finish();
        return true;
    }

private:
    std::shared_ptr<detail::SharedFutureState<T>> _state;
};

namespace detail {

template<typename T>
QCoro::Task<void> completeFrom(QCoro::Task<T> task, Completer<T> completer) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer.complete();
        } else {
            completer.complete(co_await task);
        }
    } catch (...) {
        completer.completeError(std::current_exception());
    }
}

}  // namespace detail

// Turns a task into a result that many can await; the task keeps running on its own.
template<typename T>
SharedFuture<T> share(QCoro::Task<T> task) {
    Completer<T> completer;
    detail::completeFrom(std::move(task), completer);
    return completer.future();
}

}  // namespace ov
