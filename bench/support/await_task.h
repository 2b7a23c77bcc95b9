#pragma once

// A coroutine's result awaited from the Qt loop of a benchmark's main thread, so that the
// figures hold the hops to a worker and back as the app's callers meet them.

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <optional>

namespace ov::bench {

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  bool done = false;
  std::optional<T> value;
  auto watcher = [](QCoro::Task<T> t, bool* d, std::optional<T>* v) -> QCoro::Task<void> {
    T result = co_await std::move(t);  // held in a variable: GCC 12 and co_await in arguments
    v->emplace(std::move(result));
    *d = true;
  }(std::move(task), &done, &value);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return std::move(*value);
}

}  // namespace ov::bench
