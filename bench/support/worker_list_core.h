#pragma once

// A core of the benchmarks' own that answers "connection.list" as the pipe client hands a large
// reply to its model: decoded from its text on a worker of the pool, the result back on the UI
// loop. Every other call answers otherAnswer(). Shared by the live pages' benchmarks.

#include <QCoreApplication>
#include <QTimer>

#include <any>
#include <chrono>
#include <memory>
#include <string>

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/core/core_handler_interface.h"

namespace benchsupport {

class WorkerListCore : public ov::CoreHandlerInterface {
 public:
  std::shared_ptr<const std::string> list = std::make_shared<const std::string>(R"({"connections":[]})");
  int calls = 0;    // lists asked for
  int answers = 0;  // lists handed back to the loop

  // The next answer: `connections`, an array.
  void setConnections(ov::Json connections) {
    list = std::make_shared<const std::string>(ov::Json{{"connections", std::move(connections)}}.dump());
  }

 protected:
  virtual std::any otherAnswer(ov::CoreMethod) { return std::any(ov::Json()); }

  QCoro::Task<std::any> _call(ov::CoreMethod method, ov::Json, std::optional<ov::CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    if (method == ov::CoreMethod::connectionList && model && model->fromText) {
      ++calls;
      auto decoding = ov::compute([](ov::CoreResultModel m, std::shared_ptr<const std::string> text) { return m.fromText(*text); },
                                  *model, list);
      std::any decoded = co_await std::move(decoding);
      ++answers;
      co_return decoded;
    }
    co_return otherAnswer(method);
  }
};

// Turns the loop until the core has handed back more than `before` lists (at most 10 s). The
// loop sleeps while the worker decodes, as the program's does: a turn with a time limit would
// return at once and spin, counting the wait as the UI thread's CPU.
inline bool awaitList(const WorkerListCore& core, int before) {
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(std::chrono::seconds(10));
  while (core.answers <= before && limit.isActive())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  return core.answers > before;
}

// Every list asked for so far handed back (at most 10 s each).
inline void awaitAllLists(const WorkerListCore& core) {
  while (core.answers < core.calls && awaitList(core, core.answers)) {
  }
}

}  // namespace benchsupport
