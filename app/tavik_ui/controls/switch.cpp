/*
 * Draws a two-state switch from two animation controllers: _toggle for the way between off and on,
 * and _pressController for the lift of the thumb. Taps, drags and keys do not change the value
 * themselves; they call the owner, and a changed value comes back through didUpdateWidget, which
 * runs _toggle to its side. Both controllers feed _motion, whose ticks make lookFor compute a new
 * SwitchLook for the painter. A drag writes _toggle directly, so settle has to bring it to the
 * side of the widget's value afterwards.
 */
#include "app/tavik_ui/controls/switch.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"

#include <cmath>
#include <numbers>

namespace tavik {

using namespace std::chrono_literals;

namespace {

QSizeF lerpSize(QSizeF a, QSizeF b, double t) {
  return {a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t};
}

class _SwitchPainter final : public tk::CustomPainter {
 public:
  explicit _SwitchPainter(SwitchLook look) : look(std::move(look)) {}
  SwitchLook look;
  void paint(tk::Canvas& canvas, QSizeF) override {
    const auto stadium = AppShape::all(1000);
    tk::Paint fill;
    fill.color = look.trackColor;
    canvas.drawPath(stadium->getOuterPath(look.track), fill);
    const QPainterPath thumb = stadium->getOuterPath(look.thumb);
    if (look.shadow > 0) {
      tk::Paint shadow;
      shadow.color = look.shadowColor;
      // This replaces the alpha of the scheme's colour, so look.shadow alone sets the opacity.
      shadow.color.setAlphaF(float(look.shadow));
      shadow.maskBlurSigma = tk::blurRadiusToSigma(6);
      canvas.drawPath(thumb.translated(0, 2), shadow);
    }
    fill.color = look.thumbColor;
    canvas.drawPath(thumb, fill);
    if (look.focusRing) {
      tk::BorderSide side{look.ringColor, 2, 2};
      tk::RoundedSuperellipseBorder(tk::BorderRadius::circular(1000), side).paint(canvas, look.track);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override { return !(static_cast<const _SwitchPainter&>(old).look == look); }
};

}  // namespace

std::unique_ptr<tk::StateBase> Switch::createState() const { return std::make_unique<_SwitchState>(); }

// Places and sizes the thumb. s is 0 at both ends and 1 halfway, so the thumb stretches while it
// crosses: 24x24 at rest, 34x22 at t = 0.5, 40x40 when pressed at an end and 50x38 when pressed
// halfway. Position uses p instead of t, and p may leave [0, 1], which carries the thumb briefly
// past its stop.
QRectF Switch::_thumbIn(const QRectF& track, double t, double p, double k, bool rtl) {
  const double s = std::sin(std::numbers::pi * t);
  const QSizeF base = lerpSize(QSizeF(24, 24), QSizeF(34, 22), s);
  const QSizeF pressed(40 + 10 * s, 40 - 2 * s);
  const QSizeF size = lerpSize(base, pressed, k);
  const double half = kTrackHeight / 2;
  const double cx = rtl ? track.right() - half - kTravel * p : track.left() + half + kTravel * p;
  return QRectF(cx - size.width() / 2, track.center().y() - size.height() / 2, size.width(), size.height());
}

// Repeated calls do nothing once _toggle exists. _toggle starts at the side of the current value,
// so the first build does not animate. _motion is built from raw pointers, which the two
// controller members keep alive.
void _SwitchState::ensureControllers() {
  if (_toggle) return;
  _toggle = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, widget().value ? 1.0 : 0.0);
  _position = std::make_shared<tk::CurvedAnimation>(_toggle, tk::Curves::linear);
  overshootingCurves();
  _pressController = std::make_shared<tk::AnimationController>(*this);
  _press = std::make_shared<tk::CurvedAnimation>(_pressController, tk::Curves::easeOutCubic);
  _motion = tk::Listenable::merge({_toggle.get(), _pressController.get()});
}

// The return run uses the flipped curve, so the thumb overshoots at the off end as it does at the
// on end.
void _SwitchState::overshootingCurves() {
  _position->curve = tk::Curves::easeOutBack;
  _position->reverseCurve = tk::flipped(tk::Curves::easeOutBack);
}

// ensureControllers creates the controllers without a usable duration; it is filled in here and
// again whenever the dependencies change.
void _SwitchState::setDurations() {
  _toggle->duration = BuildContextExtension::motionDuration(context(), 300ms);
  _pressController->duration = BuildContextExtension::motionDuration(context(), 150ms);
}

void _SwitchState::initState() { ensureControllers(); }

void _SwitchState::didChangeDependencies() { setDurations(); }

// The pending timer and the callback queued in handleRelease both capture this, so closing the
// guard and cancelling the timer keep them from running on a destroyed state.
void _SwitchState::dispose() {
  _guard.close();
  _liftTimer.cancel();
}

bool _SwitchState::rtl() { return tk::Directionality::of(context()) == tk::TextDirection::rtl; }

// Asks the owner for the opposite value; _toggle moves once the owner rebuilds with it.
void _SwitchState::flip() {
  if (auto onChanged = widget().onChanged) onChanged(!widget().value);
}

void _SwitchState::handlePress() {
  _liftTimer.cancel();
  _pressController->forward();
}

// Lifts the thumb and lowers it again after 200 ms. handlePress cancels an earlier timer first,
// which would otherwise lower the thumb too soon.
void _SwitchState::liftAcross() {
  handlePress();
  _liftTimer.start(BuildContextExtension::motionDuration(context(), 200ms), [this] { _pressController->reverse(); });
}

void _SwitchState::settle() {
  if (widget().value)
    _toggle->forward();
  else
    _toggle->reverse();
}

// Ends a tap or a drag. A drag flips when it ends on the other side of the middle: from off,
// releasing at 0.6 asks for on, while releasing at 0.3 returns to off without calling the owner.
void _SwitchState::handleRelease() {
  if (!_dragging) {
    flip();
    liftAcross();
    return;
  }
  _pressController->reverse();
  _dragging = false;
  if ((_toggle->value() >= 0.5) == widget().value) {
    settle();
    return;
  }
  flip();
  // The owner may keep the value: the thumb then returns to its side after the frame.
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (alive) settle();
  });
}

// A cancelled drag keeps the value, so the thumb goes back to its side; a cancelled tap has not
// moved it and just ends the press.
void _SwitchState::handleCancel() {
  _pressController->reverse();
  if (_dragging) {
    _dragging = false;
    settle();
  }
}

void _SwitchState::handleDragStart() {
  handlePress();
  _dragging = true;
  // Linear makes the position equal to _toggle's value, so the thumb keeps up with the pointer one
  // to one.
  _position->curve = _position->reverseCurve = tk::Curves::linear;
}

void _SwitchState::handleDrag(const tk::DragUpdateDetails& d) {
  // Dividing by the travel turns pixels into progress: a drag over the full kTravel changes
  // _toggle by 1. In right-to-left, moving left counts towards on.
  const double delta = d.delta.x() / Switch::kTravel;
  _toggle->setValue(_toggle->value() + (rtl() ? -delta : delta));
}

void _SwitchState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const Switch&>(oldBase);
  if (old.value == widget().value) return;
  const auto status = _toggle->status();
  // Swapping curves in mid-track would make the thumb jump, because the same progress maps to
  // another position; at the ends the curves agree. After a drag released in between, the linear
  // curve therefore stays for that run.
  if (status == tk::AnimationStatus::dismissed || status == tk::AnimationStatus::completed) overshootingCurves();
  const double d = _toggle->value() - (widget().value ? 1.0 : 0.0);
  // The lift is for a crossing of more than half the track. From rest at off, a new value of on
  // gives |d| = 1 and lifts; after a drag to 0.7 it gives 0.3 and the thumb just settles.
  if (std::abs(d) > 0.5 && enabled()) liftAcross();
  settle();
}

// Derives one frame's look from the animations. t is clamped because it drives the colours and the
// stretch, while p keeps its overshoot for the position. The press value k whitens the thumb,
// enlarges it and raises the shadow to an opacity of 0.2.
SwitchLook _SwitchState::lookFor(QSizeF size, const ColorScheme& scheme, bool rightToLeft) const {
  const double t = std::clamp(_toggle->value(), 0.0, 1.0), p = _position->value(), k = _press->value();
  const bool on = bool(widget().onChanged);
  SwitchLook look;
  look.track = QRectF((size.width() - Switch::kTrackWidth) / 2, (size.height() - Switch::kTrackHeight) / 2, Switch::kTrackWidth,
                      Switch::kTrackHeight);
  look.trackColor = on ? tk::lerpValue(scheme.surfaceContainerHighest, scheme.primary, t)
                       : tk::lerpValue(ColorExtension::opacity12(scheme.surfaceContainerHighest), ColorExtension::opacity12(scheme.onSurface), t);
  const QColor base = on ? tk::lerpValue(scheme.outline, scheme.onPrimary, t) : tk::lerpValue(ColorExtension::opacity38(scheme.onSurface), scheme.surface, t);
  // Without glass the pressed thumb whitens; the glass lens takes over once glass is in the kit.
  look.thumbColor = tk::lerpValue(base, QColor(255, 255, 255), k);
  look.shadow = k > 0 ? 0.2 * k : 0;
  look.shadowColor = scheme.shadow;
  look.thumb = Switch::_thumbIn(look.track, t, p, k, rightToLeft);
  look.focusRing = _showFocus;
  look.ringColor = focusRingSide(scheme, true).color;
  return look;
}

tk::WidgetRef _SwitchState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const bool padded = Theme::of(context)->tapTargetSize == TapTargetSize::padded;
  const QSizeF size(60, padded ? 48 : 40);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool rightToLeft = rtl();
  // Animation ticks rerun this lambda without a rebuild of the switch; size, colours and direction
  // are copies from the last build, while lookFor reads the controllers afresh.
  auto parts = tk::make<tk::AnimatedBuilder>(_motion, [this, size, scheme, rightToLeft](tk::BuildContext&, tk::WidgetRef) -> tk::WidgetRef {
    return tk::make<tk::CustomPaint>(std::make_shared<_SwitchPainter>(lookFor(size, scheme, rightToLeft)), nullptr, size);
  });
  // The thumb's frames repaint the switch alone, not the page around it.
  tk::WidgetRef content = tk::make<tk::SizedBox>(size.width(), size.height(), tk::make<tk::RepaintBoundary>(parts));
  if (enabled()) {
    auto gestures = tk::make<tk::GestureDetector>(content);
    gestures->behavior = tk::HitTestBehavior::opaque;
    gestures->excludeFromSemantics = true;
    gestures->onTapDown = [this](const tk::TapDetails&) { handlePress(); };
    gestures->onTap = [this] { handleRelease(); };
    gestures->onTapCancel = [this] { handleCancel(); };
    gestures->onHorizontalDragStart = [this](const tk::DragStartDetails&) { handleDragStart(); };
    gestures->onHorizontalDragUpdate = [this](const tk::DragUpdateDetails& d) { handleDrag(d); };
    gestures->onHorizontalDragEnd = [this](const tk::DragEndDetails&) { handleRelease(); };
    gestures->onHorizontalDragCancel = [this] { handleCancel(); };
    content = gestures;
  }
  if (enabled() && insidePressSurface(context)) {
    // In a pressable row the row is the stop and the node; the switch adds its state to it and
    // keeps the tap that lands on it (so the row does not flip it a second time).
    tk::SemanticsProperties state;
    state.checked = w.value;
    state.onTap = [this] { flip(); };
    auto merged = tk::make<tk::Semantics>(state, tk::make<tk::MouseRegion>(content, tk::MouseCursor::click));
    merged->excludeChildren = true;
    return merged;
  }
  auto focus = tk::make<tk::FocusableActionDetector>(content);
  focus->enabled = enabled();
  focus->mouseCursor = enabled() ? tk::MouseCursor::click : tk::MouseCursor::defer;
  focus->onShowFocusHighlight = [this](bool show) { setState([&] { _showFocus = show; }); };
  // Activation by key calls flip alone; the thumb's lift then comes from didUpdateWidget when the
  // new value arrives.
  focus->actions.push_back(tk::Actions::entry<tk::ActivateIntent>(std::make_shared<tk::CallbackAction>([this](const tk::Intent&) { flip(); })));
  ControlSemanticsData semantics;
  semantics.label = w.label;
  semantics.checked = w.value;
  semantics.isEnabled = enabled();
  semantics.isFocusable = enabled();
  if (enabled()) semantics.onTap = [this] { flip(); };
  return tk::make<ControlSemantics>(semantics, focus);
}

}  // namespace tavik
