#pragma once
// The kit gallery's pages: each shows a family of the kit's components in their states.

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/framework.h"

#include <QString>
#include <functional>
#include <vector>

namespace tavik::gallery {

struct KitGalleryPage {
  QString title;
  std::function<tk::WidgetRef()> build;
};

// Surface levels, press surfaces, cards, press regions, the focus ring and the status views.
std::vector<KitGalleryPage> surfacePages();
// Transitions, activity indicators, loading bars, skeletons and small charts.
std::vector<KitGalleryPage> motionPages();

// Text fields in their states, search fields, selection marks and handles.
std::vector<KitGalleryPage> fieldPages();
// List rows, sections with headers and footers, and a 100,000-row list.
std::vector<KitGalleryPage> listPages();
// Buttons, tonal buttons and groups, connected buttons, segmented controls, switches, sliders,
// check boxes and chips.
std::vector<KitGalleryPage> controlPages();
// A table whose header's column boundaries can be dragged.
std::vector<KitGalleryPage> tablePages();

// Popup anchors with their menus, a page pushed through the kit's navigator and a modal route;
// tooltips on buttons near every edge, on cut-off labels and armed by hovering.
std::vector<KitGalleryPage> routePages();

// Text form fields in a form, the input dialog, the text menus and collapsible sections.
std::vector<KitGalleryPage> inputPages();
// The touch edit menu over a selection (a bar whose cells all fit, and one that unfolds its
// card), and the touch loupe over lines of text.
std::vector<KitGalleryPage> inputMorePages();
// Page scaffolds with a floating bar, a header and a docked foot, at two view widths.
std::vector<KitGalleryPage> shellPages();
// Glass presets over content, captured by a host, their frost fallback without one, and goo
// surfaces.
std::vector<KitGalleryPage> glassPages();

// Card pages pushed on a phone-sized navigator, and card transitions held at fixed moments.
std::vector<KitGalleryPage> cardRoutePages();
// A heavy page pushed once its rows are built, and proxy groups unfolding their rows (live and
// held at fixed moments).
std::vector<KitGalleryPage> deferredRoutePages();
// A snap sheet over a page (opened on arrival) and a form sheet over one.
std::vector<KitGalleryPage> sheetPages();
// A side sheet and a paged sheet open over a page.
std::vector<KitGalleryPage> sideAndPagedSheetPages();
// The rows of the gallery's snap sheet: a tool bar with its drag handle over `count` rows that
// scroll with `controller`.
tk::WidgetRef sheetList(int count, std::shared_ptr<tk::ScrollController> controller);
// The bar's action buttons plain, selected, loading and with a menu, on plain and glass buttons.
std::vector<KitGalleryPage> barActionPages();
// Popups growing out of their anchors and folding back, and the morph held at fixed moments,
// opaque and on glass.
std::vector<KitGalleryPage> popupMorphPages();
// A floating scrollbar with its hint pill over the 100,000-row list, a behaviour's bar, and a
// list in sort mode.
std::vector<KitGalleryPage> scrollPages();

// Elements on a phone-sized card page that open their pages out of themselves.
std::vector<KitGalleryPage> containerPages();

// Every page, in the gallery's order.
std::vector<KitGalleryPage> allPages();

// The gallery: the page list beside the chosen page, in the kit's light theme.
tk::WidgetRef kitGallery(int initialPage = 0);

// A page of `count` cards, each with a press surface and a status view (the benchmark's page).
tk::WidgetRef cardWall(int count);
// The same wall of 20 cards a row with each card's content made by `content(i)`.
tk::WidgetRef cardWall(int count, const std::function<tk::WidgetRef(int)>& content);

// A list of `count` grouped rows of mixed heights (the long-list page and its benchmark).
tk::WidgetRef longList(int count, tk::ScrollControllerRef controller = nullptr,
                       tk::SliverListControllerRef listController = nullptr, tk::ScrollPhysicsRef physics = nullptr);

// Row `i` of that list, placed in a group of `count`.
tk::WidgetRef longListRow(int i, int count);
// Two long lists in one scroll view, the second held at its end, opened at the far end.
std::vector<KitGalleryPage> longListPages();

// A page of `count` mixed controls (buttons, icon buttons, switches, check boxes, tonal buttons),
// each keyed by its index (the controls benchmark's page).
tk::WidgetRef controlWall(int count);

}  // namespace tavik::gallery
