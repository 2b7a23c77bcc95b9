/*
 * Queues callbacks and runs them in small batches from frame callbacks. notify and schedule both
 * fill _pending through pend, then scheduleFlush asks for one frame; its flush runs up to kBatch
 * entries and asks for another frame while entries remain. After dispose the queue is empty and no
 * further frame is requested.
 */
#include "app/common/ui/staggered_notifier.h"

#include "app/common/print.h"
#include "toolkit/scheduler/scheduler.h"

#include <algorithm>

namespace ov {

StaggeredNotifier::StaggeredNotifier(ErrorReporter report) : _report(std::move(report)) {
  if (!_report)
    _report = [](std::exception_ptr error, const QString& context) {
      commonPrint().log(context + QStringLiteral(": ") + compactError(error), LogLevel::error);
    };
}

StaggeredNotifier::Id StaggeredNotifier::addListener(Callback callback) {
  // Ids are handed out in rising order and shared with schedule, so a one-off callback cannot be
  // mistaken for a listener.
  const Id id = _next++;
  _listeners.emplace_back(id, std::move(callback));
  return id;
}

void StaggeredNotifier::removeListener(Id id) {
  auto same = [id](const auto& entry) { return entry.first == id; };
  std::erase_if(_listeners, same);
  // The queued copy goes too; otherwise a removed listener would still run in a later frame.
  std::erase_if(_pending, same);
}

void StaggeredNotifier::pend(Id id, Callback callback) {
  if (std::none_of(_pending.begin(), _pending.end(), [id](const auto& e) { return e.first == id; }))
    _pending.emplace_back(id, std::move(callback));
}

void StaggeredNotifier::notify() {
  for (const auto& [id, callback] : _listeners) pend(id, callback);
  scheduleFlush();
}

void StaggeredNotifier::schedule(Callback callback) {
  // A fresh id each time means the same callback scheduled twice runs twice, unlike a listener
  // notified twice.
  pend(_next++, std::move(callback));
  scheduleFlush();
}

void StaggeredNotifier::dispose() {
  _disposed = true;
  _listeners.clear();
  _pending.clear();
}

void StaggeredNotifier::scheduleFlush() {
  if (_scheduled || _pending.empty() || _disposed) return;
  _scheduled = true;
  tk::Scheduler::instance().scheduleFrameCallback(_guard.bind([this](tk::Duration) {
    // Cleared before flush, whose closing scheduleFlush would otherwise return early and leave the
    // rest waiting.
    _scheduled = false;
    flush();
  }));
  tk::Scheduler::instance().scheduleFrame();
}

void StaggeredNotifier::flush() {
  for (int i = 0; i < kBatch; ++i) {
    // Checked before each call, since the previous callback may have disposed the notifier or
    // removed waiting listeners.
    if (_disposed || _pending.empty()) return;
    // Taken out of the queue before it runs, because the callback may change _pending itself. A
    // listener that calls notify from here is queued again at the end.
    Callback callback = std::move(_pending.front().second);
    _pending.erase(_pending.begin());
    try {
      callback();
    } catch (...) {
      _report(std::current_exception(), QStringLiteral("while notifying ") + typeName() + QStringLiteral(" listeners"));
    }
  }
  // Ten waiting callbacks take three frames: 4, 4 and 2.
  scheduleFlush();
}

}  // namespace ov
