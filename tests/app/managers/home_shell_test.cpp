#include "app/features/app_shell/ui/app_shell.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_pane.h"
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
  void mount(double width, double height = 600, tk::Brightness brightness = tk::Brightness::light,
             std::optional<tavik::LiquidGlassQuality> glass = std::nullopt) {
    setViewSize(QSizeF(width, height));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->glassQuality = glass;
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

// The whole shell at a phone's width: the page's floating bar with its title and tonal action,
// and the dock floating at the foot, in both themes, with glass off and on.
TEST_F(HomeShellTest, PicturesAtAMobileWidthShowTheDock) {
  for (const bool glass : {false, true})
    for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
      const bool dark = b == tk::Brightness::dark;
      const std::string name = std::string("home_shell_400_") + (dark ? "dark" : "light") + (glass ? "_glass" : "");
      SCOPED_TRACE(name);
      mount(400, 300, b, glass ? std::optional(tavik::LiquidGlassQuality::ultra) : std::nullopt);
      ASSERT_NE(dock(), nullptr);
      tavik::expectMatchesReference(tester.render(), name.c_str());
    }
}

// The program's window content over the theme settings: the root's glass follows the setting's
// glass mode, and the chrome the kit puts on glass (the bar's buttons, the dock) is glass
// exactly while it is on.
class AppShellGlassTest : public NavigationFixture {
 protected:
  AppShellGlassTest() : NavigationFixture(shellNavigationPages()) {}
  void mount(double width) {
    setViewSize(QSizeF(width, 600));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(tk::make<AppShell>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity), nullptr),
                                                     [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  void setMode(LiquidGlassMode mode) {
    container().notifier(themeSettingProvider).update([mode](ThemeProps p) {
      p.liquidGlass = mode;
      return p;
    });
    tester.pumpAndSettle();
  }
  const tavik::LiquidGlassScope* scope() {
    tk::Element* e = tester.findWidget<tavik::LiquidGlassScope>();
    return e ? &static_cast<const tavik::LiquidGlassScope&>(e->widget()) : nullptr;
  }
  size_t panes() { return tester.findAll([](tk::Element& e) { return dynamic_cast<tavik::RenderLiquidGlass*>(e.renderObject()) != nullptr; }).size(); }
  bool hostEnabled() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<tavik::RenderLiquidGlassHost*>(x.renderObject()) != nullptr; });
    return e && static_cast<tavik::RenderLiquidGlassHost*>(e->renderObject())->enabled();
  }
};

TEST_F(AppShellGlassTest, TheRootsGlassFollowsTheSettingAndTheChromeGoesOnGlass) {
  struct Step {
    LiquidGlassMode mode;
    bool on;
    tavik::LiquidGlassQuality quality;
  } steps[] = {
      {LiquidGlassMode::none, false, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::standard, true, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::ultra, true, tavik::LiquidGlassQuality::ultra},
      {LiquidGlassMode::none, false, tavik::LiquidGlassQuality::standard},
      {LiquidGlassMode::ultra, true, tavik::LiquidGlassQuality::ultra},
      {LiquidGlassMode::standard, true, tavik::LiquidGlassQuality::standard},
  };
  // In the mobile layout the dock and the bar's button; wider, the bar's button alone.
  for (const double width : {400.0, 1000.0}) {
    SCOPED_TRACE(width);
    mount(width);
    ASSERT_EQ(container().read(themeSettingProvider).liquidGlass, LiquidGlassMode::none);  // the default
    for (const Step& step : steps) {
      SCOPED_TRACE(int(step.mode));
      setMode(step.mode);
      ASSERT_NE(scope(), nullptr);
      EXPECT_EQ(scope()->enabled, step.on);
      EXPECT_EQ(scope()->quality, step.quality);
      EXPECT_EQ(hostEnabled(), step.on);
      if (!step.on) {
        EXPECT_EQ(panes(), 0u);
        continue;
      }
      // The bar's button is a pane; in the mobile layout the dock's surface is one more.
      EXPECT_GE(panes(), width <= 600 ? 2u : 1u);
      if (width <= 600) {
        tk::Element* dock = tester.findWidget<tavik::NavigationDock>();
        ASSERT_NE(dock, nullptr);
        EXPECT_TRUE(tester.find([&](tk::Element& e) {
          if (!dynamic_cast<tavik::RenderLiquidGlass*>(e.renderObject())) return false;
          for (tk::Element* up = e.parent(); up; up = up->parent())
            if (up == dock) return true;
          return false;
        }));
      }
    }
    setMode(LiquidGlassMode::none);
  }
}

}  // namespace
}  // namespace ov::testing
