/*
 * Builds a value text that cross-fades to each new value by nesting three parts: a keyed text, a
 * switcher that overlays old and new, and an outer size animation that follows the new text's box
 * over the same duration.
 */
#include "app/tavik_ui/popups/popup_value_text.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/transitions.h"

namespace tavik {

tk::WidgetRef PopupValueText::build(tk::BuildContext& context) const {
  const tk::Duration duration = BuildContextExtension::motionDuration(context, kDuration);
  const bool rtl = tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr) == tk::TextDirection::rtl;
  const tk::Alignment end = rtl ? tk::Alignment::centerLeft() : tk::Alignment::centerRight();
  // The key is the value itself, so a changed value counts as a new child; without it the switcher
  // would update the same text in place and run no transition.
  auto text = tk::make<tk::Text>(value, std::nullopt, tk::valueKey(value));
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  auto switcher = tk::make<tk::AnimatedSwitcher>(text, duration);
  static const tk::CurveRef in = std::make_shared<tk::Interval>(0.3, 1.0, tk::Curves::easeOut);
  // The outgoing animation runs backward from 1 to 0, so it crosses 1.0 to 0.6 in the first 40 %
  // of the time: 120 of 300 ms.
  static const tk::CurveRef out = std::make_shared<tk::Interval>(0.6, 1.0, tk::Curves::easeIn);
  switcher->switchInCurve = in;
  switcher->switchOutCurve = out;
  switcher->transitionBuilder = [](tk::WidgetRef child, tk::AnimationRef<double> animation) -> tk::WidgetRef {
    return tk::make<tk::AnimatedBuilder>(
        animation,
        [animation](tk::BuildContext&, const tk::WidgetRef& c) -> tk::WidgetRef {
          const double t = std::clamp(animation->value(), 0.0, 1.0);
          tk::WidgetRef shown = c;
          // At t = 0.25 the text has blur 3 and opacity 0.25; at t = 1 the filter is left out.
          if (t < 1) shown = tk::make<tk::Filtered>((1 - t) * 4, std::nullopt, shown);
          return tk::make<tk::Opacity>(t, shown);
        },
        std::move(child));
  };
  // Old texts take no room: only the current one sizes the box.
  switcher->layoutBuilder = [end, rtl](tk::WidgetRef current, std::vector<tk::WidgetRef> previous) -> tk::WidgetRef {
    std::vector<tk::WidgetRef> children;
    for (auto& p : previous) {
      // Positioned children do not size the stack.
      auto placed = tk::make<tk::Positioned>(tk::make<tk::Align>(end, p, 1.0));
      placed->top = 0;
      placed->bottom = 0;
      if (rtl) placed->left = 0;
      else placed->right = 0;
      children.push_back(placed);
    }
    // Added last, so the new text paints over the old ones.
    if (current) children.push_back(current);
    auto stack = tk::make<tk::Stack>(children, end);
    stack->clipBehavior = tk::Clip::none;
    return stack;
  };
  auto size = tk::make<tk::AnimatedSize>(switcher, duration, tk::Curves::easeOutCubic);
  size->alignment = end;
  return size;
}

}  // namespace tavik
