/*
 * Shows the app bar's actions twice, on plain and on glass buttons, so that the two looks can be
 * compared. Both bars come from one function and differ only in the title and the glass flag. The
 * handlers do nothing.
 */
#include "pages.h"

#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

namespace {

using tk::WidgetRef;

// A bar with an action in each state: plain, selected, loading and opening a menu.
WidgetRef barWithActions(const QString& title, bool glass) {
  // Each action gets its own data with the sidebar glyph at another progress (0, 0.5, 1 and 0.25),
  // so its in-between shapes can be seen at rest.
  auto data = [](double progress) {
    IconButtonData d;
    d.glyph = Glyphs::sidebar(progress);
    d.onPressed = ActionRef([] {});
    return d;
  };
  IconButtonData plain = data(0), selected = data(0.5), loading = data(1), menu = data(0.25);
  plain.tooltip = QStringLiteral("Plain");
  selected.isSelected = true;
  selected.tooltip = QStringLiteral("Selected");
  loading.isLoading = true;
  menu.tooltip = QStringLiteral("Menu");
  // The items are made by a function, so the list is built when it is called and not with the bar.
  menu.menuItems = MenuItemsRef([] {
    return std::vector<PopupMenuItem>{{.label = QStringLiteral("Sort by name"), .onTap = [] {}},
                                      {.label = QStringLiteral("Sort by delay"), .onTap = [] {}}};
  });
  auto bar = tk::make<AppBar>();
  bar->title = tk::make<tk::Text>(title);
  bar->actions = {tk::make<AppBarActionButton>(plain), tk::make<AppBarActionButton>(selected), tk::make<AppBarActionButton>(loading),
                  tk::make<AppBarActionButton>(menu), tk::make<ActionEdgeGap>()};
  // The theme sits above the whole bar, so one flag serves all its actions.
  return tk::make<TonalButtonTheme>(false, glass, TonalButtonSize::bar, bar);
}

WidgetRef barActions() {
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{barWithActions(QStringLiteral("Bar actions"), false),
                                                            tk::make<tk::SizedBox>(std::nullopt, 24.0),
                                                            barWithActions(QStringLiteral("On glass buttons"), true)});
  // Stretching gives both bars the full width of the column.
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(24), tk::make<tk::Align>(tk::Alignment::topCenter(), column));
}

}  // namespace

std::vector<KitGalleryPage> barActionPages() { return {{QStringLiteral("Bar actions"), barActions}}; }

}  // namespace tavik::gallery
