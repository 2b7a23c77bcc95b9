#pragma once

// Runs a computation on a background worker and delivers only the latest result: `run` replaces
// any arguments still waiting, a result computed for arguments overtaken by a newer `run` (or a
// `cancel`) is dropped, and at most one worker runs at a time. A failed computation is logged
// and the next waiting arguments are taken. Owned by the UI loop; the work gets its own copies.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/async.h"
#include "app/common/print.h"

namespace ov {

template <class In, class Out>
class LatestCompute final {
 public:
  LatestCompute(std::function<Out(In)> work, std::function<void(Out)> deliver)
      : _s(std::make_shared<State>()) {
    _s->work = std::move(work);
    _s->deliver = std::move(deliver);
  }
  ~LatestCompute() {
    _s->alive = false;
    _s->pending.reset();
  }
  LatestCompute(const LatestCompute&) = delete;
  LatestCompute& operator=(const LatestCompute&) = delete;

  void run(In arguments) {
    ++_s->runs;
    _s->pending = std::move(arguments);
    if (!_s->running) {
      [[maybe_unused]] auto task = drain(_s);
    }
  }
  void cancel() {
    ++_s->runs;
    _s->pending.reset();
  }
  bool isRunning() const { return _s->running; }

 private:
  struct State {
    std::function<Out(In)> work;
    std::function<void(Out)> deliver;
    std::optional<In> pending;
    quint64 runs = 0;
    bool running = false;
    bool alive = true;
  };

  static QCoro::Task<void> drain(std::shared_ptr<State> s) {
    s->running = true;
    while (s->alive && s->pending) {
      In arguments = std::move(*s->pending);
      s->pending.reset();
      const quint64 taken = s->runs;
      std::optional<Out> result;
      std::exception_ptr failure;
      auto task = compute(s->work, std::move(arguments));
      try {
        result = co_await task;
      } catch (...) {
        failure = std::current_exception();
      }
      if (!s->alive) break;
      if (failure)
        commonPrint().log(QStringLiteral("Background compute failed: ") + compactError(failure), LogLevel::warning);
      else if (s->runs == taken)
        s->deliver(std::move(*result));
    }
    s->running = false;
  }

  std::shared_ptr<State> _s;
};

}  // namespace ov
