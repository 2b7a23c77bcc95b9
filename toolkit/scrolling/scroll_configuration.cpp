/*
 * Supplies the default scroll behaviour and decides when a changed one rebuilds its dependants.
 * Looking a behaviour up through `of` also registers the caller as a dependant, and
 * updateShouldNotify then decides whether it hears of a replacement.
 */
#include "toolkit/scrolling/scroll_configuration.h"

#include <typeinfo>

namespace tk {

std::set<PointerDeviceKind> ScrollBehavior::dragDevices(BuildContext&) const {
  return {PointerDeviceKind::mouse,          PointerDeviceKind::touch,    PointerDeviceKind::stylus,
          PointerDeviceKind::invertedStylus, PointerDeviceKind::trackpad, PointerDeviceKind::unknown};
}

WidgetRef ScrollBehavior::buildScrollbar(BuildContext&, WidgetRef child, const ScrollableDetails&) const {
  return child;
}

WidgetRef ScrollBehavior::buildOverscrollIndicator(BuildContext&, WidgetRef child, const ScrollableDetails&) const {
  return child;
}

bool ScrollBehavior::shouldNotify(const ScrollBehavior& old) const { return typeid(old) != typeid(*this); }

bool ScrollConfiguration::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const ScrollConfiguration&>(old);
  if (o.behavior == behavior) return false;
  // One null side counts as a change; past this line both can be dereferenced.
  if (!o.behavior || !behavior) return true;
  // Named operands: typeid of a call's result would make clang warn that the call runs.
  const auto sameType = [](const auto& a, const auto& b) { return typeid(a) == typeid(b); };
  // Different types notify without asking shouldNotify, so an override called from here may cast
  // `old` to its own type.
  return !sameType(*o.behavior, *behavior) || behavior->shouldNotify(*o.behavior);
}

ScrollBehaviorRef ScrollConfiguration::of(BuildContext& context) {
  static const ScrollBehaviorRef fallback = std::make_shared<ScrollBehavior>();
  // The dependency is registered even if the fallback is returned for a null behaviour.
  auto* s = context.dependOnInheritedWidgetOfExactType<ScrollConfiguration>();
  return s && s->behavior ? s->behavior : fallback;
}

}  // namespace tk
