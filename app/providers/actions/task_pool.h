#pragma once

// At most a fixed number of asynchronous tasks in progress; the rest wait first come, first
// served. A freed slot goes straight to the first waiter, so a newcomer never overtakes one.
// Used on the UI loop only.
//
//   TaskPool pool(32);
//   const qint64 delay = co_await pool.run([&] { return testDelay(proxy); });

#include <deque>
#include <functional>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

#include "app/common/future.h"

namespace ov {

namespace detail {
template <class T>
struct PoolTaskValue;
template <class T>
struct PoolTaskValue<QCoro::Task<T>> {
  using Type = T;
};
}  // namespace detail

class TaskPool final {
 public:
  explicit TaskPool(int limit);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs the task (a callable answering a QCoro::Task) once a slot is free; answers its result or
  // rethrows its failure, which reaches this caller only.
  template <class F>
  auto run(F task) -> QCoro::Task<typename detail::PoolTaskValue<std::invoke_result_t<F&>>::Type>;

  // Free slots while nobody waits, else 0.
  int idleSlots() const { return _waiters.empty() ? _limit - _active : 0; }
  int limit() const { return _limit; }

 private:
  // Ends a task's hold on its slot however the task ends.
  struct Slot {
    TaskPool* pool;
    ~Slot() { pool->release(); }
  };
  SharedFuture<void> acquire();
  void release();

  int _limit;
  int _active = 0;
  std::deque<Completer<void>> _waiters;
};

template <class F>
auto TaskPool::run(F task) -> QCoro::Task<typename detail::PoolTaskValue<std::invoke_result_t<F&>>::Type> {
  using T = typename detail::PoolTaskValue<std::invoke_result_t<F&>>::Type;
  SharedFuture<void> turn = acquire();
  co_await turn;
  Slot slot{this};
  if constexpr (std::is_void_v<T>) {
    co_await task();
  } else {
    T value = co_await task();
    co_return value;
  }
}

}  // namespace ov
