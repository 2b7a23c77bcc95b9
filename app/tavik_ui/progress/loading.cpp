/*
 * Paints a page's loading bar, its determinate progress bar and the pulsing placeholders shown
 * while content loads. The animated widgets hand their animation objects to a painter, whose
 * `repaint` pointer ties painting to the ticks, so the moving values are read in paint and not in
 * build. The loading bar uses two controllers, one for its height and one for its loop, and the
 * loop runs on until the height has collapsed. The determinate bar has no controller and turns its
 * value into a track pill and a fill pill. Skeletons take their starting phase from the
 * scheduler's clock.
 */
#include "app/tavik_ui/progress/loading.h"

#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <cmath>
#include <numbers>

namespace tavik {

namespace {
constexpr double kTau = 2 * std::numbers::pi;
const tk::Cubic kFirstSegment(0.65, 0.8, 0.35, 0.95);
const tk::Cubic kSecondSegment(0.15, 0.55, 0.5, 1.0);
constexpr tk::Duration kSkeletonPeriod = std::chrono::milliseconds(1600);

void drawPill(tk::Canvas& canvas, const QRectF& r, double radius, QColor color) {
  // Radii too large for the rectangle are scaled down to fit, so callers can pass 1000 to get
  // fully round ends at any height.
  canvas.drawPath(tk::superellipsePath(tk::RRect(r, tk::BorderRadius::circular(radius)).scaledRadii()), tk::Paint::ofColor(color));
}

class _LoadingBarPainter final : public tk::CustomPainter {
 public:
  _LoadingBarPainter(tk::AnimationRef<double> height, tk::AnimationRef<double> loop, std::shared_ptr<tk::Listenable> merged,
                     QColor color, bool animate)
      : _height(std::move(height)), _loop(std::move(loop)), _merged(std::move(merged)), _color(color), _animate(animate) {
    // `repaint` is a raw pointer; the painter keeps `_merged` as a member so that the object
    // behind it lives as long as the painter.
    repaint = _merged.get();
  }
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const double hv = _height->value();
    const double w = size.width();
    if (hv <= 0 || w <= 0) return;
    // Opacity is full from a quarter of the height on; below that the bar also fades. At hv = 0.1
    // it is 0.3 pixels high with alpha 0.4, at hv = 0.25 it is 0.75 high with alpha 1.
    const double a = std::min(4 * hv, 1.0);
    const double h = 3 * hv;
    canvas.drawRect(QRectF(0, 0, w, h), tk::Paint::ofColor(scaledAlpha(_color, 0.2 * a)));
    const double l = _loop->value();
    if (!_animate) {
      // With animations off nothing travels: the whole bar pulses in place over the faint track,
      // from 0.3 of the colour's alpha at l = 0 to 0.8 at l = 0.5 and back.
      canvas.drawRect(QRectF(0, 0, w, h), tk::Paint::ofColor(scaledAlpha(_color, a * ((0.5 - 0.5 * std::cos(kTau * l)) * 0.5 + 0.3))));
      return;
    }
    const auto [one, two] = LoadingBar::segmentsAt(l);
    for (const auto& [s, e] : {one, two})
      if (e > s) drawPill(canvas, QRectF(s * w, 0, (e - s) * w, h), h / 2, scaledAlpha(_color, a));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const _LoadingBarPainter*>(&old);
    // The merged listenable is not compared because each build makes a new one; its two sources
    // are compared instead.
    return !o || o->_height != _height || o->_loop != _loop || o->_color != _color || o->_animate != _animate;
  }

 private:
  tk::AnimationRef<double> _height, _loop;
  std::shared_ptr<tk::Listenable> _merged;
  QColor _color;
  bool _animate;
};

}  // namespace

std::pair<std::pair<double, double>, std::pair<double, double>> LoadingBar::segmentsAt(double l) {
  // The first segment lives in l = 0 to 0.6 and the second in 0.45 to 1, so both can be on screen
  // between 0.45 and 0.6. The clamps hold each segment at its end state outside its own window.
  const double t1 = kFirstSegment.transform(std::clamp(l / 0.6, 0.0, 1.0));
  const double t2 = kSecondSegment.transform(std::clamp((l - 0.45) / 0.55, 0.0, 1.0));
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  // Start and end are separate lines in t, so a segment stretches and then shrinks. At t1 = 0.5
  // the first spans 0.325 to 0.95. At t = 0 both edges clamp to 0 and at t = 1 both clamp to 1, so
  // a segment is empty at either end of its window and the loop wraps without a jump.
  return {{clamp01(-0.35 + 1.35 * t1), clamp01(1.9 * t1)}, {clamp01(-2 + 3.07 * t2), clamp01(1.08 * t2)}};
}

std::unique_ptr<tk::StateBase> LoadingBar::createState() const { return std::make_unique<_LoadingBarState>(); }

void _LoadingBarState::initState() {
  // A bar mounted while already loading starts at full height; the growth is seen only when
  // loading begins later.
  _presence = std::make_shared<tk::AnimationController>(*this, std::chrono::milliseconds(240), std::chrono::milliseconds(200),
                                                        widget().isLoading ? 1.0 : 0.0);
  _height = tk::curved(_presence, tk::Curves::easeOutCubic, tk::Curves::easeInOut);
  _loop = std::make_shared<tk::AnimationController>(*this, std::chrono::milliseconds(1800));
  _presenceListener = _presence->addStatusListener([this](tk::AnimationStatus s) { handlePresence(s); });
  if (widget().isLoading) _loop->repeat();
}

void _LoadingBarState::didUpdateWidget(const tk::Widget& oldWidget) {
  const bool was = static_cast<const LoadingBar&>(oldWidget).isLoading;
  if (was == widget().isLoading) return;
  if (widget().isLoading) {
    // If loading resumes during the collapse, the loop is still running and is left alone, so the
    // segments don't jump back to their start.
    if (!_loop->isAnimating()) _loop->repeat();
    _presence->forward();
  } else {
    // The loop is not stopped here: the segments keep moving while the bar collapses, and
    // handlePresence stops them once it is gone.
    _presence->reverse();
  }
}

void _LoadingBarState::handlePresence(tk::AnimationStatus s) {
  if (s != tk::AnimationStatus::dismissed) return;
  _loop->stop();
  // The rebuild is what swaps the 3-pixel box for the empty one, as build looks at the dismissed
  // state only when it runs.
  setState();
}

void _LoadingBarState::dispose() {
  // The listener goes before the controllers stop, so no status change made by stopping can call
  // setState during disposal.
  _presence->removeStatusListener(_presenceListener);
  _presence->stop();
  _loop->stop();
}

tk::WidgetRef _LoadingBarState::build(tk::BuildContext& context) {
  // Both tests are needed: after loading ends the bar must stay in the tree until its collapse has
  // finished.
  if (!widget().isLoading && _presence->isDismissed()) return tk::make<tk::SizedBox>(std::nullopt, 0.0);
  auto merged = tk::Listenable::merge({_height.get(), _loop.get()});
  auto painter = std::make_shared<_LoadingBarPainter>(_height, _loop, std::move(merged), BuildContextExtension::colorScheme(context).primary,
                                                      !tk::MediaQuery::disableAnimationsOf(context));
  // The box is 3 pixels high throughout and only the painted height changes, so surrounding
  // content is laid out anew when the bar appears or goes, not on each frame. Pointer events pass
  // through it.
  return tk::make<tk::IgnorePointer>(
      true, tk::make<tk::RepaintBoundary>(tk::make<tk::SizedBox>(tk::kInfinity, 3.0, tk::make<tk::CustomPaint>(painter))));
}

namespace {

class _LinearProgressPainter final : public tk::CustomPainter {
 public:
  // The clamp affects painting only: a value of 1.3 fills the bar, while the accessibility text is
  // made from the unclamped value.
  _LinearProgressPainter(QColor track, QColor fill, double value, tk::TextDirection direction)
      : _track(track), _fill(fill), _value(std::clamp(value, 0.0, 1.0)), _direction(direction) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    pill(canvas, size, 1, _track);
    pill(canvas, size, _value, _fill);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const _LinearProgressPainter*>(&old);
    return !o || o->_track != _track || o->_fill != _fill || o->_value != _value || o->_direction != _direction;
  }

 private:
  void pill(tk::Canvas& canvas, QSizeF size, double fraction, QColor color) const {
    const auto span = LinearProgressIndicator::spanOf(fraction, size.width(), _direction);
    if (!span) return;
    drawPill(canvas, QRectF(span->first, 0, span->second - span->first, size.height()), 1000, color);
  }
  QColor _track, _fill;
  double _value;
  tk::TextDirection _direction;
};

// Gives its subtree one accessibility node carrying a value.
class RenderSemanticsValue final : public tk::RenderProxyBox {
 public:
  void setValue(const QString& v) {
    // An unchanged value returns early, so rebuilding with the same percentage causes no semantics
    // update.
    if (v == _value) return;
    _value = v;
    markNeedsSemanticsUpdate();
  }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override {
    c.isSemanticBoundary = true;
    c.value = _value;
  }

 private:
  QString _value;
};

class SemanticsValue final : public tk::SingleChildRenderObjectWidget {
 public:
  SemanticsValue(QString value, tk::WidgetRef child) : tk::SingleChildRenderObjectWidget(std::move(child)), value(std::move(value)) {}
  QString value;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& c) const override {
    return tk::createConfigured<RenderSemanticsValue>(*this, c);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderSemanticsValue&>(r).setValue(value);
  }
};

}  // namespace

QString LinearProgressIndicator::semanticsValueOf(double value) {
  // Halves round away from zero: 0.125 gives 12.5 and so "13%".
  return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

std::optional<std::pair<double, double>> LinearProgressIndicator::spanOf(double fraction, double width, tk::TextDirection direction) {
  const double x = std::min(fraction, 1.0);
  if (x <= 0) return std::nullopt;
  // Right-to-left bars fill from the right edge: a fraction of 0.25 in a width of 200 spans 150 to
  // 200, against 0 to 50 left to right.
  if (direction == tk::TextDirection::rtl) return std::make_pair((1 - x) * width, width);
  return std::make_pair(0.0, x * width);
}

tk::WidgetRef LinearProgressIndicator::build(tk::BuildContext& context) const {
  auto painter = std::make_shared<_LinearProgressPainter>(trackColor, BuildContextExtension::colorScheme(context).primary, value,
                                                          tk::Directionality::of(context));
  const tk::BoxConstraints c(tk::kInfinity, tk::kInfinity, minHeight, tk::kInfinity);
  return tk::make<SemanticsValue>(semanticsValueOf(value),
                                  tk::make<tk::ConstrainedBox>(c, tk::make<tk::CustomPaint>(painter)));
}

// The cosine has the same value and slope at t = 0 and t = 1, so a repeating controller shows no
// seam.
double skeletonPulse(double t) { return 0.75 + 0.25 * std::cos(kTau * t); }

namespace {

class _SkeletonPainter final : public tk::CustomPainter {
 public:
  _SkeletonPainter(tk::AnimationControllerRef controller, QColor color, bool animate)
      : _controller(std::move(controller)), _color(color), _animate(animate) {
    repaint = _controller.get();
  }
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const double opacity = _animate ? skeletonPulse(_controller->value()) : 1.0;
    drawPill(canvas, QRectF(QPointF(), size), 1000, scaledAlpha(_color, opacity));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const _SkeletonPainter*>(&old);
    return !o || o->_controller != _controller || o->_color != _color || o->_animate != _animate;
  }

 private:
  tk::AnimationControllerRef _controller;
  QColor _color;
  bool _animate;
};

}  // namespace

std::unique_ptr<tk::StateBase> SkeletonPill::createState() const { return std::make_unique<_SkeletonPillState>(); }

void _SkeletonPillState::initState() {
  // All skeletons pulse in phase: the controller starts at the clock's place in the period.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tk::Scheduler::instance().now()).count();
  const auto period = std::chrono::duration_cast<std::chrono::milliseconds>(kSkeletonPeriod).count();
  // The second modulo keeps the phase in 0 to 1 even for a negative clock: 5000 ms gives 200 /
  // 1600 = 0.125, and -100 ms gives 1500 / 1600 = 0.9375.
  _controller = std::make_shared<tk::AnimationController>(*this, kSkeletonPeriod, std::nullopt,
                                                          double(((ms % period) + period) % period) / double(period));
}

// The loop is first started here, not in initState, because the animation setting comes from the
// context. A later change of that setting stops or restarts it.
void _SkeletonPillState::didChangeDependencies() {
  _animate = !tk::MediaQuery::disableAnimationsOf(context());
  if (!_animate) _controller->stop();
  else if (!_controller->isAnimating()) _controller->repeat();
}

void _SkeletonPillState::dispose() { _controller->stop(); }

double _SkeletonPillState::opacity() const { return _animate ? skeletonPulse(_controller->value()) : 1.0; }

tk::WidgetRef _SkeletonPillState::build(tk::BuildContext& context) {
  auto painter = std::make_shared<_SkeletonPainter>(_controller, BuildContextExtension::colorScheme(context).surfaceContainerHighest, _animate);
  return tk::make<tk::ExcludeSemantics>(
      tk::make<tk::RepaintBoundary>(tk::make<tk::CustomPaint>(painter, nullptr, QSizeF(widget().width, widget().height))));
}

tk::WidgetRef SkeletonText::build(tk::BuildContext& context) const {
  const tk::DefaultTextStyle* ambient = tk::DefaultTextStyle::of(context);
  tk::TextStyle merged = ambient ? ambient->style : tk::TextStyle{};
  if (style) merged = merged.merge(*style);
  const double pillHeight = tk::MediaQuery::textScalerOf(context).scale(merged.fontSize.value_or(14));
  // The single space gives the stack the height of one line in the merged style; the filling pill
  // is positioned and so adds nothing to that height.
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
      tk::make<tk::Text>(QStringLiteral(" "), merged),
      tk::Positioned::fill(tk::make<tk::Center>(tk::make<SkeletonPill>(width, pillHeight))),
  });
  // A style whose line height is below its font size makes the pill taller than the line, and the
  // clip cuts off the excess.
  stack->clipBehavior = tk::Clip::hardEdge;
  return tk::make<tk::ExcludeSemantics>(tk::make<tk::SizedBox>(width, std::nullopt, stack));
}

}  // namespace tavik
