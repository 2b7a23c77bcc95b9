#pragma once
#include "toolkit/foundation/future.h"
#include "toolkit/foundation/time.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tk {

class FrameClock;

enum class SchedulerPhase {
  idle,
  transientCallbacks,    // tickers and other animation callbacks
  midFrameMicrotasks,    // microtasks queued by the transient callbacks
  persistentCallbacks,   // build, layout, paint, composite
  postFrameCallbacks,
};

using FrameCallback = std::function<void(Duration timeStamp)>;
using TimerId = quint64;

// The process-wide frame scheduler. It runs on the UI thread only.
class Scheduler final {
 public:
  static Scheduler& instance();

  // Installs the clock that drives frames and timers (nullptr restores the real clock). Pending
  // callbacks, timers and microtasks are dropped, so a test starts clean.
  void setClock(FrameClock* clock);
  FrameClock& clock();
  Duration now();

  // Transient callbacks run once at the start of the next frame with its time stamp.
  int scheduleFrameCallback(FrameCallback cb, bool rescheduling = false);
  void cancelFrameCallback(int id);
  // Callbacks scheduled for the next frame that have not run yet (running animations).
  int transientCallbackCount() const { return int(_transient.size()); }

  // Persistent callbacks run in every frame, after the transient ones, in the order added.
  int addPersistentFrameCallback(FrameCallback cb);
  void removePersistentFrameCallback(int id);
  // Post-frame callbacks run once at the end of the next frame.
  void addPostFrameCallback(FrameCallback cb);
  // Completes at the end of the next frame (scheduling one if none is pending).
  Future<Unit> endOfFrame();

  void scheduleFrame();
  bool hasScheduledFrame() const { return _frameScheduled; }
  SchedulerPhase phase() const { return _phase; }
  Duration currentFrameTimeStamp() const { return _frameTime; }
  // Whether frames are produced at all (false while the app is in the background).
  bool framesEnabled() const { return _framesEnabled; }
  void setFramesEnabled(bool enabled);

  void scheduleMicrotask(std::function<void()> task);
  void drainMicrotasks();
  bool hasMicrotasks() const { return !_microtasks.empty(); }

  TimerId startTimer(Duration delay, std::function<void()> cb);
  void cancelTimer(TimerId id);
  // Earliest due time of a pending timer, or a negative duration when none.
  Duration nextTimerDeadline() const;
  // Runs timers due at or before `now`, one at a time in due order, draining microtasks after
  // each. Returns the number fired.
  int runDueTimers(Duration now);
  // Runs a frame at the clock's current time.
  void handleFrame();

 private:
  Scheduler() = default;
  void resetState();

  FrameClock* _clock = nullptr;
  std::unique_ptr<FrameClock> _realClock;
  struct Transient {
    FrameCallback cb;
  };
  std::map<int, Transient> _transient;
  // The transient callbacks of the frame being run that have not run yet (swapped out of
  // `_transient`, so callbacks scheduled meanwhile wait for the next frame); cancelling one
  // reaches it here too.
  std::map<int, Transient> _running;
  int _nextCallbackId = 0;
  std::vector<std::pair<int, FrameCallback>> _persistent;
  std::vector<FrameCallback> _postFrame;
  std::vector<std::function<void()>> _microtasks;
  std::multimap<std::pair<Duration, TimerId>, std::function<void()>> _timers;
  TimerId _nextTimer = 0;
  std::unique_ptr<Completer<Unit>> _endOfFrame;
  SchedulerPhase _phase = SchedulerPhase::idle;
  Duration _frameTime{0};
  bool _frameScheduled = false;
  bool _framesEnabled = true;
  bool _inFrame = false;
};

// A one-shot timer on the scheduler's clock. Cancelled when destroyed.
class Timer final {
 public:
  Timer() = default;
  Timer(Duration delay, std::function<void()> cb) { start(delay, std::move(cb)); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }
  void start(Duration delay, std::function<void()> cb);
  void cancel();
  bool isActive() const { return _id != 0; }

 private:
  TimerId _id = 0;
};

// Measures time on the scheduler's clock.
class Stopwatch final {
 public:
  void start();
  void stop();
  void reset();
  bool isRunning() const { return _running; }
  Duration elapsed() const;

 private:
  Duration _startedAt{0};
  Duration _accumulated{0};
  bool _running = false;
};

}  // namespace tk
