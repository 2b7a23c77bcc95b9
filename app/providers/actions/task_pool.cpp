#include "app/providers/actions/task_pool.h"

#include <algorithm>

namespace ov {

TaskPool::TaskPool(int limit) : _limit(std::max(1, limit)) {}

SharedFuture<void> TaskPool::acquire() {
  Completer<void> turn;
  if (_active < _limit && _waiters.empty()) {
    ++_active;
    turn.complete();
  } else {
    _waiters.push_back(turn);
  }
  return turn.future();
}

void TaskPool::release() {
  if (_waiters.empty()) {
    --_active;
    return;
  }
  // The slot passes to the first waiter, which resumes here; active stays.
  Completer<void> next = std::move(_waiters.front());
  _waiters.pop_front();
  next.complete();
}

}  // namespace ov
