/*
 * Settles where a kit scroll view starts, which pointers drag it and whether a scrollbar wraps it,
 * the last through the virtual addsBar so that a subclass can change that decision alone.
 */
#include "app/tavik_ui/scroll/scroll_behavior.h"

#include "app/tavik_ui/scroll/scrollbar.h"
#include "app/tavik_ui/theme/theme_data.h"

#include <limits>

namespace tavik {

double initialPixelsFromTop(tk::AxisDirection direction, double initialOffset) {
  // The extent is not known here, so the largest double marks the far end; initialOffset plays no
  // part for an upward list.
  return direction == tk::AxisDirection::up ? std::numeric_limits<double>::max() : initialOffset;
}

tk::TargetPlatform BaseScrollBehavior::platformOf(tk::BuildContext& context) { return Theme::of(context)->platform; }

std::set<tk::PointerDeviceKind> BaseScrollBehavior::dragDevices(tk::BuildContext&) const {
  using K = tk::PointerDeviceKind;
  return {K::touch, K::stylus, K::invertedStylus, K::trackpad, K::mouse, K::unknown};
}

bool BaseScrollBehavior::addsBar(tk::BuildContext& context) const { return !isTouchPlatform(platformOf(context)); }

tk::WidgetRef BaseScrollBehavior::buildScrollbar(tk::BuildContext& context, tk::WidgetRef child,
                                                 const tk::ScrollableDetails& details) const {
  // Axis and controller are tested first, so the theme is looked up only for a vertical view that
  // has a controller.
  if (tk::axisOf(details.direction) == tk::Axis::horizontal || !details.controller || !addsBar(context)) return child;
  // The scrollable owns its controller; the bar only borrows it.
  auto bar = tk::make<Scrollbar>(tk::ScrollControllerRef(std::shared_ptr<void>(), details.controller), std::move(child));
  bar->padding = padding;
  return bar;
}

bool BaseScrollBehavior::shouldNotify(const tk::ScrollBehavior& old) const {
  const auto* o = dynamic_cast<const BaseScrollBehavior*>(&old);
  // A behaviour of another class has no padding to compare, so replacing it counts as a change.
  return !o || !(o->padding == padding);
}

tk::EdgeInsets scrollBehaviorPadding(tk::BuildContext& context) {
  const auto behavior = tk::ScrollConfiguration::of(context);
  const auto* base = dynamic_cast<const BaseScrollBehavior*>(behavior.get());
  return base ? base->padding : tk::EdgeInsets{};
}

}  // namespace tavik
