/*
 * Joins the page families into one list and shows it as a sidebar of titles beside the chosen
 * page. kitGallery() puts the theme and the English strings above the shell, whose build looks up
 * colours and text styles through its context. The shell's state collects the pages once and keeps
 * the chosen index; pressing a title changes that index through setState, which rebuilds the
 * sidebar and the page together.
 */
#include "pages.h"

#include "app/l10n/locale.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik::gallery {

// The order here is the order of the sidebar and also the numbering of the --page option, so a
// page added in the middle shifts the numbers of those after it.
std::vector<KitGalleryPage> allPages() {
  std::vector<KitGalleryPage> pages = surfacePages();
  const std::vector<KitGalleryPage> motion = motionPages();
  pages.insert(pages.end(), motion.begin(), motion.end());
  // The returned vector lives until the loop ends, so its pages can be moved out rather than
  // copied.
  for (KitGalleryPage& p : fieldPages()) pages.push_back(std::move(p));
  const std::vector<KitGalleryPage> lists = listPages();
  pages.insert(pages.end(), lists.begin(), lists.end());
  for (KitGalleryPage& p : controlPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : routePages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : tablePages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : inputPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : shellPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : glassPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : cardRoutePages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : sheetPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : barActionPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : popupMorphPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : scrollPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : containerPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : sideAndPagedSheetPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : deferredRoutePages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : longListPages()) pages.push_back(std::move(p));
  for (KitGalleryPage& p : inputMorePages()) pages.push_back(std::move(p));
  return pages;
}

namespace {

// Carries only the starting index; the page list and the current choice live in the state.
class GalleryShell final : public tk::StatefulWidget {
 public:
  explicit GalleryShell(int initial) : initial(initial) {}
  int initial;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class GalleryShellState final : public tk::State<GalleryShell> {
 public:
  void initState() override {
    _pages = allPages();
    // Out-of-range numbers land on the nearest page: -3 opens the first and 9999 the last. The
    // list must not be empty, or the upper bound would be -1, below the lower one. The starting
    // index is read only here, so a later change to it does not move the choice.
    _current = std::clamp(widget().initial, 0, int(_pages.size()) - 1);
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    std::vector<tk::WidgetRef> rows;
    for (int i = 0; i < int(_pages.size()); ++i) {
      tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::body, context, i == _current);
      style.color = i == _current ? scheme.primary : scheme.onSurface;
      auto row = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets{16, 10, 16, 10}, tk::make<tk::Text>(_pages[size_t(i)].title, style)));
      // The handler copies i, because the loop variable is gone by the time a row is pressed.
      row->onPressed = [this, i] { setState([&] { _current = i; }); };
      row->stateOverlay = StateOverlay{true, true};
      row->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(10));
      rows.push_back(row);
    }
    auto list = tk::make<tk::Column>(rows);
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto sidebar = tk::make<tk::SizedBox>(220.0, std::nullopt,
                                          tk::ColoredBox(scheme.surfaceContainerLow, tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets{8, 16, 8, 16}, list))));
    // The page function is called on each build of the shell, not just when the choice changes, so
    // it must be fit to run repeatedly. The key differs from page to page, so a new page does not
    // take over the state of an old one with the same kind of root widget.
    auto page = tk::make<tk::Expanded>(tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme),
                                                      tk::make<tk::KeyedSubtree>(_pages[size_t(_current)].build(), tk::valueKey(_current))));
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{sidebar, page});
    // Stretch gives the sidebar and the page the full height of the row.
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return row;
  }

 private:
  std::vector<KitGalleryPage> _pages;
  int _current = 0;
};

// Defined down here because make_unique needs the complete state class.
std::unique_ptr<tk::StateBase> GalleryShell::createState() const { return std::make_unique<GalleryShellState>(); }

}  // namespace

// The string table is loaded on the first call and shared by later ones.
tk::WidgetRef kitGallery(int initialPage) {
  // The gallery shows the kit in English, from the app's own table.
  static const UiLocalizationsRef english =
      std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
  return tk::make<Theme>(ThemeData::create(), tk::make<UiLocalizationsScope>(english, tk::make<GalleryShell>(initialPage)));
}

}  // namespace tavik::gallery
