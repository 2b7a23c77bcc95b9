#pragma once
#include "toolkit/widgets/inherited.h"

namespace tavik {

// Whether the page around its subtree is the one shown. The one scope of page activity: the
// home page places one around each kept page; pollers, the scaffold's search key and the
// keyboard inset hold read it, so a page kept built out of sight polls nothing, takes no
// search key and holds its inset.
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
