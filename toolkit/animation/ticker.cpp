/*
 * Runs a callback frame after frame by booking one scheduler callback at a time and booking the
 * next after each tick. _frameId is nonzero while a callback is booked, which keeps start(),
 * unmuting and tick() from booking two. The completer settles the run's future when the run stops
 * or the ticker is destroyed.
 */
#include "toolkit/animation/ticker.h"

#include "toolkit/scheduler/scheduler.h"

namespace tk {

TickerFuture TickerFuture::complete() {
  TickerFuture f;
  Completer<bool> c;
  f._settled = c.future();
  c.complete(true);
  return f;
}

Ticker::Ticker(TickerCallback onTick, QString debugLabel)
    : _onTick(std::move(onTick)), _label(std::move(debugLabel)) {}

Ticker::~Ticker() {
  *_alive = false;
  if (onDestroyed) onDestroyed(this);
  unscheduleTick();
  // A ticker destroyed mid-run is cancelled, so awaiting code is not left hanging.
  if (_completer) _completer->complete(false);
}

bool Ticker::isTicking() const {
  return _active && !_muted && Scheduler::instance().framesEnabled();
}

TickerFuture Ticker::start() {
  _completer = std::make_unique<Completer<bool>>();
  _future = TickerFuture{};
  _future._settled = _completer->future();
  _active = true;
  // A negative start time means not yet known: tick() fills it from its first time stamp, so that
  // tick reports zero.
  _startTime = Duration(-1);
  if (shouldScheduleTick()) scheduleTick();
  // Started inside the transient phase, the first tick is this frame's time stamp.
  if (Scheduler::instance().phase() > SchedulerPhase::idle &&
      Scheduler::instance().phase() < SchedulerPhase::postFrameCallbacks)
    _startTime = Scheduler::instance().currentFrameTimeStamp();
  return _future;
}

void Ticker::stop(bool canceled) {
  if (!_active) return;
  _active = false;
  _startTime = Duration(-1);
  unscheduleTick();
  // Moved out before completing, so a start() made during complete() can install a new completer
  // without destroying the one in use.
  auto c = std::move(_completer);
  if (c) c->complete(!canceled);
}

// _startTime is left alone: muted at 100 ms and unmuted at 300 ms, a run resumes near 300.
void Ticker::setMuted(bool muted) {
  if (_muted == muted) return;
  _muted = muted;
  if (muted)
    unscheduleTick();
  else if (shouldScheduleTick())
    scheduleTick();
}

void Ticker::absorbTicker(Ticker& original) {
  if (original._active) {
    _active = true;
    _startTime = original._startTime;
    // With its completer gone, the original can no longer settle the future, even when destroyed.
    _completer = std::move(original._completer);
    _future = original._future;
    if (shouldScheduleTick()) scheduleTick();
    original._active = false;
    original.unscheduleTick();
  }
}

void Ticker::tick(Duration timeStamp) {
  // Cleared first because this booking is spent; otherwise shouldScheduleTick() would refuse the
  // next one.
  _frameId = 0;
  if (_startTime.count() < 0) _startTime = timeStamp;
  // This copy keeps the flag readable after the callback destroys the ticker.
  auto alive = _alive;
  _onTick(timeStamp - _startTime);
  // The callback may have stopped the run or destroyed this ticker.
  if (*alive && shouldScheduleTick()) scheduleTick();
}

void Ticker::scheduleTick() {
  _frameId = Scheduler::instance().scheduleFrameCallback([this](Duration t) { tick(t); }, true);
}

void Ticker::unscheduleTick() {
  if (_frameId) Scheduler::instance().cancelFrameCallback(_frameId);
  _frameId = 0;
}

PlainTickerProvider& PlainTickerProvider::shared() {
  static PlainTickerProvider p;
  return p;
}

}  // namespace tk
