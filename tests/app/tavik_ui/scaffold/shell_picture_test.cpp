/*
 * Renders the app's shell, a page scaffold with either a sidebar or a bottom bar, and compares the
 * pictures with stored references. shellAt picks the layout from the window size and fills the
 * page with the plain blocks from rows, and the test wraps the result in a theme and English
 * strings. Three widths in light and dark give six pictures.
 */
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/navigation/navigation_bar.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/l10n/locale.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Blocks in place of list rows (no text: the pictures stay independent of the fonts).
tk::WidgetRef rows() {
  // A Builder is needed because the colours, list insets and bar height come from the scopes
  // around the page, which are known only where the blocks are built.
  return tk::make<tk::Builder>([](tk::BuildContext& c) -> tk::WidgetRef {
    const ColorScheme scheme = BuildContextExtension::colorScheme(c);
    const ListInsets insets = ListInsets::of(c);
    std::vector<tk::WidgetRef> blocks;
    for (int i = 0; i < 8; ++i)
      blocks.push_back(tk::make<tk::Padding>(tk::EdgeInsets{0, 3, 0, 3}, tk::make<tk::SizedBox>(std::nullopt, 40.0,
                                                                                               tk::ColoredBox(SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme)))));
    auto column = tk::make<tk::Column>(std::move(blocks));
    // The blocks set no width of their own; stretching makes them as wide as the list insets
    // allow.
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The list scrolls under the bar: its first rows start at the bar's bottom edge.
    return tk::make<tk::Padding>(insets.page(FloatingBarScope::of(c).value_or(0), BuildContextExtension::bottomInset(c)), column);
  });
}

// A page scaffold beside the sidebar (collapsed up to 840 wide, extended beyond), or above the
// bottom bar in the mobile layout.
tk::WidgetRef shellAt(QSizeF size) {
  // Of the widths tested, 360 gives the bottom bar, 700 the collapsed sidebar and 1000 the
  // extended one.
  const bool mobile = size.width() <= 600;
  auto page = tk::make<TavikScaffold>(rows());
  page->bar = tk::make<ScaffoldBar>([](tk::BuildContext&) -> tk::WidgetRef {
    auto bar = tk::make<AppBar>();
    bar->leading = tk::make<tk::SizedBox>(24.0, 24.0, tk::ColoredBox(QColor(120, 120, 120)));
    return bar;
  });
  std::vector<SidebarDestination> side;
  std::vector<NavigationDestination> bottom;
  for (int i = 0; i < 4; ++i) {
    // Dividing by 3.0 spreads the four glyph values evenly from 0 to 1; an integer division would
    // give 0 for the first three. The labels are empty so that no text is drawn.
    side.push_back({Glyphs::sidebar(i / 3.0), QString()});
    bottom.push_back({tk::make<tk::SizedBox>(24.0, 24.0, tk::ColoredBox(QColor(120, 120, 120))), QString()});
  }
  tk::WidgetRef shell;
  if (mobile) {
    // The navigation bar takes its own place below the page rather than covering it, so the page's
    // bottom inset is 0.
    shell = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(tk::make<BottomInsetScope>(0.0, page)),
                                                            tk::make<NavigationBar>(bottom, 1, [](int) {})});
  } else {
    auto sidebar = tk::make<NavigationSidebar>(side, 1, size.width() > 840, [](int) {});
    sidebar->onToggle = [] {};
    // The sidebar draws no background of its own: it stands on the chrome surface, as in the app.
    auto chrome = tk::make<tk::Builder>([sidebar](tk::BuildContext& c) -> tk::WidgetRef {
      return tk::ColoredBox(ChromeSurfaceExt::chromeSurface(BuildContextExtension::colorScheme(c)), sidebar);
    });
    shell = tk::make<tk::Row>(std::vector<tk::WidgetRef>{chrome, tk::make<tk::Expanded>(page)});
  }
  // The scope gets the same size and mobile flag that chose the layout, so widgets asking it agree
  // with the shell around them.
  return tk::make<ViewScope>(size, mobile, QSizeF(), shell);
}

TEST(ShellPictureTest, TheShellAtThreeWidthsInBothThemes) {
  // Static, so the strings are loaded once and shared by all six pictures.
  static const UiLocalizationsRef english =
      std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
  for (const double width : {360.0, 700.0, 1000.0})
    for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
      // Names the reference picture, for example shell_360_light. Converting the width to int
      // keeps decimals out of the name, and changing the pattern would detach the test from its
      // stored pictures.
      const std::string name = "shell_" + std::to_string(int(width)) + (b == tk::Brightness::light ? "_light" : "_dark");
      SCOPED_TRACE(name);
      const QSizeF size(width, 360);
      // The window size is given at construction, so each picture gets a tester of its own, and no
      // state carries over from the one before.
      tk::ViewTester tester(size);
      tester.pumpWidget(tk::make<Theme>(ThemeData::create({.brightness = b}), tk::make<UiLocalizationsScope>(english, shellAt(size))));
      // Lets running animations finish, so the picture shows the resting state and not a frame in
      // between.
      tester.pumpAndSettle();
      expectMatchesReference(tester.render(), name.c_str());
    }
}

}  // namespace
}  // namespace tavik
