#pragma once
#include "toolkit/foundation/time.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tk {

class Scheduler;

// Drives a scheduler: tells time and arranges for frames, timers and microtasks to run.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual Duration now() const = 0;
  // The scheduler wants handleFrame() soon.
  virtual void requestFrame() = 0;
  // The scheduler wants runDueTimers() at `deadline` (a time of now()).
  virtual void requestWake(Duration deadline) = 0;
  // The scheduler wants drainMicrotasks() as soon as the current event finishes.
  virtual void requestMicrotasks() = 0;
  void setScheduler(Scheduler* s) { _scheduler = s; }

 protected:
  Scheduler* _scheduler = nullptr;
};

// Real time on the Qt event loop. Frames come from a precise timer at the display's refresh
// interval, and only while someone asks for them, so an idle window costs nothing.
class RealFrameClock final : public QObject, public FrameClock {
 public:
  RealFrameClock();
  Duration now() const override;
  void requestFrame() override;
  void requestWake(Duration deadline) override;
  void requestMicrotasks() override;
  void setRefreshRate(double hz);
  double refreshRate() const { return _hz; }

 private:
  QElapsedTimer _elapsed;
  QTimer _frameTimer;
  QTimer _wakeTimer;
  Duration _lastFrame{-1000000};
  Duration _wakeAt{-1};
  bool _microtasksPosted = false;
  double _hz = 60;
};

// Time that moves only when a test says so. pump() advances it, firing timers at their due
// times and running a frame at the end when one was requested.
class ManualFrameClock final : public FrameClock {
 public:
  Duration now() const override { return _now; }
  void requestFrame() override { _frameRequested = true; }
  void requestWake(Duration) override {}
  void requestMicrotasks() override {}
  bool frameRequested() const { return _frameRequested; }

  // Advances time by `by`, firing due timers and microtasks on the way, then runs one frame
  // if one is requested. Returns whether a frame ran.
  bool pump(Duration by = Duration(0));
  // Advances time without running a frame.
  void elapse(Duration by);

 private:
  Duration _now{0};
  bool _frameRequested = false;
};

}  // namespace tk
