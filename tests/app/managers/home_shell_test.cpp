#include "app/features/app_shell/ui/app_shell.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/navigation/navigation_bar.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

// The home shell inside the kit's application root, over the program's four pages.
class HomeShellTest : public NavigationFixture {
 protected:
  HomeShellTest() : NavigationFixture(shellNavigationPages()) {}
  void mount(double width, double height = 600, tk::Brightness brightness = tk::Brightness::light) {
    setViewSize(QSizeF(width, height));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->home = tk::make<HomeShell>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  const tavik::NavigationDock* dock() {
    tk::Element* e = tester.findWidget<tavik::NavigationDock>();
    return e ? &static_cast<const tavik::NavigationDock&>(e->widget()) : nullptr;
  }
};

TEST_F(HomeShellTest, TheMobileLayoutFloatsTheHeldDockOverThePage) {
  for (const double width : {400.0, 600.0, 700.0, 1000.0}) {
    SCOPED_TRACE(width);
    mount(width);
    const bool mobile = width <= 600;
    EXPECT_EQ(tester.findWidget<tavik::NavigationBar>(), nullptr);
    ASSERT_EQ(dock() != nullptr, mobile);
    if (!mobile) continue;
    EXPECT_EQ(dock()->destinations.size(), 3u);  // no proxies yet: dashboard, profiles, tools
    // The dock stays put and fades with the home page; the page keeps its content clear of it.
    const tk::Element* presence = tester.find([](tk::Element& e) {
      auto* p = dynamic_cast<const tavik::BarItemPresence*>(&e.widget());
      return p && p->kind == tavik::_PresenceKind::held;
    });
    ASSERT_NE(presence, nullptr);
    tk::Element* inset = tester.findWidget<tavik::BottomInsetScope>();
    ASSERT_NE(inset, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<const tavik::BottomInsetScope&>(inset->widget()).inset,
                     tavik::NavigationDock::insetOf(*tester.findWidget<tavik::NavigationDock>()));
    EXPECT_GT(static_cast<const tavik::BottomInsetScope&>(inset->widget()).inset, 0);

    // A destination chosen in the dock becomes the page shown.
    const NavigationState before = container().read(navigationStateProvider);
    dock()->onDestinationSelected(2);
    tester.pumpAndSettle();
    EXPECT_EQ(container().read(currentPageLabelProvider), before.navigationItems[2].label);
    EXPECT_EQ(dock()->selectedIndex, 2);
    dock()->onDestinationSelected(0);
    tester.pumpAndSettle();
  }
}

// The whole shell at a phone's width: the page's floating bar with its title and action, and the
// dock floating at the foot, in both themes.
TEST_F(HomeShellTest, PicturesAtAMobileWidthShowTheDock) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    mount(400, 300, b);
    ASSERT_NE(dock(), nullptr);
    tavik::expectMatchesReference(tester.render(), dark ? "home_shell_400_dark" : "home_shell_400_light");
  }
}

}  // namespace
}  // namespace ov::testing
