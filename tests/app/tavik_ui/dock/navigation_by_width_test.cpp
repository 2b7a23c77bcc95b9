/*
 * Mounts one app shell at several widths and checks which navigation it shows. Up to the mobile
 * width the dock lies over the page and publishes the space it covers; beyond it a sidebar stands
 * beside the page, whose bottom inset is then 0. The shell outlives each view and carries the
 * selection from one width to the next.
 */
#include "app/l10n/locale.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// A shell as the app mounts one: the dock over the page in the mobile view mode (publishing the
// space it covers), the sidebar beside it otherwise, extended on the desktop; one selection.
struct Shell {
  // Taps change this, and it lasts across widths: 2 becomes 3 at 320, 0 at 400 and 1 at 600.
  int selected = 2;
  // Starts at a value that neither layout gives, so a page that was never built cannot pass for
  // one with no inset.
  double pageBottomInset = -1;
  // Builds a new tree from the current selection. Its callbacks hold this shell, so the shell must
  // outlive the tester that mounts the tree.
  tk::WidgetRef at(QSizeF size) {
    const ov::ViewMode mode = ov::viewModeOf(size.width());
    const QStringList labels{QStringLiteral("Home"), QStringLiteral("Proxies"), QStringLiteral("Profiles"), QStringLiteral("Logs")};
    auto select = [this](int i) { selected = i; };
    auto body = tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
      pageBottomInset = BottomInsetScope::of(c);
      return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
    });
    tk::WidgetRef page = tk::make<TavikScaffold>(body);
    tk::WidgetRef shell;
    if (mode == ov::ViewMode::mobile) {
      std::vector<NavigationDockDestination> d;
      for (int i = 0; i < labels.size(); ++i) d.push_back({Glyphs::sidebar(i / 3.0), labels[i]});
      auto dock = tk::make<NavigationDock>(d, selected, select);
      // The inset is asked for in a builder so that the context lies below the scopes wrapped
      // around the shell at the end.
      shell = tk::make<tk::Builder>([page, dock](tk::BuildContext& c) -> tk::WidgetRef {
        auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(tk::make<BottomInsetScope>(NavigationDock::insetOf(c), page)),
                                                                    tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock)});
        stack->fit = tk::StackFit::expand;
        return stack;
      });
    } else {
      std::vector<SidebarDestination> d;
      for (int i = 0; i < labels.size(); ++i) d.push_back({Glyphs::sidebar(i / 3.0), labels[i]});
      auto sidebar = tk::make<NavigationSidebar>(d, selected, mode == ov::ViewMode::desktop, select);
      sidebar->onToggle = [] {};
      shell = tk::make<tk::Row>(std::vector<tk::WidgetRef>{sidebar, tk::make<tk::Expanded>(tk::make<BottomInsetScope>(0.0, page))});
    }
    // Static, so the strings are loaded once and shared by the later widths.
    static const UiLocalizationsRef english =
        std::make_shared<UiLocalizationsOf<ov::AppUiLocalizations>>(ov::UiLocalizationsLoader::load(ov::Locale{"en", {}, {}}));
    return tk::make<Theme>(ThemeData::create({}),
                           tk::make<UiLocalizationsScope>(english, tk::make<ViewScope>(size, mode == ov::ViewMode::mobile, QSizeF(), shell)));
  }
};

TEST(NavigationByWidthTest, TheDockStandsInForTheSidebarUpToTheMobileWidth) {
  struct Case {
    double width;
    bool dock;
    double barWidth;  // the dock's bar, when shown
  };
  Shell shell;
  // The bar keeps 21 free on both sides, 320 − 42 = 278, until it reaches 360. The widths 600 and
  // 601 lie on either side of the switch to the sidebar.
  for (const Case& c : std::vector<Case>{{320, true, 278}, {400, true, 358}, {600, true, 360}, {601, false, 0}, {840, false, 0}, {1200, false, 0}}) {
    SCOPED_TRACE(c.width);
    const QSizeF size(c.width, 600);
    tk::ViewTester tester(size);
    tester.pumpWidget(shell.at(size));
    tester.pumpAndSettle();
    EXPECT_EQ(tester.findWidget<NavigationDock>() != nullptr, c.dock);
    EXPECT_EQ(tester.findWidget<NavigationSidebar>() != nullptr, !c.dock);
    // The page keeps clear of the dock: 62 high over a 21 margin.
    EXPECT_EQ(shell.pageBottomInset, c.dock ? 83 : 0);
    if (!c.dock) continue;
    auto* bar = static_cast<tk::RenderBox*>(tester.findWidget<FloatingNavigationBar>()->findRenderObject());
    EXPECT_DOUBLE_EQ(bar->size().width(), c.barWidth);
    // The selection carries over: the lens rests on the selected destination, and a tap moves it.
    auto* state = tester.findState<_FloatingNavigationBarState>();
    EXPECT_EQ(state->lensValue(), shell.selected);
    tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
    // The remainder wraps from the last destination to the first, so 3 is followed by 0.
    const int next = (shell.selected + 1) % 4;
    // Slot centres count from 4 inside the bar's left edge. The height is the middle of the 62
    // high bar above its margin, 600 − 21 − 31 = 548.
    touch.tap(QPointF(bar->localToGlobal(QPointF()).x() + 4 + state->layout().centerAt(next), 600 - 21 - 31));
    EXPECT_EQ(shell.selected, next);
  }
}

}  // namespace
}  // namespace tavik
