#pragma once
#include "toolkit/widgets/inherited.h"

#include <optional>

namespace tavik {

// The top padding that content below a header or card uses instead of the default.
class TopInsetScope final : public tk::InheritedWidget {
 public:
  TopInsetScope(std::optional<double> inset, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), inset(inset) {}
  std::optional<double> inset;
  // Absent counts as a value of its own.
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const TopInsetScope&>(old).inset != inset;
  }
  // The nearest scope's inset; none without a scope or when it carries none.
  static std::optional<double> of(tk::BuildContext& context);
};

// The height covered at the bottom of the view by bars, docks and docked feet, in logical pixels.
class BottomInsetScope final : public tk::InheritedWidget {
 public:
  BottomInsetScope(double inset, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), inset(inset) {}
  double inset;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const BottomInsetScope&>(old).inset != inset;
  }
  // 0 without a scope.
  static double of(tk::BuildContext& context);
};

}  // namespace tavik
