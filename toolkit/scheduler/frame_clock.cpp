/*
 * Turns a scheduler's requests into calls back to it, on real time through Qt or on time moved by
 * hand. The real clock arms one single-shot timer for frames and one for wakes, and posts one
 * queued call for microtasks. The manual clock ignores wake requests and asks the scheduler for
 * its next deadline as time advances.
 */
#include "toolkit/scheduler/frame_clock.h"

#include "toolkit/scheduler/scheduler.h"

#include <QCoreApplication>
#include <algorithm>

namespace tk {

RealFrameClock::RealFrameClock() {
  _elapsed.start();
  _frameTimer.setSingleShot(true);
  _frameTimer.setTimerType(Qt::PreciseTimer);
  _wakeTimer.setSingleShot(true);
  _wakeTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&_frameTimer, &QTimer::timeout, this, [this] {
    _lastFrame = now();
    if (_scheduler) _scheduler->handleFrame();
  });
  QObject::connect(&_wakeTimer, &QTimer::timeout, this, [this] {
    _wakeAt = Duration(-1);
    if (!_scheduler) return;
    _scheduler->runDueTimers(now());
    Duration next = _scheduler->nextTimerDeadline();
    if (next.count() >= 0) requestWake(next);
  });
}

Duration RealFrameClock::now() const { return Duration(_elapsed.nsecsElapsed() / 1000); }

void RealFrameClock::setRefreshRate(double hz) { _hz = hz > 1 ? hz : 60; }

void RealFrameClock::requestFrame() {
  if (_frameTimer.isActive()) return;
  // Keep the frame cadence: the next frame is one refresh interval after the last one.
  const Duration interval = fromSeconds(1.0 / _hz);
  const Duration wait = std::max(Duration(0), _lastFrame + interval - now());
  // Rounds microseconds up to whole milliseconds, so a wait of 16,667 becomes 17 ms and the frame
  // does not come early.
  _frameTimer.start(int((wait.count() + 999) / 1000));
}

void RealFrameClock::requestWake(Duration deadline) {
  // An armed wake that is no later will do, as its handler asks for the next deadline; an earlier
  // deadline restarts the timer.
  if (_wakeAt.count() >= 0 && _wakeAt <= deadline && _wakeTimer.isActive()) return;
  _wakeAt = deadline;
  const Duration wait = std::max(Duration(0), deadline - now());
  _wakeTimer.start(int((wait.count() + 999) / 1000));
}

void RealFrameClock::requestMicrotasks() {
  if (_microtasksPosted) return;
  _microtasksPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _microtasksPosted = false;
        if (_scheduler) _scheduler->drainMicrotasks();
      },
      Qt::QueuedConnection);
}

bool ManualFrameClock::pump(Duration by) {
  elapse(by);
  if (_scheduler) _scheduler->drainMicrotasks();
  if (!_frameRequested || !_scheduler) return false;
  _frameRequested = false;
  _scheduler->handleFrame();
  return true;
}

void ManualFrameClock::elapse(Duration by) {
  const Duration target = _now + by;
  if (_scheduler) {
    _scheduler->drainMicrotasks();
    for (;;) {
      Duration next = _scheduler->nextTimerDeadline();
      if (next.count() < 0 || next > target) break;
      // An overdue deadline must not turn time back. With timers at 10 and 30, advancing from 0 by
      // 20 fires the first at 10 and ends at 20.
      _now = std::max(_now, next);
      _scheduler->runDueTimers(_now);
    }
  }
  _now = target;
}

}  // namespace tk
