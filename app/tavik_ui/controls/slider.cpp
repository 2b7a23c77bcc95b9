/*
 * Turns pointer, arrow-key and accessibility input into a value in [min, max] and paints the
 * track, thumb and value bubble. Pointer input runs through start, set and end: a position becomes
 * a fraction from the start edge, is clamped and snapped, and goes to the owner, who supplies the
 * new value by rebuilding the widget. Keys and accessibility actions use _adjust instead, which
 * reports a change and its end together. The painter holds a snapshot of the build's values plus
 * the activation controller, so the press animation needs no rebuild.
 */
#include "app/tavik_ui/controls/slider.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/painting/text_painter.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

namespace {

// A rounded rectangle with radius `outer` at one end and `inner` at the other.
tk::RRect segment(double left, double right, double top, double height, bool outerOnLeft, double outer, double inner) {
  const tk::Radius l = tk::Radius::circular(outerOnLeft ? outer : inner), r = tk::Radius::circular(outerOnLeft ? inner : outer);
  return tk::RRect(QRectF(left, top, right - left, height), tk::BorderRadius{l, r, l, r});
}

class _SliderPainter final : public tk::CustomPainter {
 public:
  struct Values {
    SliderShapeRef shape;
    double normalized = 0;
    bool enabled = true;
    std::optional<int> divisions;
    tk::TextDirection direction = tk::TextDirection::ltr;
    QString label;
    tk::TextStyle labelStyle;
    QColor bubble;
    double textScale = 1;
    double inset = 2;
    bool operator==(const Values& o) const {
      // Comparing with equals after the pointers lets a replacement shape created anew in a build
      // count as unchanged, if it overrides equals.
      const bool sameShape = shape == o.shape || (shape && o.shape && shape->equals(*o.shape));
      return sameShape && normalized == o.normalized && enabled == o.enabled && divisions == o.divisions &&
             direction == o.direction && label == o.label && labelStyle == o.labelStyle && bubble == o.bubble &&
             textScale == o.textScale && inset == o.inset;
    }
  };
  // The controller is not part of Values: it drives painting through repaint, a raw pointer that
  // the activation member keeps alive. this-> matters, since the parameter of the same name has
  // just been moved from.
  _SliderPainter(Values v, tk::AnimationControllerRef activation) : v(std::move(v)), activation(std::move(activation)) {
    repaint = this->activation.get();
  }
  Values v;
  tk::AnimationControllerRef activation;

  void paint(tk::Canvas& canvas, QSizeF size) override {
    const double a = activation->value();
    v.shape->paint(canvas, size, v.divisions, v.enabled, v.direction, a, v.normalized);
    if (!v.divisions || v.label.isEmpty() || a <= 0) return;
    tk::TextPainter text;
    text.setText(v.label);
    text.setStyle(v.labelStyle);
    text.setTextScale(v.textScale);
    text.setMaxLines(1);
    text.layout();
    const double n = v.direction == tk::TextDirection::rtl ? 1 - v.normalized : v.normalized;
    // Must match the travel the shape uses, or the bubble leaves the thumb: 204 wide with inset 2
    // at n = 0.25 gives x = 52, and text 24 wide gives a bubble from 32 to 72. It spans y from -42
    // to -10, above the control's own box.
    const double x = v.inset + (size.width() - 2 * v.inset) * n;
    const double w = text.width() + 16;
    const QRectF bubble(x - w / 2, -42, w, 32);
    canvas.save();
    // Scales about (x, -10), the middle of the bubble's lower edge, so the bubble grows upward as
    // activation rises.
    canvas.translate(x, -10);
    canvas.scale(a, a);
    canvas.translate(-x, 10);
    tk::Paint fill;
    fill.color = v.bubble;
    canvas.drawPath(AppShape::all(16)->getOuterPath(bubble), fill);
    text.paint(canvas, QPointF(bubble.left() + 8, bubble.center().y() - text.height() / 2));
    canvas.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override { return !(static_cast<const _SliderPainter&>(old).v == v); }
};

}  // namespace

// Leaves a gap of 6 on both sides of the thumb. With W = 204, v = 0.5 and no activation, the thumb
// is 4 wide around 102, and the track pieces end at 94 and begin at 110; at full activation it is
// 2 wide, and they move to 95 and 109. The literal 2 and W - 4 repeat Slider::insetFor(true) and
// have to change together with it.
void _GappedSliderShape::paint(tk::Canvas& canvas, QSizeF size, std::optional<int> divisions, bool enabled,
                               tk::TextDirection direction, double activation, double v) const {
  const double W = size.width(), H = size.height();
  const bool rtl = direction == tk::TextDirection::rtl;
  const double top = (H - 16) / 2;
  const double d = W - 4;
  const double cx = 2 + d * (rtl ? 1 - v : v);
  const double tw = 4 - 2 * activation;
  const QColor active = enabled ? scheme.primary : ColorExtension::opacity38(scheme.onSurface);
  const QColor inactive = enabled ? scheme.secondaryContainer : ColorExtension::opacity12(scheme.onSurface);
  tk::Paint p;
  const double startRight = cx - tw / 2 - 6, endLeft = cx + tw / 2 + 6;
  if (startRight > 0) {
    p.color = rtl ? inactive : active;
    canvas.drawRRect(segment(0, startRight, top, 16, true, 8, 2), p);
  }
  if (W - endLeft > 0) {
    p.color = rtl ? active : inactive;
    canvas.drawRRect(segment(endLeft, W, top, 16, false, 8, 2), p);
  }
  if (divisions && *divisions > 0) {
    const int n = *divisions;
    for (int i = 0; i <= n; ++i) {
      const double x = 2 + d * i / n;
      // The distance of 8 is the gap of 6 plus the dot's radius of 2, so no dot reaches into the
      // gap.
      if (x > cx - tw / 2 - 8 && x < cx + tw / 2 + 8) continue;
      const bool onActive = rtl ? x >= cx : x < cx;
      p.color = onActive ? (enabled ? scheme.onPrimary : scheme.inverseOnSurface)
                         : (enabled ? scheme.onSecondaryContainer : scheme.onSurface);
      canvas.drawCircle(QPointF(x, H / 2), 2, p);
    }
  }
  p.color = active;
  canvas.drawPath(AppShape::all(1000)->getOuterPath(QRectF(cx - tw / 2, H / 2 - 22, tw, 44)), p);
}

std::unique_ptr<tk::StateBase> Slider::createState() const { return std::make_unique<_SliderState>(); }

void _SliderState::initState() { _activation = std::make_shared<tk::AnimationController>(*this, 100ms); }

// An empty range gives 0 instead of a division by zero, and a value outside the range shows at the
// nearer end. With min 10 and max 20, 12.5 gives 0.25.
double _SliderState::normalized() const {
  const auto& w = widget();
  const double range = w.max - w.min;
  if (range == 0) return 0;
  return std::clamp((w.value - w.min) / range, 0.0, 1.0);
}

// At width 204 and inset 2, x = 152 gives 0.75, or 0.25 right-to-left. Positions beyond the insets
// fall outside [0, 1] and are left for _snapped to clamp.
double _SliderState::_normalizedAt(QPointF local, QSizeF size, double inset, bool rtl) const {
  const double usable = size.width() - 2 * inset;
  if (usable <= 0) return 0;
  const double t = (local.x() - inset) / usable;
  return rtl ? 1 - t : t;
}

// With min 0, max 10 and 4 divisions, t = 0.6 becomes 2.4, rounds to 2 and gives 5.
double _SliderState::_snapped(double t) const {
  const auto& w = widget();
  double c = std::clamp(t, 0.0, 1.0);
  if (w.divisions && *w.divisions > 0) c = std::round(c * *w.divisions) / *w.divisions;  // halves away from zero
  return w.min + c * (w.max - w.min);
}

QString _SliderState::percent(double n) { return QString::number(std::lround(n * 100)) + QLatin1Char('%'); }

// _pending is stored even when the value stays the same, so end() still reports after a tap on the
// current position.
void _SliderState::set(double t) {
  const double v = _snapped(t);
  _pending = v;
  if (v != widget().value && widget().onChanged) widget().onChanged(v);
}

// Without a render box the default QSizeF has width -1, for which _normalizedAt gives 0.
QSizeF _SliderState::size() {
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  return box ? box->size() : QSizeF();
}

void _SliderState::start(QPointF local) {
  _activation->forward();
  const bool rtl = tk::Directionality::of(context()) == tk::TextDirection::rtl;
  set(_normalizedAt(local, size(), Slider::insetFor(!widget().shape), rtl));
}

// _pending is cleared before the callback, so a further end() without a new start() reports
// nothing. Cancelled gestures come here too, and their last value is reported as well.
void _SliderState::end() {
  _activation->reverse();
  const std::optional<double> pending = _pending;
  _pending.reset();
  if (pending && widget().onChangeEnd) widget().onChangeEnd(*pending);
}

// Moves one step and snaps: 0.5 in [0, 1] without divisions goes to 0.6. At either end the clamp
// gives back the current value, and nothing is reported.
void _SliderState::_adjust(int direction) {
  const auto& w = widget();
  if (!w.onChanged) return;
  const double v = _snapped(normalized() + double(direction) / steps());
  if (v == w.value) return;
  w.onChanged(v);
  if (w.onChangeEnd) w.onChangeEnd(v);
}

tk::WidgetRef _SliderState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // The default shape compares by identity, so a new one per build would force a repaint each
  // time; it is kept until the colour scheme changes.
  if (!w.shape && (!_defaultShape || !(_defaultShape->scheme == scheme))) _defaultShape = std::make_shared<_GappedSliderShape>(scheme);
  const bool defaultShape = !w.shape;
  const tk::TextDirection direction = tk::Directionality::of(context);
  const bool rtl = direction == tk::TextDirection::rtl;

  _SliderPainter::Values v;
  v.shape = w.shape ? w.shape : _defaultShape;
  v.normalized = normalized();
  v.enabled = enabled();
  v.divisions = w.divisions;
  v.direction = direction;
  v.label = w.label;
  v.labelStyle = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  v.labelStyle.color = scheme.inverseOnSurface;
  v.bubble = scheme.inverseSurface;
  v.textScale = tk::MediaQuery::textScalerOf(context).factor;
  v.inset = Slider::insetFor(defaultShape);
  tk::WidgetRef content = tk::make<tk::RepaintBoundary>(tk::make<tk::CustomPaint>(std::make_shared<_SliderPainter>(v, _activation)));
  content = tk::make<tk::SizedBox>(tk::kInfinity, Slider::heightFor(defaultShape), content);
  if (enabled()) {
    auto g = tk::make<tk::GestureDetector>(content);
    g->behavior = tk::HitTestBehavior::opaque;
    g->excludeFromSemantics = true;
    g->dragStartBehavior = tk::DragStartBehavior::down;
    g->onTapDown = [this](const tk::TapDetails& d) { start(d.localPosition); };
    g->onTapUp = [this](const tk::TapDetails&) { end(); };
    g->onTapCancel = [this] { end(); };
    g->onHorizontalDragStart = [this](const tk::DragStartDetails& d) { start(d.localPosition); };
    g->onHorizontalDragUpdate = [this, rtl, defaultShape](const tk::DragUpdateDetails& d) {
      set(_normalizedAt(d.localPosition, size(), Slider::insetFor(defaultShape), rtl));
    };
    g->onHorizontalDragEnd = [this](const tk::DragEndDetails&) { end(); };
    g->onHorizontalDragCancel = [this] { end(); };
    content = g;
  }
  auto focus = tk::make<tk::FocusableActionDetector>(content);
  focus->enabled = enabled();
  focus->mouseCursor = enabled() ? tk::MouseCursor::click : tk::MouseCursor::defer;
  auto adjust = std::make_shared<tk::CallbackAction>([this](const tk::Intent& i) { _adjust(static_cast<const _AdjustIntent&>(i).direction); });
  focus->actions.push_back(tk::Actions::entry<_AdjustIntent>(adjust));
  // Arrow keys follow the screen: in right-to-left the Right key lowers the value, which moves the
  // thumb right. The accessibility actions below do not depend on direction.
  const int right = rtl ? -1 : 1;
  focus->shortcuts.push_back({tk::SingleActivator{Qt::Key_Right}, std::make_shared<_AdjustIntent>(right)});
  focus->shortcuts.push_back({tk::SingleActivator{Qt::Key_Left}, std::make_shared<_AdjustIntent>(-right)});

  ControlSemanticsData semantics;
  semantics.isSlider = true;
  semantics.label = w.semanticLabel;
  // The bubble's text where the bubble shows; else the position in the range.
  semantics.value = w.divisions && !w.label.isEmpty() ? w.label : percent(normalized());
  // The last field is one step in value units: 0 to 50 with 5 divisions gives 10.
  semantics.range = tk::SemanticsProperties::Range{w.value, w.min, w.max, (w.max - w.min) / steps()};
  semantics.increasedValue = percent(std::clamp(normalized() + 1.0 / steps(), 0.0, 1.0));
  semantics.decreasedValue = percent(std::clamp(normalized() - 1.0 / steps(), 0.0, 1.0));
  semantics.isEnabled = enabled();
  semantics.isFocusable = enabled();
  if (enabled()) {
    semantics.onIncrease = [this] { _adjust(+1); };
    semantics.onDecrease = [this] { _adjust(-1); };
  }
  return tk::make<ControlSemantics>(semantics, focus);
}

}  // namespace tavik
