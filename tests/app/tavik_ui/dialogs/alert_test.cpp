// Alerts as a user meets them: opened over a scrim, closed by the barrier, Escape or an action,
// moving on the frame clock; and how their actions are laid out.
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/dialogs/alert_dialog.h"
#include "app/tavik_ui/dialogs/alert_route.h"
#include "app/tavik_ui/fields/input_decoration.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "../shapes/reference_image.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// ---- actions layout

struct ActionsCase {
  const char* name;
  std::vector<double> widths;  // each action a box this wide and 48 high
  double width;                // the width the actions get
  tk::TextDirection direction;
  std::vector<QPointF> expected;  // each action's top left, in the given order
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message instead of the struct's raw bytes.
void PrintTo(const ActionsCase& c, std::ostream* os) { *os << c.name; }

class AlertActionsLayout : public ::testing::TestWithParam<ActionsCase> {};

// Lays out boxes of the given widths and reads back where each one landed. Stacking starts when
// one action is wider than its 146 share, as 150 is, and puts the first action at the bottom with
// the others above it in their given order. A step down the stack is 48 + 8 = 56, so three actions
// stand at 112, 0 and 56.
TEST_P(AlertActionsLayout, PlacesTheActions) {
  const ActionsCase& c = GetParam();
  tk::ViewTester tester(QSizeF(400, 400));
  std::vector<tk::KeyRef> keys;
  std::vector<tk::WidgetRef> actions;
  for (double w : c.widths) {
    // A fresh key for each box lets it be found after layout by its place in the given order,
    // whatever order the actions are laid out in.
    keys.push_back(std::make_shared<tk::UniqueKey>());
    actions.push_back(tk::make<tk::SizedBox>(w, 48.0, nullptr, keys.back()));
  }
  // The top left alignment puts the actions' origin at the view's origin, so global positions
  // compare directly with the expected ones. The width is fixed and the height left open, since
  // stacking changes it.
  tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Directionality>(
      c.direction, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(c.width, std::nullopt,
                                                                                        tk::make<AlertActions>(actions))))));
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tester.renderBoxOf(keys[i])->localToGlobal({}), c.expected[i]);
  }
}

// Side by side each action is (300 − 8) / 2 = 146 wide; stacked, the full 300.
INSTANTIATE_TEST_SUITE_P(
    Counts, AlertActionsLayout,
    ::testing::Values(ActionsCase{"twoShortSideBySide", {60, 80}, 300, tk::TextDirection::ltr, {{0, 0}, {154, 0}}},
                      ActionsCase{"twoShortRightToLeft", {60, 80}, 300, tk::TextDirection::rtl, {{154, 0}, {0, 0}}},
                      ActionsCase{"oneTooWideStacks", {60, 150}, 300, tk::TextDirection::ltr, {{0, 56}, {0, 0}}},
                      ActionsCase{"threeStackFirstAtTheBottom", {40, 40, 40}, 300, tk::TextDirection::ltr,
                                  {{0, 112}, {0, 0}, {0, 56}}},
                      ActionsCase{"oneAlone", {40}, 300, tk::TextDirection::ltr, {{0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the alert route

class AlertFixture : public ::testing::Test {
 protected:
  // The focus manager is one instance shared by the whole process, so focus goes back to its root
  // scope for the next test. This body runs before the members are destroyed, so the tester's tree
  // still exists here.
  ~AlertFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // Mounts a navigator with one empty page and fills pageContext and nav, which open() and the
  // tests rely on, so it must be called first. A null theme means the default one. It may be
  // called again within a test to change theme or glass, which sets both pointers anew.
  void home(ThemeDataRef t = nullptr, bool glass = false) {
    auto page = std::make_shared<tk::PageRoute>([this](tk::BuildContext& c) -> tk::WidgetRef {
      pageContext = &c;
      return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
    });
    // The unique key makes a second home() in the same test mount a new navigator with its own
    // state, rather than update the one already there.
    tk::WidgetRef navigator =
        tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page}, std::make_shared<tk::UniqueKey>());
    // As the app root places them: one scope and one host over everything.
    navigator = tk::make<LiquidGlassScope>(glass, LiquidGlassQuality::ultra, tk::make<LiquidGlassHost>(glass, navigator));
    tester.pumpWidget(tk::make<Theme>(t ? t : ThemeData::create(), navigator));
    // The state exists only once the tree is mounted, so the lookup has to follow the pump.
    nav = tester.findState<tk::NavigatorState>();
  }
  // An alert with one action that closes it with 7.
  void open(bool dismissible = true, std::vector<tk::WidgetRef> actions = {}) {
    // The third argument makes a form alert and the fourth a destructive one, so this alert is
    // plain and destructive.
    auto alert = tk::make<AlertDialog>(QStringLiteral("Delete the profile?"), tk::make<tk::Text>(QStringLiteral("It cannot be undone.")),
                                       false, true, alertKey);
    // An empty list stands for the default button. Its callback reads nav when tapped, not when
    // built.
    if (actions.empty())
      actions = {tk::make<TextButton>([this] { nav->pop(tk::RouteResult(7)); }, tk::make<tk::Text>(QStringLiteral("Delete")), okKey)};
    alert->actions = actions;
    // Cleared before showing, because a test may open several alerts and must not read the outcome
    // of an earlier one.
    result.reset();
    closed = false;
    // The closed flag is kept apart from the result because an empty result has two readings: the
    // alert is still open, or it was closed without a value.
    showFloatingDialog<int>(*pageContext, alert, dismissible).then([this](const std::optional<int>& v) {
      closed = true;
      result = v;
    });
    // One frame without added time mounts the alert and starts its motion, so a test can look at
    // the very start. Tests that need the alert at rest settle it themselves.
    tester.pump();
  }
  tk::RenderBox* box(const tk::KeyRef& k) const { return tester.renderBoxOf(k); }
  QPointF centreOf(const tk::KeyRef& k) const {
    tk::RenderBox* b = box(k);
    return b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2));
  }
  // Null whenever no alert is mounted, which tests use as the sign that it has left the tree. Each
  // alert has its own state, so look it up again instead of keeping the pointer.
  _AlertTransitionState* transition() const { return tester.findState<_AlertTransitionState>(); }

  tk::ViewTester tester{QSizeF(800, 600)};
  tk::BuildContext* pageContext = nullptr;
  tk::NavigatorState* nav = nullptr;
  tk::KeyRef alertKey = std::make_shared<tk::UniqueKey>(), okKey = std::make_shared<tk::UniqueKey>();
  std::optional<int> result;
  bool closed = false;
};

TEST_F(AlertFixture, AnActionClosesTheAlertWithItsValue) {
  home();
  open();
  tester.pumpAndSettle();
  tk::PointerTester mouse(tester);
  mouse.tap(centreOf(okKey));
  tester.pumpAndSettle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, 7);
  // The result alone would not show this: the transition must also be gone from the tree once the
  // closing motion has run out.
  EXPECT_FALSE(tester.findState<_AlertTransitionState>());
}

// Both ways of closing run in turn on the same navigator, so the second round also shows that an
// alert can be opened again after a dismissal.
TEST_F(AlertFixture, ADismissibleAlertClosesOnTheBarrierAndOnEscapeWithNoValue) {
  home();
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape);
    open();
    tester.pumpAndSettle();
    // A tap on the alert itself keeps it: 30 below its surface's top, wherever the surface lies.
    tk::PointerTester mouse(tester);
    // The alert's own surface: the outermost one inside the alert.
    tk::Element* surface = tester.find([](tk::Element& e) {
      if (!dynamic_cast<const Surface*>(&e.widget())) return false;
      bool inAlert = false;
      // The visitor climbs until it returns false, so it stops at the first AlertDialog above the
      // surface. A surface with none above it climbs to the root and is rejected.
      e.visitAncestorElements([&](tk::Element& a) {
        inAlert = dynamic_cast<const AlertDialog*>(&a.widget()) != nullptr;
        return !inAlert;
      });
      return inAlert;
    });
    ASSERT_NE(surface, nullptr);
    auto* shown = dynamic_cast<tk::RenderBox*>(surface->findRenderObject());
    mouse.tap(shown->localToGlobal(QPointF(shown->size().width() / 2, 30)));
    tester.pumpAndSettle();
    // An assertion rather than an expectation, since an alert already closed by this tap would
    // make the next check on closed pass for the wrong reason.
    ASSERT_FALSE(closed);
    if (byEscape) {
      // The key goes straight to the focus manager. Down is followed by up so that no key stays
      // held after this round.
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
      tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Escape, Qt::NoModifier, {}});
    } else {
      // A point near the view's corner, clear of the alert, lands on the barrier.
      mouse.tap({20, 20});
    }
    tester.pumpAndSettle();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result);
  }
}

TEST_F(AlertFixture, ANonDismissibleAlertIgnoresTheBarrierAndHasNoLabel) {
  home();
  open(false);
  tester.pumpAndSettle();
  tk::PointerTester mouse(tester);
  mouse.tap({20, 20});
  tester.pumpAndSettle();
  EXPECT_FALSE(closed);
  // While the alert is up it is the navigator's current route, and its barrier settings can be
  // read from there.
  auto* route = dynamic_cast<AlertMotionRoute*>(nav->currentRoute());
  ASSERT_TRUE(route);
  EXPECT_TRUE(route->barrierLabel.isEmpty());
  EXPECT_FALSE(route->barrierDismissible);
  // The barrier does not close this alert, so the test pops it and lets the closing motion finish.
  nav->pop();
  tester.pumpAndSettle();
}

TEST_F(AlertFixture, TheAlertGrowsDownToItsSizeAndKeepsItWhenClosedHalfwayIn) {
  home();
  open();
  // open() has pumped only the first frame, so the scale still has its starting value of 1.2. The
  // opening motion then shrinks it towards 1.
  EXPECT_NEAR(transition()->scale(), 1.2, 1e-9);
  tester.pump(100ms);
  const double midway = transition()->scale();
  EXPECT_LT(midway, 1.2);
  EXPECT_GT(midway, 1.0);
  nav->pop();
  // This pump starts the closing motion, so the 50 ms that follow count from its first frame. The
  // scale should stay near its midway value instead of going back towards 1.2.
  tester.pump();
  tester.pump(50ms);
  // The closing must still be running at this point, and the next line would dereference null if
  // the transition were gone.
  ASSERT_TRUE(transition());
  EXPECT_NEAR(transition()->scale(), midway, 0.02);
  tester.pumpAndSettle();
  EXPECT_TRUE(closed);

  // A new alert left undisturbed goes all the way to its own size, unaffected by the one that was
  // interrupted.
  open();
  tester.pumpAndSettle();
  EXPECT_NEAR(transition()->scale(), 1.0, 1e-9);
}

TEST_F(AlertFixture, TheAlertCurveEndsExactlyAtOneAndOpensIn404ms) {
  const tk::CurveRef c = _alertSpring();
  EXPECT_EQ(c->transform(0.0), 0.0);
  EXPECT_NEAR(c->transform(1.0), 1.0, 1e-12);
  EXPECT_GT(c->transform(0.5), 0.5);  // a spring front-loads its travel
  home();
  open();
  auto* route = dynamic_cast<AlertMotionRoute*>(nav->currentRoute());
  ASSERT_TRUE(route);
  // Time stands at 403 ms here, then at 405 and 421. The last 16 ms give the animation a further
  // frame after its end in which to report that it has stopped.
  tester.pump(403ms);
  EXPECT_TRUE(route->isAnimating());
  tester.pump(2ms);
  tester.pump(16ms);
  EXPECT_FALSE(route->isAnimating());
}

TEST_F(AlertFixture, TheAlertBuildsOneSurfaceLevelUp) {
  for (const auto& [brightness, level] : {std::pair{tk::Brightness::light, SurfaceLevel::card}, std::pair{tk::Brightness::dark, SurfaceLevel::block}}) {
    home(ThemeData::create({.brightness = brightness}));
    std::optional<SurfaceLevel> seen;
    // The probe is shown without an AlertDialog around it, so the level it reads comes from what
    // showFloatingDialog puts above its child.
    auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
      seen = SurfaceScope::of(c);
      return tk::make<tk::SizedBox>(10.0, 10.0);
    });
    showFloatingDialog<int>(*pageContext, probe);
    tester.pumpAndSettle();
    // The optional is empty until the probe is built, so a probe that was never built fails here
    // too.
    EXPECT_EQ(seen, level);
    // The probe's builder holds references to this round's locals, so its route must leave the
    // tree before they go out of scope.
    nav->pop();
    tester.pumpAndSettle();
  }
}

TEST_F(AlertFixture, WithGlassOnTheAlertLiesOnGlassExactlyUnderItsClearSurface) {
  for (const tk::Brightness brightness : {tk::Brightness::light, tk::Brightness::dark})
    for (const bool glass : {false, true}) {
      SCOPED_TRACE(std::string(brightness == tk::Brightness::dark ? "dark" : "light") + (glass ? " on glass" : ""));
      const ThemeDataRef theme = ThemeData::create({.brightness = brightness});
      const ColorScheme& scheme = theme->colorScheme;
      home(theme, glass);
      open();
      tester.pumpAndSettle();
      tk::Element* actions = tester.findWidget<AlertActions>();
      ASSERT_TRUE(actions);
      const auto fill = static_cast<const AlertActions&>(actions->widget()).fill;
      // Searched by render object, as that is what owns the pane. Without glass there must be none
      // in the tree.
      tk::Element* at = tester.find([](tk::Element& e) { return dynamic_cast<_RenderAlertGlass*>(e.renderObject()) != nullptr; });
      if (!glass) {
        EXPECT_FALSE(fill);
        EXPECT_FALSE(at);
      } else {
        EXPECT_EQ(fill, glassFillOf(scheme));
        ASSERT_TRUE(at);
        auto* r = static_cast<_RenderAlertGlass*>(at->renderObject());
        // The pane lies on the surface's rectangle, which holds the whole alert: title, body
        // and actions.
        ASSERT_TRUE(r->pane().layer());
        EXPECT_EQ(r->pane().layer()->rect.size(), r->size());
        const QRectF pane(r->localToGlobal({}), r->size());
        for (const tk::KeyRef& k : {okKey})
          EXPECT_TRUE(pane.contains(QRectF(box(k)->localToGlobal({}), box(k)->size())));
        // The box found by the alert's key is wider than its visible surface, so a pane sized from
        // that box would fail the second check.
        EXPECT_GE(r->size().width(), AlertDialog::kMinWidth);
        EXPECT_LT(r->size().width(), box(alertKey)->size().width());
        EXPECT_EQ(r->pane().layer()->style, LiquidGlassStyle::alert(scheme));
        EXPECT_TRUE(r->pane().layer()->steadyFrost);
        ASSERT_TRUE(r->pane().layer()->hold);
        // The hold is 14 larger than the pane in each dimension: a pane of 300 by 200 would need
        // one of 314 by 214.
        EXPECT_EQ(r->pane().layer()->hold->size(), r->size() + QSizeF(14, 14));
        // The exact type is compared here, so classes derived from Surface are passed over. The
        // surface found must be transparent for the glass beneath it to show.
        const tk::Element* surface = tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(Surface); });
        ASSERT_TRUE(surface);
        EXPECT_EQ(static_cast<const Surface&>(surface->widget()).color, QColor(Qt::transparent));
      }
      nav->pop();
      tester.pumpAndSettle();
    }
}

TEST_F(AlertFixture, TheLastActionIsPrimaryOrDestructiveAndNoActionsMeansNoActionArea) {
  home();
  const ThemeDataRef theme = ThemeData::create();
  const ColorScheme& scheme = theme->colorScheme;
  for (const bool destructive : {false, true}) {
    auto alert = tk::make<AlertDialog>(QStringLiteral("Title"), tk::make<tk::Text>(QStringLiteral("Body")), false, destructive);
    alert->actions = {tk::make<TextButton>([] {}, tk::make<tk::Text>(QStringLiteral("Cancel"))),
                      tk::make<TextButton>([] {}, tk::make<tk::Text>(QStringLiteral("OK")))};
    showFloatingDialog<int>(*pageContext, alert);
    tester.pumpAndSettle();
    // Matches come in tree order, so index 1 is the last action given. Two short actions are used,
    // and exactly two must be found before indexing.
    auto all = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(_AlertAction); });
    ASSERT_EQ(all.size(), 2u);
    auto& last = static_cast<const _AlertAction&>(all[1]->widget());
    EXPECT_EQ(last.primary, !destructive);
    EXPECT_EQ(last.destructive, destructive);
    // The action before the last is never primary, whether or not the alert is destructive.
    EXPECT_FALSE(static_cast<const _AlertAction&>(all[0]->widget()).primary);
    // The colour the last action's text takes.
    tk::Element* theme2 = tester.find([&](tk::Element& e) {
      return typeid(e.widget()) == typeid(ButtonTheme) && e.parent() && e.parent() == all[1];
    });
    ASSERT_TRUE(theme2);
    // The theme was matched by its parent being the last action's own element, which rules out
    // button themes elsewhere in the tree.
    const auto& data = static_cast<const ButtonTheme&>(theme2->widget()).data;
    ASSERT_TRUE(data.text && data.text->foregroundColor);
    // Resolving with an empty set of states gives the colour at rest, neither hovered nor pressed.
    EXPECT_EQ(data.text->foregroundColor->resolve({}), destructive ? ColorSchemeExtension::destructive(scheme) : scheme.onPrimary);
    // The searches cover the whole tree, so an alert left open would add its actions to the next
    // round's count.
    nav->pop();
    tester.pumpAndSettle();
  }
  auto bare = tk::make<AlertDialog>(QStringLiteral("Title"), tk::make<tk::Text>(QStringLiteral("Body")));
  showFloatingDialog<int>(*pageContext, bare);
  tester.pumpAndSettle();
  // Without actions the widget is not built at all, rather than built empty.
  EXPECT_FALSE(tester.findWidget<AlertActions>());
  nav->pop();
  tester.pumpAndSettle();
}

// The fields a form alert holds are filled, fully rounded and padded for a dialog, on the
// actions' fill (the glass fill on glass, else one surface level up); a plain alert leaves the
// inherited field look alone.
TEST_F(AlertFixture, AFormAlertFillsItsFieldsOnTheActionsFill) {
  for (const bool glass : {false, true})
    for (const bool form : {false, true}) {
      SCOPED_TRACE(std::string(glass ? "glass " : "plain ") + (form ? "form" : "alert"));
      const ThemeDataRef theme = ThemeData::create();
      home(theme, glass);
      std::optional<InputDecorationThemeData> seen;
      std::optional<SurfaceLevel> level;
      // The probe is the alert's body, where a form's fields would be, so it reads the decoration
      // theme and surface level that they would inherit.
      auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
        seen = inputDecorationThemeOf(c);
        level = SurfaceContext::raisedSurfaceLevel(c);
        return tk::make<tk::SizedBox>(10.0, 10.0);
      });
      showFloatingDialog<int>(*pageContext, tk::make<AlertDialog>(QStringLiteral("Rename"), probe, form));
      tester.pumpAndSettle();
      ASSERT_TRUE(seen && level);
      if (!form) {
        EXPECT_FALSE(seen->filled);
      } else {
        EXPECT_TRUE(seen->filled);
        // The level was recorded in the probe's own context, so the expected colour follows
        // wherever the alert places its body.
        EXPECT_EQ(seen->fillColor, glass ? glassFillOf(theme->colorScheme) : SurfaceLevelExt::colorOf(*level, theme->colorScheme));
        EXPECT_EQ(seen->contentPadding, tk::EdgeInsets::symmetric(10, 12));
        ASSERT_TRUE(seen->border);
        EXPECT_EQ(seen->border->borderRadius, tk::BorderRadius::circular(24));
        ASSERT_TRUE(seen->focusedBorder);
        EXPECT_EQ(seen->focusedBorder->borderRadius, tk::BorderRadius::circular(24));
      }
      nav->pop();
      tester.pumpAndSettle();
    }
}

// The motion drawn at fixed times: 100 ms into the opening (the scrim part way, the box larger
// and faint), open, 100 ms into the closing (both fading, the box at its size), closed.
TEST(AlertMotionPicture, OpeningAndClosingAtFixedTimes) {
  tk::ViewTester tester(QSizeF(200, 120));
  tk::BuildContext* page = nullptr;
  auto home = std::make_shared<tk::PageRoute>([&](tk::BuildContext& c) -> tk::WidgetRef {
    page = &c;
    return tk::ColoredBox(QColor(240, 240, 240));
  });
  tester.pumpWidget(tk::make<Theme>(ThemeData::create(),
                                    tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
  showFloatingDialog<int>(*page, tk::make<tk::Center>(tk::make<tk::SizedBox>(80.0, 50.0, tk::ColoredBox(QColor(40, 90, 200)))));
  // Four frames of 200 side by side. QImage starts with undefined pixels, so each of the four
  // slots must be shot before the strip is compared.
  QImage strip(200 * 4, 120, QImage::Format_ARGB32);
  QPainter p(&strip);
  int at = 0;
  // Each call draws the current frame and moves on one slot, at x = 0, 200, 400 and 600, so the
  // order of calls is the order in the picture.
  auto shoot = [&] { p.drawImage(QPointF(200 * at++, 0), tester.render()); };
  tester.pump();  // the frame that starts the motion
  tester.pump(100ms);
  shoot();
  tester.pumpAndSettle();
  shoot();
  tester.findState<tk::NavigatorState>()->pop();
  // As with the opening, a frame without added time starts the motion, so the 100 ms are measured
  // from its beginning.
  tester.pump();
  tester.pump(100ms);
  shoot();
  tester.pumpAndSettle();
  shoot();
  // The painter must finish with the image before the image is read for the comparison.
  p.end();
  expectMatchesReference(strip, "alert_motion");
}

}  // namespace
}  // namespace tavik
