#pragma once

// Spreads many listener calls over frames: at most four a frame, oldest pending first, so that
// hundreds of row listeners do not all rebuild in one frame. A listener notified again while it
// waits keeps its place and runs once. A listener that throws is reported and the rest go on.

#include <QString>

#include "app/tavik_ui/guard/view_guard.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ov {

class StaggeredNotifier {
 public:
  using Callback = std::function<void()>;
  using Id = uint64_t;
  // Told of a listener that threw: the error and "while notifying <type> listeners".
  using ErrorReporter = std::function<void(std::exception_ptr, const QString& context)>;

  static constexpr int kBatch = 4;

  // `report` none: the error goes to the log.
  explicit StaggeredNotifier(ErrorReporter report = {});
  virtual ~StaggeredNotifier() = default;
  StaggeredNotifier(const StaggeredNotifier&) = delete;
  StaggeredNotifier& operator=(const StaggeredNotifier&) = delete;

  Id addListener(Callback callback);
  void removeListener(Id id);
  bool hasListeners() const { return !_listeners.empty(); }
  // Every listener joins the pending ones (those waiting keep their place).
  void notify();
  // One callback, listener or not, joins the pending ones.
  void schedule(Callback callback);
  void dispose();
  bool disposed() const { return _disposed; }
  size_t pendingCount() const { return _pending.size(); }

 protected:
  // The name the error context gives.
  virtual QString typeName() const { return QStringLiteral("StaggeredNotifier"); }

 private:
  void pend(Id id, Callback callback);
  void scheduleFlush();
  void flush();

  ErrorReporter _report;
  std::vector<std::pair<Id, Callback>> _listeners;   // insertion order
  std::vector<std::pair<Id, Callback>> _pending;     // oldest first
  Id _next = 1;
  bool _scheduled = false;
  bool _disposed = false;
  tavik::ViewGuard _guard;
};

}  // namespace ov
