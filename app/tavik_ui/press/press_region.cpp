/*
 * Turns taps, activation keys, hover and focus into a set of states and paints an overlay colour
 * chosen from that set. A state change rebuilds only if an overlay is configured; the build picks
 * the target colour and starts a fade from whatever is showing. The fade then repaints through the
 * painter's repaint source without further builds. Gestures and keys end in the same runPressed,
 * which reads the widget current at that moment.
 */
#include "app/tavik_ui/press/press_region.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tavik {

// Only one colour is returned, never a blend, so a pressed and focused region shows the press
// colour alone. fromRgba keeps the leading alpha byte, which the QColor constructor taking the
// same integer ignores.
std::optional<QColor> StateOverlay::resolveFor(const tk::WidgetStates& s, tk::Brightness b) const {
  const bool dark = b == tk::Brightness::dark;
  if (presses && s.contains(tk::WidgetState::pressed)) return dark ? QColor::fromRgba(0x40CCCCCC) : QColor::fromRgba(0x66BCBCBC);
  if (s.contains(tk::WidgetState::focused)) return dark ? QColor::fromRgba(0x1FFFFFFF) : QColor::fromRgba(0x1F000000);
  if (hovers && s.contains(tk::WidgetState::hovered)) return dark ? QColor::fromRgba(0x0AFFFFFF) : QColor::fromRgba(0x0A000000);
  return std::nullopt;
}

std::unique_ptr<tk::StateBase> PressRegion::createState() const { return std::make_unique<PressRegionState>(); }

void PressRegionState::initState() {
  // Starts at 1, the finished position, so `_to` is shown until the first forward().
  _fade = std::make_shared<tk::AnimationController>(*this, PressRegion::kOverlayDuration, std::nullopt, 1.0);
}

void PressRegionState::dispose() { _fade.reset(); }

void PressRegionState::didUpdateWidget(const tk::Widget&) {}

std::optional<QColor> PressRegionState::overlayTarget(tk::Brightness brightness) const {
  const auto& w = widget();
  // Needs the set to be exactly hovered: once focus or press joins in, the regular overlay
  // decides. It also has no effect unless one of the two overlays is configured.
  if (w.hoverColor && hasOverlay() && _states == tk::WidgetStates{tk::WidgetState::hovered}) return w.hoverColor;
  if (w.stateOverlay) return w.stateOverlay->resolveFor(_states, brightness);
  if (w.overlay) return w.overlay->resolve(_states);
  return std::nullopt;
}

QColor PressRegionState::overlayShown() const { return tk::lerpValue(_from, _to, _fade ? _fade->value() : 1.0); }

void PressRegionState::retarget(const QColor& target) {
  // Builds happen for many reasons; an unchanged target must not restart a running fade.
  if (_hasTarget && target == _to) return;
  if (!_hasTarget) {
    // The first target shows at once: nothing was on screen to fade from.
    _from = _to = target;
    _hasTarget = true;
    return;
  }
  // Has to be read before `_to` changes and the controller restarts. If a fade is cut off halfway,
  // the next one begins at that halfway colour and does not jump.
  _from = overlayShown();
  _to = target;
  _fade->forward(0.0);
}

void PressRegionState::setStateFlag(tk::WidgetState state, bool on) {
  // Only a changed set with an overlay to show rebuilds.
  if (_states.set(state, on) && hasOverlay()) setState();
}

void PressRegionState::setPressed(bool on) {
  // The state is updated first, so a listener called next already sees the new set.
  setStateFlag(tk::WidgetState::pressed, on);
  if (widget().onPressedChange) widget().onPressedChange(on);
}

void PressRegionState::runPressed() {
  // The platform's tap feedback is silent on the desktop.
  if (widget().onPressed) {
    // Works on a copy, because the handler may cause the widget that holds the original to be
    // replaced while it runs.
    auto onPressed = widget().onPressed;
    onPressed();
  }
}

namespace {
class OverlayPainter final : public tk::CustomPainter {
 public:
  // Takes a function instead of a colour, so each paint reads the fade's value at that moment.
  OverlayPainter(std::function<QColor()> color, tk::ShapeBorderRef shape) : color(std::move(color)), shape(std::move(shape)) {}
  std::function<QColor()> color;
  tk::ShapeBorderRef shape;
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const QColor c = color();
    if (c.alpha() == 0) return;
    const QRectF r(QPointF(), size);
    if (shape) shape->paintInterior(canvas, r, tk::Paint::ofColor(c));
    else canvas.drawRect(r, tk::Paint::ofColor(c));
  }
  bool shouldRepaint(const tk::CustomPainter&) const override { return true; }
};
}  // namespace

tk::WidgetRef PressRegionState::build(tk::BuildContext& context) {
  ++builds;
  const auto& w = widget();
  const bool enabled = bool(w.onPressed);
  // Built once and kept across rebuilds; the action captures the state, not the widget, so it
  // still runs the latest onPressed.
  if (_actions.empty()) {
    auto act = std::make_shared<tk::CallbackAction>([this](const tk::Intent&) { runPressed(); });
    _actions.push_back(tk::Actions::entry<tk::ActivateIntent>(act));
    _actions.push_back(tk::Actions::entry<tk::ButtonActivateIntent>(act));
  }

  tk::WidgetRef painted = w.child;
  if (hasOverlay()) {
    const auto target = overlayTarget(BuildContextExtension::colorScheme(context).brightness);
    // No colour for the current states means fading to transparent, so leaving a state is animated
    // as well.
    retarget(target.value_or(QColor(Qt::transparent)));
    auto paint = tk::make<tk::CustomPaint>(std::make_shared<OverlayPainter>([this] { return overlayShown(); }, w.shape), w.child);
    // Each tick of the fade repaints this painter directly.
    paint->painter->repaint = _fade.get();
    painted = paint;
  }
  if (w.color) {
    // Wraps the overlay's paint, so the fixed colour lies beneath the overlay, which lies beneath
    // the child.
    auto fill = tk::make<tk::CustomPaint>(std::make_shared<OverlayPainter>([c = *w.color] { return c; }, w.shape), painted);
    painted = fill;
  }

  auto gestures = tk::make<tk::GestureDetector>(painted);
  gestures->behavior = tk::HitTestBehavior::opaque;
  gestures->excludeFromSemantics = true;
  // Without onPressed no tap handlers are installed, so the pressed state is not entered from
  // here.
  if (enabled) {
    gestures->onTapDown = [this](const tk::TapDetails&) { setPressed(true); };
    gestures->onTapUp = [this](const tk::TapDetails&) { setPressed(false); };
    gestures->onTapCancel = [this] { setPressed(false); };
    gestures->onTap = [this] { runPressed(); };
  }

  auto detector = tk::make<tk::FocusableActionDetector>(gestures);
  detector->enabled = enabled;
  detector->actions = _actions;
  detector->onShowHoverHighlight = [this](bool on) {
    setStateFlag(tk::WidgetState::hovered, on);
    if (widget().onHover) widget().onHover(on);
  };
  detector->onFocusChange = [this](bool on) {
    setStateFlag(tk::WidgetState::focused, on);
    if (widget().onFocusChange) widget().onFocusChange(on);
  };
  // An explicit cursor wins; a disabled region otherwise defers the choice.
  detector->mouseCursor = w.cursor.value_or(enabled ? tk::MouseCursor::click : tk::MouseCursor::defer);
  tk::WidgetRef result = detector;
  // Wraps the whole result, so the child's own focusable parts are excluded too.
  if (!w.canFocus) result = tk::make<tk::ExcludeFocus>(result);
  return result;
}

}  // namespace tavik
