/*
 * Finds the nearest reading direction for a context, falling back to left to right when there is
 * none.
 */
#include "toolkit/widgets/directionality.h"

namespace tk {

std::optional<TextDirection> Directionality::maybeOf(BuildContext& context) {
  const auto* w = context.dependOnInheritedWidgetOfExactType<Directionality>();
  if (!w) return std::nullopt;
  return w->textDirection;
}

TextDirection Directionality::of(BuildContext& context) { return maybeOf(context).value_or(TextDirection::ltr); }

}  // namespace tk
