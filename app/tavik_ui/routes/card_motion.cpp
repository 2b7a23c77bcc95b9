/*
 * Computes the motion shared by card routes: the spring they settle with, when a settle counts as
 * arrived, and how a page scales as it recedes. ArrivingSimulation shifts time by its lead in
 * position, speed and end test alike, so the three stay in step. Receding and its inverse use one
 * scaling about the page centre.
 */
#include "app/tavik_ui/routes/card_motion.h"

#include "app/tavik_ui/shapes/motion.h"

#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

const tk::SpringDescription& pushSpring() {
  static const tk::SpringDescription spring = durationSpring(300ms, 0);
  return spring;
}

tk::Tolerance cardMotionTolerance() { return tk::Tolerance{0.001, 0.001, 0.01}; }

ArrivingSimulation::ArrivingSimulation(std::shared_ptr<tk::SpringSimulation> spring, double target, double lead)
    : tk::Simulation(spring->tolerance()), _spring(std::move(spring)), _target(target), _start(_spring->x(0)),
      _lead(std::max(0.0, lead)) {}

double ArrivingSimulation::x(double time) const { return _spring->x(time + _lead); }
double ArrivingSimulation::dx(double time) const { return _spring->dx(time + _lead); }

bool ArrivingSimulation::isDone(double time) const {
  const double t = time + _lead;
  if (_spring->isDone(t)) return true;
  // The product is zero or negative once the spring touches or crosses the target: from 0 toward
  // 1, a position of 1.02 gives 0.02 × -1. When start equals target this test is skipped, or a
  // motion with a starting velocity would end at once.
  return _start != _target && (_spring->x(t) - _target) * (_start - _target) <= 0;
}

tk::Duration _settlingTimeOf(const tk::SpringDescription& spring, double velocity) {
  const tk::SpringSimulation sim(spring, 0, 1, velocity, cardMotionTolerance());
  // Ten seconds bounds the search for any spring the kit uses.
  for (int ms = 0; ms < 10'000; ++ms) {
    const double t = ms / 1000.0;
    if (std::abs(sim.x(t) - 1) < 0.001 && std::abs(sim.dx(t)) < 0.01) return std::chrono::milliseconds(ms);
  }
  return 10'000ms;
}

// The cap of 0.2 takes over below a width of about 173; a width of 400 gives about 0.087.
double recedeShrink(QSizeF size) { return std::min(34.667 / size.width(), 1 - 0.8); }

namespace {
QRectF scaleTowardCenter(const QRectF& rect, QSizeF size, double f) {
  const double cx = size.width() / 2, cy = size.height() / 2;
  const double l = cx + (rect.left() - cx) * f, r = cx + (rect.right() - cx) * f;
  const double t = cy + (rect.top() - cy) * f, b = cy + (rect.bottom() - cy) * f;
  return QRectF(QPointF(l, t), QPointF(r, b));
}
}  // namespace

QRectF recededRect(const QRectF& rect, QSizeF size, double t) {
  return scaleTowardCenter(rect, size, 1 - recedeShrink(size) * t);
}

QRectF unrecededRect(const QRectF& rect, QSizeF size, double t) {
  // With shrink at most 0.2 and t within 0 to 1, the divisor stays at 0.8 or more.
  return scaleTowardCenter(rect, size, 1 / (1 - recedeShrink(size) * t));
}

tk::BorderRadius displayRadiusOf(tk::BuildContext&) { return {}; }

bool hasCome(const tk::Animation<double>& animation) {
  switch (animation.status()) {
    case tk::AnimationStatus::dismissed: return false;
    case tk::AnimationStatus::forward: return animation.value() > 0;
    case tk::AnimationStatus::reverse: return animation.value() == 1;
    case tk::AnimationStatus::completed: return true;
  }
  return false;
}

}  // namespace tavik
