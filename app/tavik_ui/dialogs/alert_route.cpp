/*
 * Opens an alert as a popup route and animates it: scrim and content fade along one spring curve
 * while the content shrinks from 1.2 to its full size. _showFloatingDialog takes the navigator,
 * scrim colour and close label from the caller's context and pushes the route. The route's
 * buildTransitions stacks the scrim under the content and drives both from spring().
 * _AlertTransitionState listens to that animation's status and holds the scale still while
 * closing, so the way out is a fade alone.
 */
#include "app/tavik_ui/dialogs/alert_route.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace tavik {

tk::CurveRef _alertSpring() {
  static const tk::CurveRef curve = std::make_shared<SpringCurve>(durationSpring(std::chrono::milliseconds(275)), 0.404);
  return curve;
}

AlertMotionRoute::AlertMotionRoute(tk::RoutePageBuilder builder, QColor scrim, bool dismissible, QString label)
    : tk::PopupRoute(std::move(builder), QStringLiteral("alert")), scrim(scrim) {
  // The toolkit's barrier stays clear and only takes the dismissing tap; the scrim is drawn
  // with the content so it follows the alert curve.
  barrierColor.reset();
  barrierDismissible = dismissible;
  barrierLabel = dismissible ? std::move(label) : QString();
  transitionDuration = kDuration;
  reverseTransitionDuration = kDuration;
}

tk::AnimationRef<double> AlertMotionRoute::spring() {
  // Stays null, and is tried again on the next call, until the route has an animation. Once made
  // it is kept, so rebuilds pass on the same object and the transition need not move its listener.
  if (!_spring && animation()) _spring = tk::curved(animation(), _alertSpring(), tk::flipped(_alertSpring()));
  return _spring;
}

tk::WidgetRef AlertMotionRoute::buildTransitions(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>,
                                                 tk::WidgetRef child) {
  tk::AnimationRef<double> s = spring();
  // The scrim and the alert fade with the spring as values glass under and inside them reads,
  // so panes stay consistent with what covers them.
  QColor clear = scrim;
  // The scrim's own colour at alpha 0, so the tween changes only the opacity and not the hue.
  clear.setAlpha(0);
  auto color = tk::drive<QColor>(s, std::make_shared<tk::Tween<QColor>>(clear, scrim));
  // Ignoring pointers lets a tap on the scrim reach the route's barrier, which does the
  // dismissing.
  auto veil = tk::make<tk::IgnorePointer>(true, tk::make<LiquidGlassVeil>(color, tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity)));
  auto transition = tk::make<_AlertTransition>(s, child);
  transition->origin = scaleOrigin;
  auto content = tk::make<LiquidGlassFade>(s, transition);
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{veil, content});
  stack->fit = tk::StackFit::expand;
  return stack;
}

// ---- _AlertTransition

std::unique_ptr<tk::StateBase> _AlertTransition::createState() const { return std::make_unique<_AlertTransitionState>(); }

void _AlertTransitionState::listen() {
  // The old listener must go before `_listening` is replaced, since `_status` is only valid for
  // the animation that issued it.
  if (_listening) _listening->removeStatusListener(_status);
  _listening = widget().animation;
  _status = _listening ? _listening->addStatusListener([this](tk::AnimationStatus s) { statusChanged(s); }) : 0;
}

void _AlertTransitionState::initState() { listen(); }

void _AlertTransitionState::didUpdateWidget(const tk::Widget&) {
  if (widget().animation != _listening) listen();
}

void _AlertTransitionState::dispose() {
  // The callback captures `this`, so it must not outlive the state.
  if (_listening) _listening->removeStatusListener(_status);
  _listening = nullptr;
}

double _AlertTransitionState::scale() const {
  if (_frozen) return *_frozen;
  // Value 0 gives 1.2, 0.5 gives 1.1 and 1 gives 1.0.
  return 1.2 - 0.2 * (widget().animation ? widget().animation->value() : 1.0);
}

void _AlertTransitionState::statusChanged(tk::AnimationStatus s) {
  if (s == tk::AnimationStatus::reverse) {
    // An alert closed halfway through opening, at value 0.5, stays at 1.1 while it fades. Any
    // other status lets the scale follow the animation again.
    if (!_frozen) _frozen = 1.2 - 0.2 * widget().animation->value();
  } else {
    _frozen.reset();
  }
}

tk::WidgetRef _AlertTransitionState::build(tk::BuildContext&) {
  auto scaled = [this](tk::Alignment origin) {
    // The child is built once and handed through, so each tick rebuilds only the Transform.
    return tk::make<tk::AnimatedBuilder>(widget().animation, [this, origin](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
      const double s = scale();
      return tk::make<tk::Transform>(QTransform::fromScale(s, s), child, origin);
    }, widget().child);
  };
  if (!widget().origin) return scaled(tk::Alignment::center());
  // A custom origin depends on the available size, which is known only during layout.
  return tk::make<tk::LayoutBuilder>([this, scaled](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    return scaled(widget().origin(c.biggest()));
  });
}

// ---- showFloatingDialog

tk::Future<tk::RouteResult> _showFloatingDialog(tk::BuildContext& context, tk::WidgetRef child, bool dismissible) {
  tk::NavigatorState& navigator = tk::Navigator::of(context);
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  const auto* words = UiLocalizations::maybeOf(context);
  auto route = std::make_shared<_AlertRoute>(
      [child](tk::BuildContext& c) -> tk::WidgetRef {
        // Read from the route's own context when its content is built, whereas the scrim colour is
        // fixed at opening. The level matches the one AlertDialog fills its frame with when there
        // is no glass.
        const bool dark = BuildContextExtension::colorScheme(c).brightness == tk::Brightness::dark;
        return tk::make<SurfaceScope>(dark ? SurfaceLevel::block : SurfaceLevel::card, child);
      },
      scrim, dismissible, words ? words->close() : QString());
  return navigator.push(route);
}

}  // namespace tavik
