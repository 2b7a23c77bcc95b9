/*
 * Drives one controller between 0 (hidden) and 1 (shown) and derives the child's box size, slide
 * and opacity from its curved value. didUpdateWidget picks the direction, and the status listener
 * takes the child out of the tree once an exit has reached 0. _includeChild and _presentedChild
 * record what is still on screen, which during an exit differs from what the widget asks for.
 */
#include "app/tavik_ui/motion/animated_visibility.h"

#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/transitions.h"

#include <algorithm>

namespace tavik {

namespace {
constexpr tk::Duration kVisibilityDuration = std::chrono::milliseconds(300);
}

// Both entries are function statics, so the builder in build may keep a reference to one after
// build has returned.
const _VisibilityMotionData& visibilityMotionData(_VisibilityMotion motion) {
  static const _VisibilityMotionData sidebar{tk::Axis::horizontal, tk::AlignmentDirectional::centerEnd(), QPointF(-0.25, 0)};
  static const _VisibilityMotionData bottom{tk::Axis::vertical, tk::AlignmentDirectional::topCenter(), QPointF(0, 0.5)};
  return motion == _VisibilityMotion::sidebar ? sidebar : bottom;
}

std::unique_ptr<tk::StateBase> AnimatedVisibility::createState() const { return std::make_unique<_AnimatedVisibilityState>(); }

void _AnimatedVisibilityState::initState() {
  // Starting at the end value makes the first build show or hide the child without a transition.
  _controller = std::make_shared<tk::AnimationController>(*this, kVisibilityDuration, kVisibilityDuration,
                                                          widget().visible ? 1.0 : 0.0);
  _animation = tk::curved(_controller, tk::Easing::standardDecelerate, tk::flipped(tk::Easing::standardAccelerate));
  _presentedChild = widget().child;
  _includeChild = widget().visible;
  _statusListener = _controller->addStatusListener([this](tk::AnimationStatus s) { handleAnimationStatus(s); });
}

void _AnimatedVisibilityState::didUpdateWidget(const tk::Widget& oldWidget) {
  const bool was = static_cast<const AnimatedVisibility&>(oldWidget).visible;
  if (widget().visible != was) {
    if (widget().visible) {
      _presentedChild = widget().child;
      _includeChild = true;
      _controller->forward();
    } else if (_controller->isDismissed()) {
      _includeChild = false;
    } else {
      _controller->reverse();
    }
  } else if (widget().visible) {
    // A child passed while hidden is not taken over, so an exit plays with the child last shown.
    _presentedChild = widget().child;
  }
}

void _AnimatedVisibilityState::handleAnimationStatus(tk::AnimationStatus s) {
  // The visible test keeps the child if it has been asked for again by the time the status
  // arrives.
  if (s == tk::AnimationStatus::dismissed && !widget().visible && _includeChild) setState([this] { _includeChild = false; });
}

void _AnimatedVisibilityState::dispose() {
  // The listener goes before the stop, so no status can call setState on a state being disposed.
  _controller->removeStatusListener(_statusListener);
  _controller->stop();
}

tk::WidgetRef _AnimatedVisibilityState::build(tk::BuildContext& context) {
  tk::WidgetRef content;
  if (!_includeChild) {
    content = tk::SizedBox::shrink();
  } else {
    const _VisibilityMotionData& m = visibilityMotionData(widget().motion);
    // The slide starts on the start side in either reading direction.
    const double sign = tk::Directionality::of(context) == tk::TextDirection::rtl ? -1 : 1;
    // For the sidebar at v = 0.5 the slide is -0.25 * 0.5 = -0.125 of the child's width, and
    // +0.125 in right-to-left text.
    const QPointF start(m.offset.x() * sign, m.offset.y());
    content = tk::make<tk::AnimatedBuilder>(
        _animation,
        [this, &m, start](tk::BuildContext&, const tk::WidgetRef& c) -> tk::WidgetRef {
          const double v = _animation->value();
          // A curve may run past its ends: the size factor must not be negative, and the opacity
          // below is held within 0 to 1.
          const double f = std::max(v, 0.0);
          const QPointF slide = start * (1 - v);
          auto slid = tk::SlideTransition(tk::constantAnimation(slide), tk::make<tk::Opacity>(std::clamp(v, 0.0, 1.0), c));
          auto align = m.axis == tk::Axis::horizontal ? tk::make<tk::Align>(m.alignment, slid, f, std::nullopt)
                                                      : tk::make<tk::Align>(m.alignment, slid, std::nullopt, f);
          // Clipping stops once fully shown, so the child may then paint outside its box, as a
          // shadow does.
          return tk::ClipRect(align, _controller->isCompleted() ? tk::Clip::none : tk::Clip::hardEdge);
        },
        _presentedChild);
  }
  // Taken from the request, not the controller, so it applies during the exit too. The wrappers
  // stay in both states and only their flag changes, which keeps the tree's shape steady.
  const bool hidden = !widget().visible;
  return tk::make<tk::IgnorePointer>(hidden, tk::make<tk::ExcludeFocus>(tk::make<tk::ExcludeSemantics>(content, hidden), hidden));
}

}  // namespace tavik
