#pragma once

// The pages of the four destinations: the builder type the page view asks for a page, the
// table of glyphs and builders that later screens fill in, and the page a destination shows
// until its screen exists (its title over an empty-state picture).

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

// The page `label` shows until its screen exists.
class PendingDestinationPage final : public tk::StatelessWidget {
 public:
  explicit PendingDestinationPage(PageLabel label) : label(label) {}
  PageLabel label;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// The glyphs and builders of the four pages, as the start-up hands them to the navigation.
NavigationPages shellNavigationPages();

// The view of `item`'s page: its builder's, or the pending page when it has none.
tk::WidgetRef buildNavigationPage(const NavigationItem& item, tk::BuildContext& context);

}  // namespace ov
