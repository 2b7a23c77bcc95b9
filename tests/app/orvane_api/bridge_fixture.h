#pragma once

// A fake native library behind a DispatchBinding, recording what the binding sends, and a
// helper that runs a bridge task to its end on the Qt loop.

#include "app/common/task_runner.h"
#include "app/orvane_api/library.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ov::testing {

struct FakeLibrary {
    struct Call {
        int32_t operation;
        int64_t channel;  // 0 for a synchronous call
        QByteArray request;
    };

    int32_t version = ORVANE_API_VERSION;
    std::set<std::string> missing;  // entry points the resolver does not find
    // The reply of a synchronous call and of an asynchronous one (posted from another thread);
    // an empty async reply posts nothing.
    std::function<QByteArray(const Call&)> syncReply = [](const Call&) { return QByteArray(1, '\0'); };
    std::function<QByteArray(const Call&)> asyncReply = [](const Call&) { return QByteArray(1, '\0'); };

    std::mutex mutex;
    QList<Call> calls;
    int repliesFreed = 0;
    int buffersFreed = 0;
    QList<quint64> retained;
    QList<quint64> released;

    // The binding over this fake; only one fake is installed at a time.
    std::shared_ptr<DispatchBinding> binding();
    // Posts a message to a channel as the library would, from another thread.
    static void postFromThread(int64_t channel, QByteArray message);
    static void post(int64_t channel, const QByteArray& message);
};

// Runs a task on the loop and returns its value or rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task, int limitMs = 60000) {
    Outcome<T> outcome;
    watch(std::move(task), &outcome);
    if (!turnLoopUntilDone(outcome, limitMs)) throw std::runtime_error("the task did not end in time");
    rethrowIfFailed(outcome);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// Turns the loop for a while, so queued messages are delivered.
void turnLoop(int ms = 50);

}  // namespace ov::testing
