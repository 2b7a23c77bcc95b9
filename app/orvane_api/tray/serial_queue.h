#pragma once

// Runs operations one at a time in call order on the UI loop. Each waits until the previous
// one has ended, successfully or not; a failure reaches only its own caller.

#include "app/common/future.h"

#include <QCoro/QCoroTask>

namespace ov {

class SerialQueue final {
public:
    SerialQueue() {
        Completer<void> done;
        done.complete();
        _tail = done.future();
    }

    // `operation` is a callable returning QCoro::Task<void>; it starts when its turn comes.
    template<typename F>
    QCoro::Task<void> run(F operation) {
        const SharedFuture<void> previous = _tail;
        Completer<void> mine;
        _tail = mine.future();
        try {
            co_await previous;
        } catch (...) {
        }
        try {
            co_await operation();
        } catch (...) {
            mine.complete();
            throw;
        }
        mine.complete();
    }

private:
    SharedFuture<void> _tail;
};

}  // namespace ov
