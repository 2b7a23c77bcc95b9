#pragma once
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/inherited.h"

#include <optional>

namespace tk {

// The reading direction of a subtree: text, directional insets and alignments, and
// start/end layouts below it resolve against it. The view root provides left to right.
class Directionality final : public InheritedWidget {
 public:
  Directionality(TextDirection textDirection, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), textDirection(textDirection) {}
  TextDirection textDirection;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Directionality&>(old).textDirection != textDirection;
  }
  // The nearest direction (registers a dependency); left to right outside any scope.
  static TextDirection of(BuildContext& context);
  // The nearest direction, or none outside any scope (registers a dependency).
  static std::optional<TextDirection> maybeOf(BuildContext& context);
};

}  // namespace tk
