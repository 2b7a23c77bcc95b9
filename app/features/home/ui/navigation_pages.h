#pragma once

// The pages of the four destinations: the table of glyphs and builders.

#include "app/common/ui/page_builders.h"
#include "app/models/navigation_item.h"

namespace ov {

// The glyphs and builders of the four pages, as the start-up hands them to the navigation.
NavigationPages shellNavigationPages();

}  // namespace ov
