/*
 * Computes how a scroll position answers drags, edges and flings. A question runs down the physics
 * chain until a link answers it, and the base class gives the default at the end. A drag delta is
 * first scaled by applyPhysicsToUserOffset, the resulting target is then cut by
 * applyBoundaryConditions, and on release createBallisticSimulation supplies the motion that
 * follows. Physics hold nothing but their parent, so each answer depends on the metrics passed in.
 */
#include "toolkit/scrolling/scroll_physics.h"

#include <cmath>
#include <limits>

namespace tk {

// With a viewport of 600, a range of 0 to 1000 and pixels at -50, this gives 600 - 50 - 0 = 550.
// The viewport must not be negative, or the clamp bounds would be reversed.
double ScrollMetrics::extentInside() const {
  // The viewport minus what of it lies beyond either end of the content.
  return viewportDimension - std::clamp(minScrollExtent - pixels, 0.0, viewportDimension) -
         std::clamp(pixels - maxScrollExtent, 0.0, viewportDimension);
}

// applyTo rebuilds each link through this method, so a subclass that does not override it turns
// into plain ScrollPhysics there.
ScrollPhysicsRef ScrollPhysics::withParent(ScrollPhysicsRef p) const { return std::make_shared<ScrollPhysics>(p); }

ScrollPhysicsRef ScrollPhysics::applyTo(ScrollPhysicsRef ancestor) const {
  // The recursion reaches the last link first and rebuilds the chain upwards: A over B, applied to
  // C, gives A over (B over C). The existing links stay as they are because `parent` is const.
  return withParent(parent ? parent->applyTo(std::move(ancestor)) : std::move(ancestor));
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
  return parent ? parent->applyPhysicsToUserOffset(m, offset) : offset;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics& m) const {
  if (parent) return parent->shouldAcceptUserOffset(m);
  // Content that fits takes no drags, unless the position is away from 0 and may need dragging
  // back.
  return m.pixels != 0.0 || m.minScrollExtent != m.maxScrollExtent;
}

double ScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  return parent ? parent->applyBoundaryConditions(m, value) : 0.0;
}

double ScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics& oldM, const ScrollMetrics& newM,
                                                     bool isScrolling, double velocity) const {
  if (parent) return parent->adjustPositionForNewDimensions(oldM, newM, isScrolling, velocity);
  return newM.pixels;
}

SimulationRef ScrollPhysics::createBallisticSimulation(const ScrollMetrics& m, double velocity) const {
  return parent ? parent->createBallisticSimulation(m, velocity) : nullptr;
}

Tolerance ScrollPhysics::tolerance(const ScrollMetrics& m) const {
  if (parent) return parent->tolerance(m);
  // A ratio of 2 gives a distance of 0.5 and a velocity of 1 / (0.05 * 2) = 10 pixels per second;
  // a ratio of zero or less counts as 1.
  const double dpr = m.devicePixelRatio > 0 ? m.devicePixelRatio : 1.0;
  // Within a physical pixel, and slower than one physical pixel per 50 ms.
  return Tolerance{1.0 / dpr, 1e-3, 1.0 / (0.05 * dpr)};
}

// At or past an edge, a move further out is refused whole; a move that crosses an edge from inside
// loses only the part beyond it. With a range of 0 to 1000, going from 990 to 1020 returns 20 and
// lands on 1000, while going from 1000 to 1020 returns 20 and stays put. Moves back towards the
// range return 0.
double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  if (value < m.pixels && m.pixels <= m.minScrollExtent) return value - m.pixels;  // underscroll
  if (m.maxScrollExtent <= m.pixels && m.pixels < value) return value - m.pixels;  // overscroll
  if (value < m.minScrollExtent && m.minScrollExtent < m.pixels) return value - m.minScrollExtent;  // hit top
  if (m.pixels < m.maxScrollExtent && m.maxScrollExtent < value) return value - m.maxScrollExtent;  // hit bottom
  return 0.0;
}

SpringDescription scrollSpring() { return SpringDescription::withDampingRatio(0.5, 100.0, 1.1); }

SimulationRef ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m, double velocity) const {
  const Tolerance tol = tolerance(m);
  // Tested before the speed, so that a release at rest outside the range still springs back to the
  // edge it passed.
  if (m.outOfRange()) {
    const double end = m.pixels > m.maxScrollExtent ? m.maxScrollExtent : m.minScrollExtent;
    return std::make_shared<SpringSimulation>(scrollSpring(), m.pixels, end, std::min(0.0, velocity), tol, true);
  }
  if (std::abs(velocity) < tol.velocity) return nullptr;
  // A fling pushing outwards from an edge has nowhere to go, and null lets the position go idle.
  if (velocity > 0 && m.pixels >= m.maxScrollExtent) return nullptr;
  if (velocity < 0 && m.pixels <= m.minScrollExtent) return nullptr;
  return std::make_shared<ClampingScrollSimulation>(m.pixels, velocity, m.minScrollExtent, m.maxScrollExtent, tol);
}

// The share of a drag that gets through: 0.52 at the edge, 0.52 * 0.25 = 0.13 at half a viewport
// out, and 0 at a whole one.
double BouncingScrollPhysics::frictionFactor(double f) { return 0.52 * std::pow(1 - f, 2); }

double BouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
  if (!shouldAcceptUserOffset(m)) return ScrollPhysics::applyPhysicsToUserOffset(m, offset);
  // An offset that starts in range passes whole even if it crosses the edge; resistance begins
  // with the next one.
  if (!m.outOfRange()) return offset;
  const double overPast = std::max(m.minScrollExtent - m.pixels, 0.0);
  const double overFuture = std::max(m.pixels - m.maxScrollExtent, 0.0);
  const double over = std::max(overPast, overFuture);
  // Pulling further out meets more resistance the further out it is; easing back is free.
  const bool outward = (overPast > 0 && offset < 0) || (overFuture > 0 && offset > 0);
  if (!outward) return offset;
  const double vp = m.viewportDimension > 0 ? m.viewportDimension : 1.0;
  // Without the cap the square would grow again past one viewport and the resistance would ease
  // off.
  return offset * frictionFactor(std::min(over / vp, 1.0));
}

SimulationRef BouncingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m, double velocity) const {
  const Tolerance tol = tolerance(m);
  if (std::abs(velocity) < tol.velocity && !m.outOfRange()) return nullptr;
  return std::make_shared<BouncingScrollSimulation>(scrollSpring(), m.pixels, velocity, m.minScrollExtent,
                                                    m.maxScrollExtent, tol);
}

// ---- simulations

ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity, double min, double max,
                                                   Tolerance tolerance)
    : Simulation(tolerance), _friction(kScrollFriction, position, velocity, tolerance), _min(min), _max(max) {
  // Infinity means that friction ends the fling before the bound, as no time then compares as past
  // the stop.
  _stopTime = std::numeric_limits<double>::infinity();
  const double bound = velocity > 0 ? max : min;
  const double t = _friction.timeAtX(bound);
  if (std::isfinite(t)) _stopTime = t;
}

double ClampingScrollSimulation::x(double t) const {
  // Picks the bound by the same sign test as the constructor and returns it exactly, free of
  // rounding in the friction curve.
  if (t >= _stopTime) return _friction.dx(0) > 0 ? _max : _min;
  return std::clamp(_friction.x(t), _min, _max);
}

double ClampingScrollSimulation::dx(double t) const { return t >= _stopTime ? 0.0 : _friction.dx(t); }

bool ClampingScrollSimulation::isDone(double t) const { return t >= _stopTime || _friction.isDone(t); }

BouncingScrollSimulation::BouncingScrollSimulation(SpringDescription spring, double position, double velocity,
                                                   double leading, double trailing, Tolerance tolerance)
    : Simulation(tolerance) {
  _handOver = std::numeric_limits<double>::infinity();
  if (position > trailing) {
    // With a hand-over at 0 the spring answers from the start and `_friction` stays null, so times
    // must not be negative.
    _handOver = 0;
    _spring = std::make_shared<SpringSimulation>(spring, position, trailing, velocity, tolerance, true);
    return;
  }
  if (position < leading) {
    _handOver = 0;
    _spring = std::make_shared<SpringSimulation>(spring, position, leading, velocity, tolerance, true);
    return;
  }
  _friction = std::make_shared<FrictionSimulation>(kScrollFriction, position, velocity, tolerance);
  const double final = _friction->finalX();
  if (velocity > 0 && final > trailing) {
    _handOver = _friction->timeAtX(trailing);
    // The spring starts at its own resting point with the speed friction had left there, so the
    // content runs past the edge without a jolt and then returns. A fling that ends in range gets
    // no spring.
    _spring = std::make_shared<SpringSimulation>(spring, trailing, trailing, _friction->dx(_handOver), tolerance, true);
  } else if (velocity < 0 && final < leading) {
    _handOver = _friction->timeAtX(leading);
    _spring = std::make_shared<SpringSimulation>(spring, leading, leading, _friction->dx(_handOver), tolerance, true);
  }
}

// Position, speed and completion all choose their phase here, so they agree at any time. With a
// hand-over at 0.4, time 0.5 asks the spring for its own time 0.1.
const Simulation& BouncingScrollSimulation::at(double t, double& local) const {
  if (_spring && t >= _handOver) {
    local = t - _handOver;
    return *_spring;
  }
  local = t;
  return *_friction;
}

double BouncingScrollSimulation::x(double t) const {
  double l;
  const Simulation& s = at(t, l);
  return s.x(l);
}

double BouncingScrollSimulation::dx(double t) const {
  double l;
  const Simulation& s = at(t, l);
  return s.dx(l);
}

bool BouncingScrollSimulation::isDone(double t) const {
  double l;
  const Simulation& s = at(t, l);
  return s.isDone(l);
}

}  // namespace tk
