/*
 * Exercises the app root and the view scope it relies on, mostly through a small widget that
 * counts its builds and records what it can look up from its place in the tree. One group of tests
 * checks that a change of size, mobile flag or window controls rebuilds just the dependants of
 * that aspect, and that lookups fall back to media data without a scope. The other covers theme
 * choice, text scale limits, the navigator and page the root creates, and the glass scope and
 * host. Keeping the same widget object across pumps is what makes the build counts meaningful.
 */
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/app_root/view_scope.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Counts its builds; reads the scope through `read` (nothing read: no dependency).
class Reader final : public tk::StatelessWidget {
 public:
  Reader(int* builds, std::function<void(tk::BuildContext&)> read) : builds(builds), read(std::move(read)) {}
  // Not owned. The counter lives outside the widget, so it survives rebuilds and can be raised
  // from the const build; it must outlive the tree.
  int* builds;
  std::function<void(tk::BuildContext&)> read;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    ++*builds;
    // Whatever the callback looks up with this context becomes this widget's dependency, and so
    // decides when it builds again.
    if (read) read(context);
    return tk::make<tk::SizedBox>(1.0, 1.0);
  }
};

// Serves both as the running totals and, in the resize test, as the expected increase per step, in
// the order the fields are declared.
struct Builds {
  int isMobile = 0, windowControls = 0, listInsets = 0, unread = 0;
};

// One reader per aspect, made once: the same child under a new scope rebuilds only the readers
// whose dependency says so.
tk::WidgetRef readersOf(Builds& b) {
  // The last reader passes false, so it takes the mobile flag without depending on it and should
  // stay at its first build.
  return tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<Reader>(&b.isMobile, [](tk::BuildContext& c) { ViewScope::isMobileOf(c); }),
      tk::make<Reader>(&b.windowControls, [](tk::BuildContext& c) { ViewScope::windowControlsOf(c); }),
      tk::make<Reader>(&b.listInsets, [](tk::BuildContext& c) { ListInsets::of(c); }),
      tk::make<Reader>(&b.unread, [](tk::BuildContext& c) { ViewScope::isMobileOf(c, false); }),
  });
}

TEST(ViewScopeTest, AResizeRebuildsOnlyTheAspectsThatChanged) {
  struct Step {
    const char* what;
    double width;
    bool mobile;
    QSizeF controls;
    Builds added;
  };
  // Steps build on each other, starting from 450 wide, not mobile and without controls. The third
  // keeps 401 wide and flips just the flag, so an inset rebuild there would mean the insets depend
  // on more than their own value.
  const Step steps[] = {
      {"450 to 420: the insets stay 20/20", 420, false, {}, {0, 0, 0, 0}},
      {"420 to 401: the insets become 20/16", 401, false, {}, {0, 0, 1, 0}},
      {"the mobile flag flips", 401, true, {}, {1, 0, 0, 0}},
      {"the caption controls appear", 401, true, {70, 28}, {0, 1, 0, 0}},
      {"below 400", 399.9, true, {70, 28}, {0, 0, 1, 0}},
  };
  tk::ViewTester tester;
  Builds b;
  // Held in one variable on purpose: passing the same child object lets the toolkit skip it when
  // the scope is replaced. Fresh readers on every pump would all rebuild and hide the difference.
  const tk::WidgetRef readers = readersOf(b);
  tester.pumpWidget(tk::make<ViewScope>(QSizeF(450, 700), false, QSizeF(), readers));
  EXPECT_EQ(b.isMobile + b.windowControls + b.listInsets + b.unread, 4);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A copy of the totals, since the counters keep growing across steps and each step compares
    // its own increase.
    const Builds before = b;
    tester.pumpWidget(tk::make<ViewScope>(QSizeF(s.width, 700), s.mobile, s.controls, readers));
    EXPECT_EQ(b.isMobile - before.isMobile, s.added.isMobile);
    EXPECT_EQ(b.windowControls - before.windowControls, s.added.windowControls);
    EXPECT_EQ(b.listInsets - before.listInsets, s.added.listInsets);
    EXPECT_EQ(b.unread, 1);
  }
}

TEST(ViewScopeTest, LookupsPreferTheScopeAndFallBackToTheMedia) {
  struct Case {
    const char* what;
    bool withScope;
    double mediaWidth;
    ListInsets insets;
    bool mobile;
  } cases[] = {
      // The scope says 450 wide and not mobile, whatever the media width.
      {"scope over a narrow media", true, 380, {20, 20}, false},
      {"no scope: the media width", false, 380, {16, 16}, true},
      {"no scope, 601 wide", false, 601, {20, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tester per case, because the media width is fixed by the view size given here and no scope
    // may linger from the case before.
    tk::ViewTester tester(QSizeF(c.mediaWidth, 500));
    ListInsets insets;
    bool mobile = false, navigatorMobile = false, lookupMobile = false;
    QSizeF controls{-1, -1};
    int builds = 0;
    // Three routes to the mobile flag are read in the same build, so the scope, the navigator and
    // the context lookup are held to one answer.
    tk::WidgetRef reader = tk::make<Reader>(&builds, [&](tk::BuildContext& ctx) {
      insets = ListInsets::of(ctx);
      mobile = ViewScope::isMobileOf(ctx);
      navigatorMobile = BaseNavigator::isMobileView(ctx);
      lookupMobile = BuildContextExtension::isMobileView(ctx);
      controls = ViewScope::windowControlsOf(ctx);
    });
    // With the scope, 450 wide and not mobile win over the 380-wide media: insets 20/20. Without
    // it, 380 gives 16/16 and mobile, and 601 gives 20/20 and not mobile.
    tester.pumpWidget(c.withScope ? tk::make<ViewScope>(QSizeF(450, 500), false, QSizeF(), reader) : reader);
    EXPECT_EQ(insets, c.insets);
    EXPECT_EQ(mobile, c.mobile);
    EXPECT_EQ(navigatorMobile, c.mobile);
    EXPECT_EQ(lookupMobile, c.mobile);
    EXPECT_TRUE(controls.isEmpty());
  }
}

TEST(TavikAppTest, ThemeChoice) {
  const ThemeDataRef light = ThemeData::create({.brightness = tk::Brightness::light});
  const ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});
  using B = tk::Brightness;
  struct Case {
    ThemeMode mode;
    B platform;
    bool hasDark;
    bool darkChosen;
  } cases[] = {
      {ThemeMode::system, B::dark, true, true},   {ThemeMode::system, B::light, true, false},
      {ThemeMode::system, B::dark, false, false}, {ThemeMode::dark, B::light, true, true},
      {ThemeMode::dark, B::light, false, false},  {ThemeMode::light, B::dark, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + int(c.platform));
    // Compares the shared theme objects themselves, so the choice must hand back one of the two it
    // was given. A missing dark theme gives the light one, even in dark mode.
    EXPECT_EQ(chooseTheme(c.mode, c.platform, light, c.hasDark ? dark : nullptr), c.darkChosen ? dark : light);
  }
}

TEST(TavikAppTest, TextScaleIsClampedToTheCallersBounds) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> user;
    double platform, min, max, expected;
  } cases[] = {
      {std::nullopt, 2.0, 0.8, 1.4, 1.4}, {std::nullopt, 0.5, 0.8, 1.4, 0.8}, {std::nullopt, 1.1, 0.8, 1.4, 1.1},
      {1.2, 2.0, 0.8, 1.4, 1.2},          {3.0, 1.0, 0.8, 1.4, 1.4},          {std::nullopt, 2.0, 0, inf, 2.0},
      {std::nullopt, 0.3, 0, inf, 0.3},
  };
  // A user scale replaces the platform's instead of multiplying it: 1.2 with a platform of 2.0
  // stays 1.2. The result is then clamped, so 3.0 becomes 1.4 and a platform of 0.5 becomes 0.8.
  // Bounds of 0 and infinity leave 2.0 and 0.3 as they are.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(clampedTextScale(c.user, c.platform, c.min, c.max), c.expected) << c.platform;
}

// The root as the app builds it, with a page that records what it sees.
struct RootScreen {
  // Sets a platform scale above the later maximum of 1.4 and a dark platform before anything is
  // pumped, so the first page already has something to clamp and a dark preference to resolve.
  RootScreen() {
    tk::MediaQueryData media = tester.mediaData();
    media.textScaler = tk::TextScaler::linear(2.0);
    media.platformBrightness = tk::Brightness::dark;
    tester.setMediaData(media);
  }
  // Makes a new root on each call but reuses the navigator key and the light theme, so a second
  // pump updates the running app instead of starting another.
  tk::WidgetRef app(ThemeDataRef darkTheme, std::optional<double> userScale = std::nullopt) {
    auto root = tk::make<TavikApp>(light);
    root->darkTheme = std::move(darkTheme);
    root->textScaleFactor = userScale;
    root->minTextScaleFactor = 0.8;
    root->maxTextScaleFactor = 1.4;
    root->navigatorKey = navigatorKey;
    // Records from inside the routed page, below everything the root inserts. The scale is taken
    // both from the media data and from the measure scope, which must agree.
    root->home = tk::make<Reader>(&builds, [this](tk::BuildContext& c) {
      page = &c;
      scale = tk::MediaQuery::textScalerOf(c).factor;
      measureScale = MeasureScope::of(c).textScaleFactor();
      theme = Theme::of(c);
    });
    // Passes the child through untouched and just counts, which shows that the caller's builder is
    // run.
    root->builder = [this](tk::BuildContext&, tk::WidgetRef child) {
      ++wrapped;
      return child;
    };
    return root;
  }
  tk::ViewTester tester;
  ThemeDataRef light = ThemeData::create({.brightness = tk::Brightness::light});
  ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});
  tk::GlobalKeyRef navigatorKey = tk::makeGlobalKey();
  // Points into the live tree without owning it; comparing it across pumps tells whether the
  // page's element was kept.
  tk::BuildContext* page = nullptr;
  int builds = 0, wrapped = 0;
  double scale = 0, measureScale = 0;
  ThemeDataRef theme;
};

TEST(TavikAppTest, TheRoutedPageSeesTheChosenThemeAndOneClampedScale) {
  RootScreen s;
  s.tester.pumpWidget(s.app(nullptr));
  s.tester.pumpAndSettle();
  ASSERT_NE(s.page, nullptr);
  EXPECT_EQ(s.theme, s.light);  // a dark platform without a dark theme
  // The platform's 2.0 is limited to 1.4, and measuring uses the same number as drawing.
  EXPECT_DOUBLE_EQ(s.scale, 1.4);
  EXPECT_DOUBLE_EQ(s.measureScale, 1.4);
  EXPECT_GE(s.wrapped, 1);
  // The page is a card page of the navigator the caller keyed.
  EXPECT_NE(dynamic_cast<CardPageRoute*>(routeOf(*s.page)), nullptr);
  EXPECT_EQ(&tk::Navigator::of(*s.page), s.navigatorKey->currentState<tk::NavigatorState>());

  // A dark theme given later is chosen; the page keeps its state under the same navigator.
  tk::BuildContext* before = s.page;
  // 0.9 lies within 0.8 to 1.4, so it reaches the page unchanged despite the platform's 2.0.
  s.tester.pumpWidget(s.app(s.dark, 0.9));
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.theme, s.dark);
  EXPECT_DOUBLE_EQ(s.scale, 0.9);
  // The same context address means the page was updated in place, not rebuilt from scratch.
  EXPECT_EQ(s.page, before);
}

TEST(TavikAppTest, GlassQualityOfEachThemeSetting) {
  // An empty quality means no glass; it is the value the root takes as off in the next test.
  EXPECT_EQ(glassQualityOf(LiquidGlassMode::none), std::nullopt);
  EXPECT_EQ(glassQualityOf(LiquidGlassMode::standard), LiquidGlassQuality::standard);
  EXPECT_EQ(glassQualityOf(LiquidGlassMode::ultra), LiquidGlassQuality::ultra);
}

// The root's glass scope and its one host follow the quality the caller gives, as the setting
// changes in every direction; the page keeps its state and rebuilds only when glass changes.
TEST(TavikAppTest, TheGlassScopeAndHostFollowTheRootsQuality) {
  tk::ViewTester tester;
  const ThemeDataRef light = ThemeData::create({.brightness = tk::Brightness::light});
  int builds = 0;
  // These start as the opposite of what the first step expects, so that step passes only if the
  // page has really read the scope.
  bool on = true;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  // One page widget for every pump: it rebuilds only through its dependency on the scope.
  auto page = tk::make<Reader>(&builds, [&](tk::BuildContext& c) {
    on = LiquidGlassScope::of(c);
    quality = LiquidGlassScope::qualityOf(c);
  });
  auto pump = [&](std::optional<LiquidGlassQuality> glass) {
    // A new root every time, yet always with the same page object, so a rise in the build count
    // comes from the scope and not from a replaced child.
    auto root = tk::make<TavikApp>(light);
    root->home = page;
    root->glassQuality = glass;
    tester.pumpWidget(root);
    tester.pumpAndSettle();
  };
  auto host = [&]() -> const RenderLiquidGlassHost* {
    // Matches on render objects, as the host's state is read from there. The list is empty before
    // the first pump, which gives null.
    const auto hosts = tester.findAll([](tk::Element& e) { return dynamic_cast<RenderLiquidGlassHost*>(e.renderObject()) != nullptr; });
    // Card pages hold hosts of their own while they move; the root's is the outermost.
    return hosts.empty() ? nullptr : dynamic_cast<const RenderLiquidGlassHost*>(hosts.front()->renderObject());
  };
  struct Step {
    const char* name;
    std::optional<LiquidGlassQuality> glass;
    bool on;
    LiquidGlassQuality quality;
  } steps[] = {
      {"no quality: off, reported standard", std::nullopt, false, LiquidGlassQuality::standard},
      {"turned on at standard", LiquidGlassQuality::standard, true, LiquidGlassQuality::standard},
      {"raised to ultra", LiquidGlassQuality::ultra, true, LiquidGlassQuality::ultra},
      {"turned off from ultra", std::nullopt, false, LiquidGlassQuality::standard},
      {"turned on at ultra", LiquidGlassQuality::ultra, true, LiquidGlassQuality::ultra},
      {"lowered to standard", LiquidGlassQuality::standard, true, LiquidGlassQuality::standard},
  };
  // Each step changes the on flag, the quality or both from the one before, which is why the page
  // must build again every time. Turning on at standard changes just the flag, as standard was
  // already reported while off.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = builds;
    pump(step.glass);
    EXPECT_EQ(on, step.on);
    EXPECT_EQ(quality, step.quality);
    ASSERT_NE(host(), nullptr);
    EXPECT_EQ(host()->enabled(), step.on);
    // Enabled, the host captures into a layer of its own on the next frame; off it holds none.
    EXPECT_EQ(host()->hostLayer() != nullptr, step.on);
    EXPECT_GT(builds, before);
    // The same setting again rebuilds nothing below the root.
    const int settled = builds;
    pump(step.glass);
    EXPECT_EQ(builds, settled);
  }
}

}  // namespace
}  // namespace tavik
