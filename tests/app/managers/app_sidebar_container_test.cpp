/*
 * Mounts the sidebar container in a widget tester and checks how it answers to the window's width,
 * the stored setting, the keyboard and the background blur. A test changes a provider or calls one
 * of the sidebar's callbacks, pumps until the frames settle, and then looks at the sidebar widget,
 * the width it publishes or the rendered pixels. Provider values can be read right away, but the
 * widgets follow only after pumping.
 */
#include "app/features/app_sidebar/ui/app_sidebar_container.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"

namespace ov::testing {
namespace {

class AppSidebarContainerTest : public NavigationFixture {
 protected:
  // Keeps a subscription to the published width in the fixture. Its callback does nothing, because
  // the tests read the value themselves.
  AppSidebarContainerTest() { held.push_back(container().listen(sideWidthProvider, [](const auto&, const auto&) {})); }

  // The height stays at 300, which the pixel positions in the blur test depend on. The endless box
  // as content fills whatever area the sidebar leaves.
  void mount(double width) {
    setViewSize(QSizeF(width, 300));
    tester.pumpWidget(tk::make<tavik::Theme>(
        tavik::ThemeData::create(),
        tk::make<AppLocalizationsRoot>(tk::make<AppSidebarContainer>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity)),
                                       [] { return QList<Locale>{Locale{"en", {}, {}}}; })));
    tester.pumpAndSettle();
  }
  // Null when the tree holds no sidebar. The pointer belongs to the tree's current widget, so it
  // is fetched again after each pump.
  const tavik::NavigationSidebar* sidebar() {
    tk::Element* e = tester.findWidget<tavik::NavigationSidebar>();
    return e ? &static_cast<const tavik::NavigationSidebar&>(e->widget()) : nullptr;
  }
  void expand(bool on) {
    container().notifier(appSettingProvider).update([on](AppSettingProps p) {
      p.sidebarExpanded = on;
      return p;
    });
  }
};

TEST_F(AppSidebarContainerTest, TheSidebarFollowsTheViewModeAndPublishesTheWidthItTakes) {
  struct Case {
    double width;
    bool expandedSetting;
    bool shown, extended, foldButton;
    double sideWidth;  // the pane and its 1-pixel end border
  };
  const double collapsed = tavik::SidebarGeometry::kCollapsedWidth + 1, extended = tavik::SidebarGeometry::kExtendedWidth + 1;
  // At 400 there is no sidebar and it takes no width. At 700 it is folded under either setting and
  // offers no button. At 1000 the setting decides and the button appears.
  for (const Case& c : {Case{400, true, false, false, false, 0}, Case{700, true, true, false, false, collapsed},
                        Case{700, false, true, false, false, collapsed}, Case{1000, true, true, true, true, extended},
                        Case{1000, false, true, false, true, collapsed}}) {
    SCOPED_TRACE(::testing::Message() << c.width << (c.expandedSetting ? " expanded" : " folded"));
    expand(c.expandedSetting);
    mount(c.width);
    ASSERT_EQ(sidebar() != nullptr, c.shown);
    if (c.shown) {
      EXPECT_EQ(sidebar()->extended, c.extended);
      EXPECT_EQ(bool(sidebar()->onToggle), c.foldButton);
      EXPECT_EQ(sidebar()->destinations.size(), 3u);  // no proxies yet: dashboard, profiles, tools
    }
    EXPECT_DOUBLE_EQ(container().read(sideWidthProvider), c.sideWidth);
    // Replaces the tree with an empty box, so that the next case mounts from scratch instead of
    // updating this one.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(AppSidebarContainerTest, TheFoldButtonFlipsTheStoredSettingAndTheSidebarFollows) {
  expand(true);
  mount(1000);
  sidebar()->onToggle();
  // Read before pumping: the callback changes the stored setting at once, and the sidebar catches
  // up in the next frames.
  EXPECT_FALSE(container().read(appSettingProvider).sidebarExpanded);
  tester.pumpAndSettle();
  EXPECT_FALSE(sidebar()->extended);
  EXPECT_DOUBLE_EQ(container().read(sideWidthProvider), tavik::SidebarGeometry::kCollapsedWidth + 1);
}

TEST_F(AppSidebarContainerTest, ChoosingWithTheKeyboardSwitchesThePageAndKeepsTheFocusOnTheRow) {
  mount(700);  // no fold button: the first stop is the first row
  auto& focus = tk::FocusManager::instance();
  // The first move lands on the dashboard row and the second on profiles, the row at index 1.
  ASSERT_TRUE(focus.nextFocus());
  ASSERT_TRUE(focus.nextFocus());
  tk::FocusNode* row = focus.primaryFocus();
  ASSERT_NE(row, nullptr);
  // Sent as a full key press, down and then up.
  focus.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Return, Qt::NoModifier, {}});
  focus.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Return, Qt::NoModifier, {}});
  tester.pumpAndSettle();
  EXPECT_EQ(container().read(currentPageLabelProvider), PageLabel::profiles);
  EXPECT_EQ(sidebar()->selectedIndex, 1);
  // Compares the node itself, so the row has to keep its focus node through the rebuild that the
  // page change causes.
  EXPECT_EQ(focus.primaryFocus(), row);
}

TEST_F(AppSidebarContainerTest, ABackdropEffectLeavesTheAreaTransparentAndTheSidebarTranslucent) {
  mount(1000);
  // The point (600, 150) lies in the content area and (100, 290) in the sidebar, near its lower
  // end.
  EXPECT_EQ(qAlpha(tester.render().pixel(600, 150)), 255);
  const QRgb opaqueSidebar = tester.render().pixel(100, 290);
  container().notifier(windowBlurProvider).setValue(0.5);
  tester.pumpAndSettle();
  EXPECT_EQ(qAlpha(tester.render().pixel(600, 150)), 0);
  const QRgb translucent = tester.render().pixel(100, 290);
  // A blur value of 0.5 gives half of 255, or 127.5, and the tolerance of 2 leaves room for
  // rounding.
  EXPECT_NEAR(qAlpha(translucent), 128, 2);
  EXPECT_EQ(qAlpha(opaqueSidebar), 255);
  container().notifier(windowBlurProvider).setValue(std::nullopt);
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST_F(AppSidebarContainerTest, TheSelectionPillMovesToTheChosenRow) {
  mount(1000);
  // Gives the top of the selection pill in global coordinates, so values from before and after a
  // change can be compared, or nullopt if the indicator or the pill is not in the tree.
  auto pillTop = [&]() -> std::optional<double> {
    tk::Element* indicator = tester.findWidget<tavik::_SelectionIndicator>();
    if (!indicator) return std::nullopt;
    tk::Element* pill = nullptr;
    // A std::function, because the visitor has to pass itself on to the children. It knows the
    // pill by its width of 3, so a change of that width has to be repeated here.
    std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
      if (auto* p = dynamic_cast<const tk::Positioned*>(&e.widget()); p && p->width == 3.0) pill = &e;
      e.visitChildren(visit);
    };
    visit(*indicator);
    if (!pill) return std::nullopt;
    auto* box = dynamic_cast<tk::RenderBox*>(pill->findRenderObject());
    return box->localToGlobal(QPointF()).y();
  };
  const auto first = pillTop();
  ASSERT_TRUE(first);
  sidebar()->onDestinationSelected(2);
  tester.pumpAndSettle();
  EXPECT_EQ(sidebar()->selectedIndex, 2);
  const auto moved = pillTop();
  ASSERT_TRUE(moved);
  // Asking for more than 50 pixels makes sure that the pill moved down by rows and not just by a
  // rounding difference.
  EXPECT_GT(*moved, *first + 50);
}

}  // namespace
}  // namespace ov::testing
