/*
 * Draws looping activity indicators: a small turning arc, or a large relay of three shapes that
 * hop one after another. Each state drives its painter with one repeating controller, seeded from
 * a process-wide stopwatch so that indicators with the same loop start in step. The large form
 * also grows in through _Rise and follows an inherited presence animation if there is one. With
 * animations disabled the painters still read the controller, but pulse the opacity instead of
 * moving anything.
 */
#include "app/tavik_ui/progress/activity_indicator.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>
#include <numbers>

namespace tavik {

namespace {
constexpr double kTau = 2 * std::numbers::pi;
const tk::Cubic kHop(0.3, 0, 0.3, 1);

tk::Stopwatch& sharedClock() {
  static tk::Stopwatch clock;
  // Starts on the first call, and again if something has stopped it.
  if (!clock.isRunning()) clock.start();
  return clock;
}
}  // namespace

// Null without an enclosing presence, which the relay painter takes as fully present.
tk::AnimationRef<double> ActivityPresence::maybeOf(tk::BuildContext& context) {
  const auto* p = context.dependOnInheritedWidgetOfExactType<ActivityPresence>();
  return p ? p->animation : nullptr;
}

tk::Duration ActivityIndicator::loopOf(bool large) {
  return large ? std::chrono::milliseconds(1200) : std::chrono::milliseconds(3200);
}

// Position within the loop, from 0 up to but not including 1. At 5000 ms a 3200 ms loop has 1800
// ms behind it, giving 0.5625.
double ActivityIndicator::sharedPhase(tk::Duration loop) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(sharedClock().elapsed()).count();
  const auto loopUs = std::chrono::duration_cast<std::chrono::microseconds>(loop).count();
  // The remainder keeps the sign in C++: -200 ms in a 1200 ms loop becomes 1000 ms, not a negative
  // phase.
  const auto m = ((us % loopUs) + loopUs) % loopUs;  // a test clock may restart below the start
  return double(m) / double(loopUs);
}

std::unique_ptr<tk::StateBase> ActivityIndicator::createState() const { return std::make_unique<_ActivityIndicatorState>(); }

double _Rise::value() const {
  if (_done) return 1;
  // Adding 1 carries the difference over the loop's wrap: from a start of 0.9 to 0.05 is 0.15 of a
  // turn, or 180 ms of 1200, so the curve is read at 0.75.
  const double turned = std::fmod(_controller->value() - _start + 1.0, 1.0);
  const long long ms = static_cast<long long>(turned * double(_loopMs));
  if (ms >= 240) {
    // Latched, since the turn falls back to 0 after a full loop and the rise would play again.
    _done = true;
    return 1;
  }
  return tk::Curves::easeOutCubic->transform(double(ms) / 240.0);
}

tk::AnimationControllerRef _ActivityIndicatorState::progressController() {
  if (!_progress) {
    const tk::Duration loop = ActivityIndicator::loopOf(widget().large);
    _progress = std::make_shared<tk::AnimationController>(*this, loop, std::nullopt, ActivityIndicator::sharedPhase(loop));
    _progress->repeat();
  }
  return _progress;
}

void _ActivityIndicatorState::dispose() {
  // Painters share ownership of the controller, so it may outlive this state and has to be stopped
  // here.
  if (_progress) _progress->stop();
}

double relayExtentOf(tk::BuildContext& context) {
  // Gives 128 from a height of 560 upwards and 96 below it.
  return 0.8 * (tk::MediaQuery::sizeOf(context).height() >= 560 ? 160.0 : 120.0);
}

tk::WidgetRef _ActivityIndicatorState::build(tk::BuildContext& context) {
  const QColor color = widget().color.value_or(BuildContextExtension::colorScheme(context).primary);
  const bool animate = !tk::MediaQuery::disableAnimationsOf(context);
  auto progress = progressController();
  if (widget().large) {
    // Kept across rebuilds, so the rise plays once per state. Without animation it is complete
    // from the start.
    if (!_rise) _rise = animate ? tk::AnimationRef<double>(std::make_shared<_Rise>(progress, ActivityIndicator::loopOf(true)))
                                : tk::kAlwaysComplete();
    const double d = relayExtentOf(context);
    auto painter = std::make_shared<_RelayPainter>(progress, _rise, ActivityPresence::maybeOf(context), color, animate);
    return tk::make<tk::RepaintBoundary>(tk::make<tk::CustomPaint>(painter, nullptr, QSizeF(d, d)));
  }
  // The widget's size wins, then the icon theme's, then 24.
  const double edge = widget().size.value_or(IconTheme::of(context).size.value_or(24.0));
  auto painter = std::make_shared<_ArcPainter>(progress, color, animate);
  return tk::make<tk::RepaintBoundary>(tk::make<tk::CustomPaint>(painter, nullptr, QSizeF(edge, edge)));
}

// For an edge of 24 the stroke is 2.67 and the radius 8.67, half of what remains of 20 after the
// stroke.
ArcGeometry ArcGeometry::of(double edge, double b) {
  ArcGeometry g;
  g.strokeWidth = std::clamp(edge / 9, 1.5, 4.0);
  g.radius = (edge * 5 / 6 - g.strokeWidth) / 2;
  // Swells from 0 to 1 and back twice per loop. At b = 0.25 it is 1, so the arc starts at 0.89
  // turns and sweeps 0.62; at b = 1 it is 0 and the start is 3 whole turns, so the loop closes
  // without a jump.
  const double u = 0.5 - 0.5 * std::cos(2 * kTau * b);
  g.startTurns = 3 * b + 0.14 * u;
  g.sweepTurns = 0.1 + (0.62 - 0.1) * u;
  g.pulseAlpha = u * 0.5 + 0.3;
  return g;
}

void _ArcPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const double edge = std::min(size.width(), size.height());
  const ArcGeometry g = ArcGeometry::of(edge, _progress->value());
  // An edge of 1.8 or less leaves no room inside the minimum stroke.
  if (g.radius <= 0) return;
  const QPointF c(size.width() / 2, size.height() / 2);
  tk::Paint p = tk::Paint::ofColor(scaledAlpha(_color, 0.2));
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = g.strokeWidth;
  canvas.drawCircle(c, g.radius, p);
  // A full ring over the faint track, its alpha moving between 0.3 and 0.8 of the colour, takes
  // the place of the turning arc.
  if (!_animate) {
    p.color = scaledAlpha(_color, g.pulseAlpha);
    canvas.drawCircle(c, g.radius, p);
    return;
  }
  p.color = _color;
  p.strokeCap = Qt::RoundCap;
  const QRectF box(c.x() - g.radius, c.y() - g.radius, 2 * g.radius, 2 * g.radius);
  QPainterPath arc;
  // Qt's angles run counter-clockwise on screen; the arc runs clockwise.
  arc.arcMoveTo(box, -g.startTurns * 360);
  arc.arcTo(box, -g.startTurns * 360, -g.sweepTurns * 360);
  canvas.drawPath(arc, p);
}

bool _ArcPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _ArcPainter*>(&old);
  return !o || o->_progress != _progress || o->_color != _color || o->_animate != _animate;
}

_RelayPainter::_RelayPainter(tk::AnimationRef<double> progress, tk::AnimationRef<double> rise,
                             tk::AnimationRef<double> presence, QColor color, bool animate)
    : _progress(std::move(progress)), _rise(std::move(rise)), _presence(std::move(presence)), _color(color), _animate(animate) {
  // The rise is left out because it is computed from the progress controller and changes only with
  // it.
  _merged = _presence ? tk::Listenable::merge({_progress.get(), _presence.get()}) : nullptr;
  // A plain pointer, so _merged and _progress must stay members to keep its target alive.
  repaint = _merged ? _merged.get() : static_cast<tk::Listenable*>(_progress.get());
}

// Up in the first quarter of the phase, down in the second, at rest for the other half; the peak
// of 30 falls at 0.25.
double _RelayPainter::hopHeight(double phase) {
  if (phase < 0.25) return 30 * kHop.transform(phase / 0.25);
  if (phase < 0.5) return 30 * (1 - kHop.transform(phase / 0.25 - 1));
  return 0;
}

double _RelayPainter::radiusOf(int shape, double theta) {
  switch (shape) {
    case 1: return 1 + 0.055 * std::cos(12 * theta);
    case 2: {
      const double e = 4.5;
      // A rounded square reaching 0.92 along the axes and about 1.115 at 45 degrees. The absolute
      // values matter, as a negative base with a fractional power gives NaN.
      return 0.92 / std::pow(std::pow(std::abs(std::cos(theta)), e) + std::pow(std::abs(std::sin(theta)), e), 1 / e);
    }
    default: return 1;
  }
}

// Built once, as unit-sized outlines of 96 points that paint scales by 20. The twelve waves of
// shape 1 get 8 points each.
const std::array<QPainterPath, 3>& _RelayPainter::shapes() {
  static const std::array<QPainterPath, 3> outlines = [] {
    std::array<QPainterPath, 3> out;
    for (int s = 0; s < 3; ++s) {
      for (int j = 0; j < 96; ++j) {
        const double theta = kTau * j / 96;
        const double r = radiusOf(s, theta);
        const QPointF p(r * std::cos(theta), r * std::sin(theta));
        if (j == 0) out[size_t(s)].moveTo(p);
        else out[size_t(s)].lineTo(p);
      }
      out[size_t(s)].closeSubpath();
    }
    return out;
  }();
  return outlines;
}

void _RelayPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const double presence = _presence ? _presence->value() : 1.0;
  // The smaller one rules, so leaving during the rise shrinks from the current size.
  const double v = std::min(_rise->value(), presence);
  const double d = std::min(size.width(), size.height());
  if (v <= 0 || d <= 0) return;
  // Opacity runs ahead of scale: at v = 0.2 it is already 0.6, and it is full from a third on.
  const double k = std::min(3 * v, 1.0);
  canvas.save();
  canvas.translate(size.width() / 2, size.height() / 2);
  // Coordinates below are in a 160-unit square, so an extent of 128 draws at 0.8 when v is 1.
  canvas.scale(d / 160 * v, d / 160 * v);
  const double progress = _progress->value();
  for (int i = 0; i < 3; ++i) {
    const double x = (i - 1) * 52.0;
    // Each shape trails the one before by a sixth of the loop; at progress 0.1 the third one is at
    // 0.767, where the added 1 avoids a negative remainder.
    const double phase = std::fmod(progress - i / 6.0 + 1.0, 1.0);
    const QPainterPath pad = tk::superellipsePath(tk::RRect(QRectF(QPointF(x - 22, 38), QPointF(x + 22, 44)),
                                                            tk::BorderRadius::circular(3)));
    canvas.drawPath(pad, tk::Paint::ofColor(scaledAlpha(_color, 0.4 * k)));
    const double h = _animate ? hopHeight(phase) : 0;
    double alpha = k;
    if (!_animate) alpha *= (0.5 - 0.5 * std::cos(kTau * phase)) * 0.6 + 0.4;
    canvas.save();
    // y grows downwards, so the hop is subtracted.
    canvas.translate(x, 6 - h);
    canvas.scale(20, 20);
    canvas.drawPath(shapes()[size_t(i)], tk::Paint::ofColor(scaledAlpha(_color, alpha)));
    canvas.restore();
  }
  canvas.restore();
}

bool _RelayPainter::shouldRepaint(const tk::CustomPainter& old) const {
  // A painter of another type casts to null and forces a repaint. Ticks are not compared here, as
  // they arrive through the repaint listenable.
  const auto* o = dynamic_cast<const _RelayPainter*>(&old);
  return !o || o->_progress != _progress || o->_rise != _rise || o->_presence != _presence || o->_color != _color ||
         o->_animate != _animate;
}

}  // namespace tavik
