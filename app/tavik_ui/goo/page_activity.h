#pragma once
#include "toolkit/widgets/inherited.h"

namespace tavik {

// Whether the page around its subtree is the one shown; pages that are not shown stop polling
// and hold their keyboard inset.
class PageActivityScope final : public tk::InheritedWidget {
 public:
  PageActivityScope(bool active, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), active(active) {}
  bool active;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const PageActivityScope&>(old).active != active;
  }
  // The nearest scope's flag, the caller depending on it; true without a scope.
  static bool isActiveOf(tk::BuildContext& context);
};

}  // namespace tavik
