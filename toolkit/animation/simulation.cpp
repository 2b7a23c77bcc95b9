/*
 * Computes position and velocity as direct functions of time for springs, drag, constant
 * acceleration and a clamping wrapper. Constructors turn the physical parameters into coefficients
 * once; x(), dx() and isDone() only read them, so times may be sampled in any order and
 * repeatedly. Nothing here advances a clock: the caller supplies the time and asks isDone()
 * whether the motion has settled.
 */
#include "toolkit/animation/simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tk {

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  // Critical damping is 2 * sqrt(mass * stiffness): mass 1 and stiffness 100 give 20, so a ratio
  // of 0.5 gives 10, which oscillates.
  return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double velocity,
                                   Tolerance tolerance, bool snapToEnd)
    : Simulation(tolerance), _end(end), _snap(snapToEnd) {
  // Solve m x'' + c x' + k x = 0 for the offset from the end.
  const double distance = start - end;
  const double m = s.mass, c = s.damping, k = s.stiffness;
  // The sign picks the form of the solution. With mass 1 and stiffness 100, damping 20 gives 0,
  // damping 25 gives 225 and damping 12 gives -256. Mass must not be zero, as each branch divides
  // by it.
  const double cmk = c * c - 4 * m * k;
  if (cmk == 0.0) {
    _type = SpringType::criticallyDamped;
    _r = -c / (2.0 * m);
    _c1 = distance;
    _c2 = velocity - _r * distance;
  } else if (cmk > 0.0) {
    _type = SpringType::overDamped;
    _r = (-c - std::sqrt(cmk)) / (2.0 * m);
    _r2 = (-c + std::sqrt(cmk)) / (2.0 * m);
    // Solves x(0) = distance and x'(0) = velocity. With damping 25 the roots are -20 and -5; a
    // distance of -100 at rest gives _c2 = -2000 / 15, about -133.3, and _c1 about 33.3.
    _c2 = (velocity - _r * distance) / (_r2 - _r);
    _c1 = distance - _c2;
  } else {
    _type = SpringType::underDamped;
    _w = std::sqrt(4.0 * m * k - c * c) / (2.0 * m);
    _r = -c / (2.0 * m);
    _c1 = distance;
    _c2 = (velocity - _r * distance) / _w;
  }
}

double SpringSimulation::rawX(double t) const {
  switch (_type) {
    case SpringType::criticallyDamped:
      return (_c1 + _c2 * t) * std::exp(_r * t);
    case SpringType::overDamped:
      return _c1 * std::exp(_r * t) + _c2 * std::exp(_r2 * t);
    case SpringType::underDamped:
      return std::exp(_r * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
  }
  return 0;
}

double SpringSimulation::rawDx(double t) const {
  switch (_type) {
    case SpringType::criticallyDamped: {
      const double p = std::exp(_r * t);
      return _r * (_c1 + _c2 * t) * p + _c2 * p;
    }
    case SpringType::overDamped:
      return _c1 * _r * std::exp(_r * t) + _c2 * _r2 * std::exp(_r2 * t);
    case SpringType::underDamped: {
      const double p = std::exp(_r * t);
      return p * ((_r * _c1 + _c2 * _w) * std::cos(_w * t) + (_r * _c2 - _c1 * _w) * std::sin(_w * t));
    }
  }
  return 0;
}

double SpringSimulation::x(double time) const {
  if (_snap && isDone(time)) return _end;
  return _end + rawX(time);
}

double SpringSimulation::dx(double time) const {
  if (_snap && isDone(time)) return 0.0;
  return rawDx(time);
}

bool SpringSimulation::isDone(double time) const {
  // Both tests are needed: an underdamped spring passes the end at speed, and stands still for an
  // instant at turning points away from it.
  return nearZero(rawX(time), tolerance().distance) && nearZero(rawDx(time), tolerance().velocity);
}

// The drag must be positive and not 1, because x() divides by its logarithm; below 1 it slows the
// motion. _decel carries the sign of the velocity, so one formula serves both directions.
FrictionSimulation::FrictionSimulation(double drag, double position, double velocity,
                                       Tolerance tolerance, double constantDeceleration)
    : Simulation(tolerance),
      _drag(drag),
      _dragLog(std::log(drag)),
      _x(position),
      _v(velocity),
      _decel(constantDeceleration * (velocity > 0 ? 1 : velocity < 0 ? -1 : 0)) {
  // Drag alone never brings the velocity to exactly zero, so without a deceleration the cut-offs
  // in x() and dx() stay out of play.
  _finalTime = std::numeric_limits<double>::infinity();
  if (_decel != 0.0) {
    // Where the drag velocity and the constant deceleration cancel: v0 d^t = decel t, solved
    // by bisection over a generous range.
    double lo = 0, hi = 1;
    auto f = [&](double t) { return std::abs(_v * std::pow(_drag, t)) - std::abs(_decel) * t; };
    while (f(hi) > 0 && hi < 1e6) hi *= 2;
    // While f(lo) > 0 >= f(hi), each halving keeps the stopping time between them; hi ends on the
    // stopped side.
    for (int i = 0; i < 80; ++i) {
      const double mid = (lo + hi) / 2;
      (f(mid) > 0 ? lo : hi) = mid;
    }
    _finalTime = hi;
  }
}

std::shared_ptr<FrictionSimulation> FrictionSimulation::through(double startPosition,
                                                                double endPosition,
                                                                double startVelocity,
                                                                double endVelocity) {
  // x1 - x0 = (v1 - v0) / ln(drag) for this model.
  const double drag = std::exp((startVelocity - endVelocity) / (startPosition - endPosition));
  Tolerance t;
  // isDone() compares speed with this tolerance, so the run ends as it slows past the end
  // velocity, which is where it reaches endPosition.
  t.velocity = std::abs(endVelocity);
  return std::make_shared<FrictionSimulation>(drag, startPosition, startVelocity, t);
}

double FrictionSimulation::x(double time) const {
  if (time > _finalTime) return finalX();
  return _x + _v * std::pow(_drag, time) / _dragLog - _v / _dragLog - _decel / 2 * time * time;
}

double FrictionSimulation::dx(double time) const {
  if (time > _finalTime) return 0;
  return _v * std::pow(_drag, time) - _decel * time;
}

double FrictionSimulation::finalX() const {
  // The limit of x() as drag^t goes to 0: from 0 at velocity 200 with _dragLog -2, the motion
  // settles at 100.
  if (_decel == 0) return _x - _v / _dragLog;
  // x() calls back here only for times strictly after _finalTime, so passing _finalTime itself
  // does not recurse.
  return x(_finalTime);
}

double FrictionSimulation::timeAtX(double x) const {
  if (x == _x) return 0.0;
  if (_v == 0.0 || (_v > 0 ? (x < _x || x > finalX()) : (x > _x || x < finalX())))
    return std::numeric_limits<double>::infinity();
  // Inverts x(): with velocity 200 and _dragLog -2, 50 units ahead gives log(0.5) / -2, about 0.35
  // seconds.
  if (_decel == 0) return std::log(_dragLog * (x - _x) / _v + 1.0) / _dragLog;
  double lo = 0, hi = _finalTime;
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2;
    const bool before = _v > 0 ? this->x(mid) < x : this->x(mid) > x;
    (before ? lo : hi) = mid;
  }
  return hi;
}

bool FrictionSimulation::isDone(double time) const {
  return std::abs(dx(time)) < tolerance().velocity;
}

// Each minimum must not exceed its maximum, as std::clamp requires. Completion comes from the
// wrapped simulation alone, so reaching a bound does not end the motion.
ClampedSimulation::ClampedSimulation(SimulationRef simulation, double xMin, double xMax,
                                     double dxMin, double dxMax)
    : _sim(std::move(simulation)), _xMin(xMin), _xMax(xMax), _dxMin(dxMin), _dxMax(dxMax) {}

double ClampedSimulation::x(double time) const { return std::clamp(_sim->x(time), _xMin, _xMax); }
double ClampedSimulation::dx(double time) const {
  return std::clamp(_sim->dx(time), _dxMin, _dxMax);
}

GravitySimulation::GravitySimulation(double acceleration, double distance, double endDistance,
                                     double velocity)
    : _a(acceleration), _x(distance), _end(endDistance), _v(velocity) {}

// Measures distance from the origin in either direction, so with an end of 500 both 500 and -500
// finish.
bool GravitySimulation::isDone(double time) const { return std::abs(x(time)) >= _end; }

}  // namespace tk
