#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace ov::testing {

// Records how a task ended, so a test can drive it with a fake clock and look afterwards.
template<typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
template<>
struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<void> watch(QCoro::Task<T> task, Outcome<T>* outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Rethrows a recorded failure as what it was, for EXPECT_THROW.
template<typename T>
void rethrowIfFailed(const Outcome<T>& outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
}

// Turns the Qt loop until the watched task has ended (work on other threads, queued results),
// at most `limitMs`. QCoro::waitFor is no substitute: in QCoro 0.8 it never returns when the
// awaited task fails.
template<typename T>
bool turnLoopUntilDone(const Outcome<T>& outcome, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!outcome.done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return outcome.done;
}

// Turns the Qt loop until `done()` holds, at most `limitMs`; whether it holds.
template<typename P>
bool turnLoopUntil(P done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Runs the loop until the task ends, at most `limitMs`; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task, int limitMs = 60000) {
    Outcome<T> outcome;
    auto watcher = watch(std::move(task), &outcome);
    if (!turnLoopUntilDone(outcome, limitMs)) throw std::runtime_error("the task did not end in time");
    rethrowIfFailed(outcome);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

}  // namespace ov::testing
