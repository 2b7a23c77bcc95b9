/*
 * Runs a double along a Simulation, one step per ticker callback. The methods that start a run set
 * the direction, call stop() to end the previous run and pass a simulation to startSimulation();
 * tick() then samples it, clamps the result and notifies until the simulation is done or something
 * stops it. _direction decides which moving or settled status is reported, and _lastReported keeps
 * status listeners from hearing the same status twice in a row. A zero-length run skips the ticker
 * and settles at once.
 */
#include "toolkit/animation/animation_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

namespace {

class InterpolationSimulation final : public Simulation {
 public:
  InterpolationSimulation(double begin, double end, Duration duration, CurveRef curve)
      : _begin(begin), _end(end), _duration(inSeconds(duration)), _curve(std::move(curve)) {}
  // The stored begin and end are returned as they are, so neither rounding nor the curve can shift
  // them. animateToInternal() handles a zero duration itself, so the division is never by zero.
  double x(double t) const override {
    const double u = std::clamp(t / _duration, 0.0, 1.0);
    if (u == 0.0) return _begin;
    if (u == 1.0) return _end;
    return _begin + (_end - _begin) * (_curve ? _curve->transform(u) : u);
  }
  double dx(double t) const override {
    const double e = tolerance().time;
    return (x(t + e) - x(t - e)) / (2.0 * e);
  }
  bool isDone(double t) const override { return t > _duration; }

 private:
  double _begin, _end, _duration;
  CurveRef _curve;
};

class RepeatingSimulation final : public Simulation {
 public:
  RepeatingSimulation(double initial, double min, double max, bool reverse, Duration period,
                      std::optional<int> count, std::function<void(bool reversing)> directionSetter)
      : _min(min), _max(max), _reverse(reverse), _period(inSeconds(period)), _count(count),
        _setDirection(std::move(directionSetter)) {
    // Turns the starting value into a time offset, so the run begins where the value is: 0.25 in
    // 0..1 with a 2 s period starts 0.5 s in. Equal bounds would divide by zero.
    _t0 = (max == min) ? 0.0 : std::clamp((initial - min) / (max - min), 0.0, 1.0) * _period;
  }
  double x(double t) const override {
    double total = t + _t0;
    if (_count) total = std::min(total, *_count * _period);
    const double u = total / _period;
    double cycle = std::floor(u);
    double frac = u - cycle;
    // At the cap, u would read as the start of another cycle, so it is counted as the end of the
    // last one. With a count of 2 and reversing, cycle becomes 1, which runs backwards, and the
    // run ends at _min.
    if (_count && total >= *_count * _period) {
      frac = 1.0;
      cycle -= 1;
    }
    const bool backwards = _reverse && (long long)(cycle) % 2 == 1;
    // Sampling has a side effect: it writes the controller's _direction and _status, so tick()
    // must call x() before it picks the final status.
    _setDirection(backwards);
    const double f = backwards ? 1.0 - frac : frac;
    return _min + (_max - _min) * f;
  }
  double dx(double) const override { return (_max - _min) / _period; }
  bool isDone(double t) const override { return _count && t + _t0 >= *_count * _period; }

 private:
  double _min, _max;
  bool _reverse;
  double _period;
  std::optional<int> _count;
  std::function<void(bool)> _setDirection;
  double _t0;
};

}  // namespace

AnimationController::AnimationController(TickerProvider& vsync, Duration d,
                                         std::optional<Duration> rd, std::optional<double> value,
                                         double lowerBound, double upperBound)
    : duration(d), reverseDuration(rd), _lower(lowerBound), _upper(upperBound) {
  _ticker = vsync.createTicker([this](Duration e) { tick(e); });
  internalSetValue(value ? *value : _lower);
  _lastReported = _status;
}

std::shared_ptr<AnimationController> AnimationController::unbounded(TickerProvider& vsync,
                                                                    double value, Duration d) {
  const double inf = std::numeric_limits<double>::infinity();
  return std::make_shared<AnimationController>(vsync, d, std::nullopt, value, -inf, inf);
}

// The ticker's callback holds a raw this. Left to member destruction, the ticker would go after
// _simulation and _lastElapsed, which tick() uses.
AnimationController::~AnimationController() { _ticker.reset(); }

double AnimationController::clampValue(double v) const { return std::clamp(v, _lower, _upper); }

void AnimationController::internalSetValue(double v) {
  _value = clampValue(v);
  // Exact comparison works because clamping returns the bound itself. Between the bounds the last
  // direction supplies the status, even with nothing running.
  if (_value == _lower)
    _status = AnimationStatus::dismissed;
  else if (_value == _upper)
    _status = AnimationStatus::completed;
  else
    _status = _direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
}

void AnimationController::setValue(double v) {
  stop();
  internalSetValue(v);
  notifyListeners();
  checkStatusChanged();
}

double AnimationController::velocity() const {
  if (!isAnimating() || !_simulation || !_lastElapsed) return 0.0;
  return _simulation->dx(inSeconds(*_lastElapsed));
}

TickerFuture AnimationController::forward(std::optional<double> from) {
  _direction = Direction::forward;
  if (from) setValue(*from);
  return animateToInternal(_upper, std::nullopt, nullptr);
}

TickerFuture AnimationController::reverse(std::optional<double> from) {
  _direction = Direction::reverse;
  if (from) setValue(*from);
  return animateToInternal(_lower, std::nullopt, nullptr);
}

TickerFuture AnimationController::animateTo(double target, std::optional<Duration> d, CurveRef curve) {
  _direction = Direction::forward;
  return animateToInternal(target, d, std::move(curve));
}

TickerFuture AnimationController::animateBack(double target, std::optional<Duration> d, CurveRef curve) {
  _direction = Direction::reverse;
  return animateToInternal(target, d, std::move(curve));
}

TickerFuture AnimationController::animateToInternal(double target, std::optional<Duration> d,
                                                    CurveRef curve) {
  Duration simDuration(0);
  if (!d) {
    const double range = _upper - _lower;
    // Without an explicit duration, the time is scaled to the distance left: from 0.25 to 1 in a
    // 0..1 range, 200 ms become 150 ms. An infinite or empty range has no usable fraction and
    // takes the full duration.
    const double remaining = std::isfinite(range) && range > 0 ? std::abs(target - _value) / range : 1.0;
    const Duration directional =
        (_direction == Direction::reverse && reverseDuration) ? *reverseDuration : duration;
    simDuration = Duration(qint64(double(directional.count()) * remaining));
  } else if (target != _value) {
    simDuration = *d;
  }
  stop();
  if (simDuration.count() == 0) {
    if (_value != target) {
      _value = clampValue(target);
      notifyListeners();
    }
    // The direction, not the position, picks the settled status: animateTo(0.5) with a zero
    // duration reports completed.
    _status = _direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
    checkStatusChanged();
    return TickerFuture::complete();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(_value, target, simDuration, std::move(curve)));
}

TickerFuture AnimationController::repeat(std::optional<double> min, std::optional<double> max,
                                         bool reverse, std::optional<Duration> period,
                                         std::optional<int> count) {
  const double lo = min ? *min : _lower;
  const double hi = max ? *max : _upper;
  const Duration p = period ? *period : duration;
  stop();
  _direction = Direction::forward;
  return startSimulation(std::make_shared<RepeatingSimulation>(
      _value, lo, hi, reverse, p, count, [this](bool backwards) {
        _direction = backwards ? Direction::reverse : Direction::forward;
        _status = backwards ? AnimationStatus::reverse : AnimationStatus::forward;
      }));
}

TickerFuture AnimationController::fling(double velocity, std::optional<SpringDescription> spring) {
  const SpringDescription s = spring ? *spring : SpringDescription::withDampingRatio(1.0, 500.0, 1.0);
  _direction = velocity < 0 ? Direction::reverse : Direction::forward;
  const Tolerance tol;
  // Aims slightly beyond the bound, so that a spring coming to rest near its target can still be
  // clamped to the bound itself.
  const double target = velocity < 0 ? _lower - tol.distance : _upper + tol.distance;
  stop();
  auto sim = std::make_shared<SpringSimulation>(s, _value, target, velocity, tol);
  return startSimulation(sim);
}

TickerFuture AnimationController::animateWith(SimulationRef simulation) {
  stop();
  _direction = Direction::forward;
  return startSimulation(std::move(simulation));
}

TickerFuture AnimationController::animateBackWith(SimulationRef simulation) {
  stop();
  _direction = Direction::reverse;
  return startSimulation(std::move(simulation));
}

TickerFuture AnimationController::startSimulation(SimulationRef simulation) {
  _simulation = std::move(simulation);
  _lastElapsed = Duration(0);
  // x() comes before _status is set because a repeating simulation may change _direction here:
  // starting at the maximum with reverse and no count, it is already in cycle 1 and heading back.
  // This first value is stored without notifying value listeners.
  _value = clampValue(_simulation->x(0.0));
  TickerFuture result = _ticker->start();
  _status = _direction == Direction::forward ? AnimationStatus::forward : AnimationStatus::reverse;
  checkStatusChanged();
  return result;
}

void AnimationController::stop(bool canceled) {
  // The value and status stay as they are, so a run halted midway keeps reporting forward or
  // reverse.
  _simulation.reset();
  _lastElapsed.reset();
  if (_ticker) _ticker->stop(canceled);
}

void AnimationController::resync(TickerProvider& vsync) {
  auto fresh = vsync.createTicker([this](Duration e) { tick(e); });
  // Must precede the assignment below, which destroys the old ticker. _simulation is left alone,
  // so a run in progress keeps its path.
  fresh->absorbTicker(*_ticker);
  _ticker = std::move(fresh);
}

void AnimationController::tick(Duration elapsed) {
  _lastElapsed = elapsed;
  const double t = inSeconds(elapsed);
  auto sim = _simulation;  // stop() below clears it
  _value = clampValue(sim->x(t));
  if (sim->isDone(t)) {
    // Set before stop(false), which settles the future as finished and not cancelled, so code
    // reacting to it finds the final status.
    _status = _direction == Direction::forward ? AnimationStatus::completed : AnimationStatus::dismissed;
    stop(false);
  }
  notifyListeners();
  checkStatusChanged();
}

void AnimationController::checkStatusChanged() {
  if (_status != _lastReported) {
    _lastReported = _status;
    notifyStatusListeners(_status);
  }
}

SpringCurve::SpringCurve(SpringDescription spring, double seconds)
    : _sim(spring, 0.0, 1.0, 0.0), _seconds(seconds) {
  // If the spring stands at 0.98 after `seconds`, the error is 0.02 and the curve adds 0.01 of it
  // at t = 0.5.
  _endError = 1.0 - _sim.x(seconds);
}

double SpringCurve::transformInternal(double t) const { return _sim.x(_seconds * t) + _endError * t; }

}  // namespace tk
