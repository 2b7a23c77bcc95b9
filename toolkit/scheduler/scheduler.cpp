/*
 * Runs frames, timers and microtasks from queues, at the times its clock calls back. Requests go
 * out through clock(); work comes in through handleFrame, runDueTimers and drainMicrotasks. A
 * frame runs transient callbacks, microtasks, persistent callbacks and post-frame callbacks in
 * that order, then completes the end-of-frame future and drains once more. Timer and Stopwatch use
 * the single Scheduler instance, so they follow whichever clock is installed.
 */
#include "toolkit/scheduler/scheduler.h"

#include "toolkit/scheduler/frame_clock.h"

namespace tk {

Scheduler& Scheduler::instance() {
  static Scheduler s;
  return s;
}

FrameClock& Scheduler::clock() {
  if (!_clock) {
    if (!_realClock) {
      _realClock = std::make_unique<RealFrameClock>();
      _realClock->setScheduler(this);
    }
    _clock = _realClock.get();
  }
  return *_clock;
}

void Scheduler::setClock(FrameClock* c) {
  resetState();
  _clock = c;
  if (_clock) _clock->setScheduler(this);
}

void Scheduler::resetState() {
  // Persistent callbacks and the id counters survive a reset, so an id handed out earlier does not
  // come to name a newer callback or timer.
  _transient.clear();
  _running.clear();
  _postFrame.clear();
  _microtasks.clear();
  _timers.clear();
  _endOfFrame.reset();
  _frameScheduled = false;
  _phase = SchedulerPhase::idle;
  _inFrame = false;
}

Duration Scheduler::now() { return clock().now(); }

int Scheduler::scheduleFrameCallback(FrameCallback cb, bool rescheduling) {
  (void)rescheduling;
  scheduleFrame();
  int id = ++_nextCallbackId;
  _transient.emplace(id, Transient{std::move(cb)});
  return id;
}

void Scheduler::cancelFrameCallback(int id) {
  _transient.erase(id);
  _running.erase(id);
}

int Scheduler::addPersistentFrameCallback(FrameCallback cb) {
  int id = ++_nextCallbackId;
  _persistent.emplace_back(id, std::move(cb));
  return id;
}

void Scheduler::removePersistentFrameCallback(int id) {
  // Only emptied here, because erasing during a frame would shift the entries under handleFrame's
  // index and skip one. handleFrame sweeps the empty ones out at its end.
  for (auto& p : _persistent)
    if (p.first == id) p.second = nullptr;
  if (!_inFrame) std::erase_if(_persistent, [](auto& p) { return !p.second; });
}

void Scheduler::addPostFrameCallback(FrameCallback cb) { _postFrame.push_back(std::move(cb)); }

Future<Unit> Scheduler::endOfFrame() {
  if (!_endOfFrame) {
    _endOfFrame = std::make_unique<Completer<Unit>>();
    // In any other phase the running frame completes the future at its own end.
    if (_phase == SchedulerPhase::idle) scheduleFrame();
  }
  return _endOfFrame->future();
}

void Scheduler::scheduleFrame() {
  if (_frameScheduled || !_framesEnabled) return;
  _frameScheduled = true;
  clock().requestFrame();
}

void Scheduler::setFramesEnabled(bool enabled) {
  if (_framesEnabled == enabled) return;
  _framesEnabled = enabled;
  // Callbacks added while frames were off could not request one, so the request is made up for
  // here.
  if (enabled && (!_transient.empty() || _endOfFrame)) scheduleFrame();
}

void Scheduler::scheduleMicrotask(std::function<void()> task) {
  _microtasks.push_back(std::move(task));
  clock().requestMicrotasks();
}

void Scheduler::drainMicrotasks() {
  // Tasks queued by tasks run in the same drain.
  for (size_t i = 0; i < _microtasks.size(); ++i) {
    // Moved out before the call, since a task that queues another can make the vector reallocate.
    auto task = std::move(_microtasks[i]);
    task();
  }
  _microtasks.clear();
}

TimerId Scheduler::startTimer(Duration delay, std::function<void()> cb) {
  TimerId id = ++_nextTimer;
  Duration due = now() + std::max(Duration(0), delay);
  // The id breaks ties, so timers due at the same time fire in the order they were started.
  _timers.emplace(std::make_pair(due, id), std::move(cb));
  clock().requestWake(_timers.begin()->first.first);
  return id;
}

void Scheduler::cancelTimer(TimerId id) {
  for (auto it = _timers.begin(); it != _timers.end(); ++it) {
    if (it->first.second == id) {
      _timers.erase(it);
      return;
    }
  }
}

Duration Scheduler::nextTimerDeadline() const {
  return _timers.empty() ? Duration(-1) : _timers.begin()->first.first;
}

int Scheduler::runDueTimers(Duration t) {
  int fired = 0;
  while (!_timers.empty() && _timers.begin()->first.first <= t) {
    auto cb = std::move(_timers.begin()->second);
    // Erased before the call, so the callback may start or cancel timers freely; the loop then
    // looks up the earliest one afresh.
    _timers.erase(_timers.begin());
    cb();
    ++fired;
    drainMicrotasks();
  }
  return fired;
}

void Scheduler::handleFrame() {
  if (_inFrame) return;
  _inFrame = true;
  // Cleared before any callback runs, so that scheduleFrame called from one requests a further
  // frame.
  _frameScheduled = false;
  _frameTime = now();

  _phase = SchedulerPhase::transientCallbacks;
  _running.clear();
  _running.swap(_transient);
  // One at a time off the front: a callback may cancel any later one of the frame.
  while (!_running.empty()) {
    FrameCallback cb = std::move(_running.begin()->second.cb);
    _running.erase(_running.begin());
    cb(_frameTime);
  }

  _phase = SchedulerPhase::midFrameMicrotasks;
  drainMicrotasks();

  _phase = SchedulerPhase::persistentCallbacks;
  for (size_t i = 0; i < _persistent.size(); ++i) {
    // A copy, because the callback may remove itself or add others and so move the vector. One
    // added here still runs in this frame.
    auto cb = _persistent[i].second;
    if (cb) cb(_frameTime);
  }

  _phase = SchedulerPhase::postFrameCallbacks;
  // Taken out first, so a callback added by one of these waits for the next frame.
  auto post = std::move(_postFrame);
  _postFrame.clear();
  for (auto& cb : post) cb(_frameTime);
  auto eof = std::move(_endOfFrame);

  _phase = SchedulerPhase::idle;
  _inFrame = false;
  std::erase_if(_persistent, [](auto& p) { return !p.second; });
  // Completed once the phase is idle and _endOfFrame is empty, so a new endOfFrame call gets a
  // fresh future and schedules a frame for it.
  if (eof) eof->complete();
  drainMicrotasks();
}

void Timer::start(Duration delay, std::function<void()> cb) {
  cancel();
  auto* self = this;
  _id = Scheduler::instance().startTimer(delay, [self, cb = std::move(cb)] {
    // Cleared first, so the callback sees the timer as inactive and can start it again.
    self->_id = 0;
    cb();
  });
}

void Timer::cancel() {
  if (_id) Scheduler::instance().cancelTimer(_id);
  _id = 0;
}

void Stopwatch::start() {
  if (_running) return;
  _running = true;
  _startedAt = Scheduler::instance().now();
}

void Stopwatch::stop() {
  if (!_running) return;
  _accumulated += Scheduler::instance().now() - _startedAt;
  _running = false;
}

void Stopwatch::reset() {
  _accumulated = Duration(0);
  // A running stopwatch keeps running and counts from zero again.
  if (_running) _startedAt = Scheduler::instance().now();
}

Duration Stopwatch::elapsed() const {
  return _accumulated + (_running ? Scheduler::instance().now() - _startedAt : Duration(0));
}

}  // namespace tk
