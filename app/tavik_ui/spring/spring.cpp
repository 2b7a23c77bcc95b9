/*
 * Moves a value along a spring simulation, one step per clock tick, and notifies listeners after
 * each step. springTo starts or redirects the motion, and the tick that finds it done stops the
 * clock.
 */
#include "app/tavik_ui/spring/spring.h"

#include <cmath>

namespace tavik {

_Spring::_Spring(tk::TickerProvider& vsync, double value, double rest)
    : _rest(rest), _clock(vsync.createTicker([this](tk::Duration t) { _tick(t); })), _value(value) {}

_Spring::~_Spring() = default;

double _Spring::velocity() const { return _motion ? _motion->dx(_elapsed - _start) : 0.0; }

double _Spring::acceleration() const {
  if (!_motion || !_description) return 0;
  const tk::SpringDescription& d = *_description;
  return (d.stiffness * (_target - _value) - d.damping * velocity()) / d.mass;
}

void _Spring::springTo(const tk::SpringDescription& description, double target) {
  // Read before _motion is replaced, since the velocity comes from the old motion.
  const double v = velocity();
  tk::Tolerance tolerance;
  tolerance.distance = _rest;
  tolerance.time = 0.001;
  // Scales the distance tolerance by the natural frequency: stiffness 311 and mass 1 give about
  // 0.0176 per second.
  tolerance.velocity = std::sqrt(description.stiffness / description.mass) * _rest;
  _motion = std::make_unique<tk::SpringSimulation>(description, _value, target, v, tolerance);
  _description = description;
  _target = target;
  if (!_clock || _clock->isActive()) {
    _start = _elapsed;
  } else {
    _elapsed = _start = 0;
    _clock->start();
  }
}

void _Spring::_tick(tk::Duration sinceStart) {
  _elapsed = double(sinceStart.count()) / 1e6;
  const double t = _elapsed - _start;
  if (_motion->isDone(t)) {
    _value = _target;
    _motion.reset();
    _clock->stop();
  } else {
    _value = _motion->x(t);
  }
  // Comes last because a listener may call springTo from here and restart the clock.
  notifyListeners();
}

void _Spring::jumpTo(double value) {
  _motion.reset();
  if (_clock) _clock->stop();
  _value = value;
  notifyListeners();
}

void _Spring::dispose() {
  _motion.reset();
  _clock.reset();
}

double _rubberBand(double d, double limit) {
  // Also keeps the division below defined. With limit 20, d = 20 gives about 7.1 and d = 100 about
  // 14.7.
  if (d == 0 || limit <= 0) return 0;
  const double sign = d > 0 ? 1 : -1;
  return sign * limit * (1 - 1 / (std::abs(d) * 0.55 / limit + 1));
}

}  // namespace tavik
