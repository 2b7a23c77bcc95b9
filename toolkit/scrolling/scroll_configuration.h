#pragma once
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/widgets/inherited.h"

#include <memory>
#include <set>

namespace tk {

class ScrollController;

// What a scrollable tells its behaviour about itself when asking for decorations.
struct ScrollableDetails {
  AxisDirection direction = AxisDirection::down;
  // The controller that drives the scrollable (its own, the primary one or its fallback).
  ScrollController* controller = nullptr;
};

// The ambient policy every scrollable below a ScrollConfiguration asks: which pointer kinds
// may drag it, and what decorates it (a scrollbar, an overscroll indicator). The default lets
// every pointer kind drag and adds nothing.
class ScrollBehavior {
 public:
  virtual ~ScrollBehavior() = default;
  virtual std::set<PointerDeviceKind> dragDevices(BuildContext& context) const;
  virtual WidgetRef buildScrollbar(BuildContext& context, WidgetRef child, const ScrollableDetails& details) const;
  virtual WidgetRef buildOverscrollIndicator(BuildContext& context, WidgetRef child,
                                             const ScrollableDetails& details) const;
  // Whether dependants must rebuild when this behaviour replaces `old`: by default when the
  // two are of different types.
  virtual bool shouldNotify(const ScrollBehavior& old) const;
};
using ScrollBehaviorRef = std::shared_ptr<const ScrollBehavior>;

class ScrollConfiguration final : public InheritedWidget {
 public:
  ScrollConfiguration(ScrollBehaviorRef behavior, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), behavior(std::move(behavior)) {}
  ScrollBehaviorRef behavior;
  // Another object of the same type notifies only when the new one says so.
  bool updateShouldNotify(const InheritedWidget& old) const override;
  // The nearest behaviour, else the default one (the same object on every call).
  static ScrollBehaviorRef of(BuildContext& context);
};

}  // namespace tk
