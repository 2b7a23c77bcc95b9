#pragma once

// The builders of destination pages: the type the page view asks for a page, one from a function,
// and the view of an item's page.

#include <functional>

#include "app/models/navigation_item.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Builds the view of one page from the home page's context.
class ViewPageBuilder : public PageBuilder {
 public:
  virtual tk::WidgetRef build(tk::BuildContext& context) const = 0;
};

// A builder from a function.
PageBuilderRef pageBuilder(std::function<tk::WidgetRef(tk::BuildContext&)> build);

// The view of `item`'s page: its builder's; an item without one (a test's) shows nothing.
tk::WidgetRef buildNavigationPage(const NavigationItem& item, tk::BuildContext& context);

}  // namespace ov
