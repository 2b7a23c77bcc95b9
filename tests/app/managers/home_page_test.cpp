// The home page in the program's application root: one kept page per destination, the chrome
// the width and `floatingNavigationBar` choose, the page moves, and the back handling.
#include "app/features/home/ui/home_page.h"

#include "app/common/l10n_labels.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "app/tavik_ui/motion/animated_visibility.h"
#include "app/tavik_ui/navigation/navigation_bar.h"
#include "app/tavik_ui/navigation/sidebar.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/managers/navigation_fixture.h"
#include "tests/app/tavik_ui/icons/paint_glyph.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/key_tester.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/ticker_mode.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class HomePageTest : public NavigationFixture {
 protected:
  HomePageTest() : NavigationFixture(shellNavigationPages()) {
    ports->handleClose = [this] { calls.append(QStringLiteral("handleClose")); };
  }
  void mount(double width, double height = 600, tk::Brightness brightness = tk::Brightness::light,
             std::optional<tavik::LiquidGlassQuality> glass = std::nullopt) {
    setViewSize(QSizeF(width, height));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = brightness}));
    app->glassQuality = glass;
    app->navigatorKey = tavik::rootNavigatorKey();
    app->onGenerateRoute = [](const QString&) -> tk::RouteRef {
      return std::make_shared<HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<HomePage>(); });
    };
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // With a profile the app has proxies: four destinations at every width.
  void addProfile() {
    Profile profile;
    profile.id = 1;
    container().notifier(profilesProvider).setValue(QList<Profile>{profile});
  }
  void setting(std::function<void(AppSettingProps&)> change) {
    container().notifier(appSettingProvider).update([&](AppSettingProps p) {
      change(p);
      return p;
    });
  }
  void show(PageLabel label) { _HomeShell::_handleToPage(label); }
  _HomePageViewState* view() { return tester.findState<_HomePageViewState>(); }
  double pixels() { return view()->controller()->position().pixels(); }
  // Whether the AnimatedVisibility holding the first `W` shows it (a hidden one builds none).
  template <class W>
  bool chromeVisible() {
    tk::Element* e = tester.findWidget<W>();
    if (!e) return false;
    for (tk::Element* up = e->parent(); up; up = up->parent())
      if (auto* v = dynamic_cast<const tavik::AnimatedVisibility*>(&up->widget())) return v->visible;
    return false;
  }
  // The title of the page a destination shows: the profiles destination is the account page.
  static QString titleOf(PageLabel label) { return label == PageLabel::profiles ? QStringLiteral("Ostrel Veltra") : ov::label(label); }
  // The titles of the page scaffolds under a point of the page area: the page the user sees.
  QStringList titlesOnScreen(double width) { return scaffoldTitlesAt(QPointF(width - 30, 300)); }
  // The state of the page's focus scope, right under the label's key.
  const tk::StateBase* pageState(PageLabel label) {
    tk::Element* page = pageKeyOf(label)->currentElement();
    const tk::StateBase* state = nullptr;
    if (page) page->visitChildren([&](tk::Element& child) { state = child.stateBase(); });
    return state;
  }
  bool activeIn(PageLabel label) {
    tk::Element* page = pageKeyOf(label)->currentElement();
    return page && tavik::PageActivityScope::isActiveOf(*page);
  }
};

TEST_F(HomePageTest, TheWidthAndTheFloatingSettingChooseTheChrome) {
  struct Case {
    double width;
    bool floating;
    bool dock, bar, sidebar;
  } cases[] = {
      {400, true, true, false, false}, {400, false, false, true, false}, {600, false, false, true, false},
      {700, true, false, false, true}, {1000, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.width)) + (c.floating ? " floating" : " bar"));
    setting([&](AppSettingProps& p) { p.floatingNavigationBar = c.floating; });
    mount(c.width);
    EXPECT_EQ(chromeVisible<tavik::NavigationDock>(), c.dock);
    EXPECT_EQ(chromeVisible<tavik::NavigationBar>(), c.bar);
    EXPECT_EQ(chromeVisible<tavik::NavigationSidebar>(), c.sidebar);
    tk::Element* inset = tester.findWidget<tavik::BottomInsetScope>();
    ASSERT_NE(inset, nullptr);
    const double published = static_cast<const tavik::BottomInsetScope&>(inset->widget()).inset;
    if (c.dock)
      EXPECT_DOUBLE_EQ(published, tavik::NavigationDock::insetOf(*tester.findWidget<tavik::NavigationDock>()));
    else
      EXPECT_EQ(published, 0);
    // A destination chosen in the chrome becomes the page shown.
    if (c.bar) static_cast<const tavik::NavigationBar&>(tester.findWidget<tavik::NavigationBar>()->widget()).onDestinationSelected(2);
    if (c.dock) static_cast<const tavik::NavigationDock&>(tester.findWidget<tavik::NavigationDock>()->widget()).onDestinationSelected(2);
    if (c.sidebar)
      static_cast<const tavik::NavigationSidebar&>(tester.findWidget<tavik::NavigationSidebar>()->widget()).onDestinationSelected(2);
    tester.pumpAndSettle();
    EXPECT_EQ(container().read(currentPageLabelProvider), PageLabel::tools);  // no proxies: dashboard, profiles, tools
    show(PageLabel::dashboard);
    tester.pumpAndSettle();
  }
}

TEST_F(HomePageTest, EachDestinationShowsItsOwnPageAndOnlyThatPageIsActive) {
  addProfile();
  for (const double width : {400.0, 1000.0}) {
    SCOPED_TRACE(width);
    mount(width);
    for (const PageLabel label : {PageLabel::proxies, PageLabel::profiles, PageLabel::tools, PageLabel::dashboard}) {
      SCOPED_TRACE(enumName(label).toStdString());
      show(label);
      tester.pumpAndSettle();
      EXPECT_EQ(titlesOnScreen(width), QStringList{titleOf(label)});
      // Kept pages out of sight are out of the accessibility tree: only the shown page's toggle.
      const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
      EXPECT_EQ(tree.findByLabel(QStringLiteral("Start")) != nullptr, label == PageLabel::dashboard);
      for (const PageLabel other : {PageLabel::dashboard, PageLabel::proxies, PageLabel::profiles, PageLabel::tools})
        if (pageKeyOf(other)->currentElement()) {
          EXPECT_EQ(activeIn(other), other == label) << enumName(other).toStdString();
          // A page out of sight gets no ticks.
          EXPECT_EQ(tk::TickerMode::of(*pageKeyOf(other)->currentElement()), other == label) << enumName(other).toStdString();
        }
    }
    // Pages once shown stay built, with their state, while others are shown; long moves in the
    // narrow layout let pages trade slots for a while.
    const std::vector<PageLabel> all{PageLabel::dashboard, PageLabel::proxies, PageLabel::profiles, PageLabel::tools};
    std::vector<const tk::StateBase*> states;
    for (const PageLabel label : all) {
      states.push_back(pageState(label));
      EXPECT_NE(states.back(), nullptr) << enumName(label).toStdString();
    }
    for (const PageLabel label : {PageLabel::tools, PageLabel::dashboard, PageLabel::tools, PageLabel::proxies, PageLabel::dashboard}) {
      show(label);
      tester.pumpAndSettle();
    }
    for (size_t i = 0; i < all.size(); ++i)
      EXPECT_EQ(pageState(all[i]), states[i]) << enumName(all[i]).toStdString();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

// The search key and the keyboard inset read the scope the home page places: a page kept built
// out of sight neither takes Ctrl+F nor lays out again for a keyboard opened on the page shown.
TEST_F(HomePageTest, AKeptPageOutOfSightTakesNoSearchKeyAndHoldsItsInset) {
  addProfile();
  auto scaffoldIn = [&](PageLabel label) -> ScaffoldState* {
    tk::Element* page = pageKeyOf(label)->currentElement();
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const Scaffold*>(&x.widget()) != nullptr; }))
      for (tk::Element* up = e; up; up = up->parent())
        if (up == page) return static_cast<ScaffoldState*>(e->stateBase());
    return nullptr;
  };
  auto bottomInsetIn = [&](PageLabel label) { return tk::MediaQuery::of(*pageKeyOf(label)->currentElement()).viewInsets.bottom; };
  constexpr quint32 keyF = tk::PhysicalKey::keyA + 5;
  for (const double width : {400.0, 1000.0}) {
    SCOPED_TRACE(width);
    mount(width);
    show(PageLabel::proxies);
    tester.pumpAndSettle();
    show(PageLabel::profiles);
    tester.pumpAndSettle();
    ScaffoldState* proxies = scaffoldIn(PageLabel::proxies);
    ASSERT_NE(proxies, nullptr);
    tk::KeyTester keys(tester);
    keys.chord({tk::PhysicalKey::controlLeft, keyF});
    tester.pumpAndSettle();
    EXPECT_FALSE(proxies->isSearching());

    tk::MediaQueryData media = tester.mediaData();
    media.viewInsets.bottom = 300;
    tester.setMediaData(media);
    tester.pumpAndSettle();
    EXPECT_EQ(bottomInsetIn(PageLabel::profiles), 300);
    EXPECT_EQ(bottomInsetIn(PageLabel::proxies), 0);
    media.viewInsets.bottom = 0;
    tester.setMediaData(media);
    tester.pumpAndSettle();

    // Shown again, the page takes the key.
    show(PageLabel::proxies);
    tester.pumpAndSettle();
    keys.chord({tk::PhysicalKey::controlLeft, keyF});
    tester.pumpAndSettle();
    EXPECT_TRUE(proxies->isSearching());
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(HomePageTest, InTheNarrowLayoutALongMoveCrossesOnePageWidth) {
  addProfile();
  for (const TabAnimation style : {TabAnimation::slide, TabAnimation::fade}) {
    SCOPED_TRACE(enumName(style).toStdString());
    setting([&](AppSettingProps& p) { p.tabAnimation = style; });
    mount(400);
    ASSERT_EQ(container().read(currentNavigationItemsStateProvider).value.size(), 4);
    show(PageLabel::tools);  // the fourth page
    tester.pump();
    ASSERT_TRUE(view()->order());
    EXPECT_EQ(*view()->order(), (std::vector<int>{2, 1, 0, 3}));  // the dashboard shown beside the target
    EXPECT_TRUE(view()->animating());
    double low = pixels(), high = pixels();
    for (int frame = 0; frame < 40 && view()->animating(); ++frame) {
      tester.pump(16ms);
      low = std::min(low, pixels());
      high = std::max(high, pixels());
    }
    EXPECT_FALSE(view()->animating());
    EXPECT_FALSE(view()->order());
    EXPECT_DOUBLE_EQ(low, 800);
    EXPECT_DOUBLE_EQ(high, 1200);
    EXPECT_EQ(titlesOnScreen(400), QStringList{ov::label(PageLabel::tools)});

    // To a neighbour: an animation without an order.
    show(PageLabel::profiles);
    tester.pump();
    EXPECT_FALSE(view()->order());
    EXPECT_TRUE(view()->animating());
    tester.pumpAndSettle();
    EXPECT_DOUBLE_EQ(pixels(), 800);
    show(PageLabel::dashboard);
    tester.pumpAndSettle();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(HomePageTest, TwoQuickSwitchesEndOnTheSecondTarget) {
  addProfile();
  setting([](AppSettingProps& p) { p.tabAnimation = TabAnimation::slide; });
  mount(400);
  show(PageLabel::tools);
  tester.pump();
  tester.pump(100ms);
  show(PageLabel::proxies);
  tester.pump();
  // The first move's time runs out; the second keeps the view animating.
  tester.pump(220ms);
  EXPECT_TRUE(view()->animating());
  tester.pumpAndSettle();
  EXPECT_FALSE(view()->animating());
  EXPECT_FALSE(view()->order());
  EXPECT_DOUBLE_EQ(pixels(), 400);
  EXPECT_EQ(titlesOnScreen(400), QStringList{ov::label(PageLabel::proxies)});
}

TEST_F(HomePageTest, MidMoveTheFadeStyleCrossFadesInPlaceAndTheSlideStyleSlides) {
  addProfile();
  for (const TabAnimation style : {TabAnimation::fade, TabAnimation::slide}) {
    SCOPED_TRACE(enumName(style).toStdString());
    setting([&](AppSettingProps& p) { p.tabAnimation = style; });
    mount(400);
    show(PageLabel::proxies);
    tester.pump();
    tester.pump(100ms);
    const double moved = pixels() / 400;
    ASSERT_GT(moved, 0.1);
    ASSERT_LT(moved, 0.9);
    for (const PageLabel label : {PageLabel::dashboard, PageLabel::proxies}) {
      const int slot = label == PageLabel::dashboard ? 0 : 1;
      tk::Element* page = pageKeyOf(label)->currentElement();
      ASSERT_NE(page, nullptr);
      double opacity = 1;
      for (tk::Element* up = page->parent(); up; up = up->parent())
        if (auto* o = dynamic_cast<const tk::Opacity*>(&up->widget())) {
          opacity = o->opacity;
          break;
        }
      const double x = dynamic_cast<tk::RenderBox*>(page->findRenderObject())->localToGlobal(QPointF()).x();
      const double distance = std::abs(slot - moved);
      if (style == TabAnimation::fade) {
        EXPECT_NEAR(x, 0, 1e-6);
        EXPECT_NEAR(opacity, 1 - distance, 1e-6);
      } else {
        EXPECT_NEAR(x, (slot - moved) * 400, 1e-6);
        EXPECT_EQ(opacity, 1);
      }
    }
    tester.pumpAndSettle();
    show(PageLabel::dashboard);
    tester.pumpAndSettle();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(HomePageTest, WideLayoutsJumpAtOnce) {
  addProfile();
  mount(1000);
  const double pageWidth = view()->controller()->position().viewportDimension();
  ASSERT_GT(pageWidth, 0);
  for (const PageLabel label : {PageLabel::tools, PageLabel::dashboard, PageLabel::profiles}) {
    show(label);
    tester.pump();
    EXPECT_FALSE(view()->animating());
    EXPECT_FALSE(view()->order());
    EXPECT_DOUBLE_EQ(pixels(), view()->_indexOf(label) * pageWidth);
  }
}

TEST_F(HomePageTest, ChangedItemsJumpToTheShownPage) {
  addProfile();
  mount(400);
  show(PageLabel::tools);
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(pixels(), 1200);
  // Without profiles the proxies page goes: tools is the third page now, reached by a jump.
  container().notifier(profilesProvider).setValue({});
  tester.pump();
  tester.pump();
  EXPECT_FALSE(view()->animating());
  EXPECT_DOUBLE_EQ(pixels(), 800);
  // A label no item has shows the first page.
  EXPECT_EQ(view()->_indexOf(PageLabel::proxies), 0);
}

TEST_F(HomePageTest, AZeroSizedViewShowsOnlyThePageColour) {
  mount(0, 0);
  EXPECT_EQ(tester.findWidget<_HomePageView>(), nullptr);
  EXPECT_EQ(tester.findWidget<tavik::NavigationSidebar>(), nullptr);
  setViewSize(QSizeF(500, 400));
  tester.pumpAndSettle();
  EXPECT_NE(tester.findWidget<_HomePageView>(), nullptr);
}

TEST_F(HomePageTest, BackPopsThePagesOwnNavigatorThenAsksToClose) {
  mount(1000);
  tk::Element* page = pageKeyOf(PageLabel::dashboard)->currentElement();
  ASSERT_NE(page, nullptr);
  tk::NavigatorState& nested = tk::Navigator::of(*page);
  ASSERT_NE(&nested, tavik::rootNavigatorKey()->currentState<tk::NavigatorState>());
  nested.push(std::make_shared<tavik::FadePageRoute>([](tk::BuildContext&) { return tk::make<tk::Text>(QStringLiteral("Pushed")); }));
  tester.pumpAndSettle();
  ASSERT_TRUE(nested.canPop());
  EXPECT_FALSE(HomeBackScopeContainer::handleBack(*page));
  tester.pumpAndSettle();
  EXPECT_FALSE(nested.canPop());
  // Escape reaches the page's own navigator too.
  nested.push(std::make_shared<tavik::FadePageRoute>([](tk::BuildContext&) { return tk::make<tk::Text>(QStringLiteral("Pushed")); }));
  tester.pumpAndSettle();
  ASSERT_TRUE(nested.canPop());
  tk::KeyTester keys(tester);
  keys.chord({tk::PhysicalKey::escape});
  tester.pumpAndSettle();
  EXPECT_FALSE(nested.canPop());
  EXPECT_EQ(count("handleClose"), 0);
  // At the page's root the app is asked to close; the home route stays.
  EXPECT_FALSE(HomeBackScopeContainer::handleBack(*page));
  EXPECT_EQ(count("handleClose"), 1);
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  tester.pumpAndSettle();
  EXPECT_EQ(count("handleClose"), 2);
  EXPECT_NE(tester.findWidget<_HomePageView>(), nullptr);
}

// The status card's toggle (it calls the common action itself, whose work its own tests cover)
// reads the running state: "Start" beside "Not running", "Stop" beside "Running".
TEST_F(HomePageTest, TheStatusCardsToggleShowsTheRunningState) {
  addProfile();
  mount(1000);
  auto node = [&](const QString& label) -> std::optional<tk::SemanticsNode> {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.findByLabel(label);
    return n ? std::optional<tk::SemanticsNode>(*n) : std::nullopt;
  };
  // One of a node's lines reads `text`.
  auto showing = [&](const QString& text) {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    return tree.find([&](const tk::SemanticsNode& n) { return n.label.split(u'\n').contains(text); }) != nullptr;
  };
  EXPECT_TRUE(showing(QStringLiteral("Not running")));
  ASSERT_TRUE(node(QStringLiteral("Start")));
  EXPECT_TRUE(node(QStringLiteral("Start"))->hasTap()) << "pressable with a profile";
  container().notifier(runTimeProvider).setValue(qint64(0));
  tester.pumpAndSettle();
  EXPECT_TRUE(showing(QStringLiteral("Running")));
  EXPECT_FALSE(showing(QStringLiteral("Start")));
  ASSERT_TRUE(node(QStringLiteral("Stop")));
  EXPECT_TRUE(node(QStringLiteral("Stop"))->hasTap());
  // The other pages have no toggle.
  show(PageLabel::tools);
  tester.pumpAndSettle();
  EXPECT_FALSE(showing(QStringLiteral("Stop")));
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  mount(1000);
  show(PageLabel::profiles);
  tester.pumpAndSettle();
  EXPECT_EQ(titlesOnScreen(1000), QStringList{titleOf(PageLabel::profiles)});
}

// The home page wide (sidebar) and narrow (the dock, also on glass), in both themes.
TEST_F(HomePageTest, Pictures) {
  struct Case {
    double width;
    bool glass;
  } cases[] = {{400, false}, {400, true}, {900, false}};
  for (const Case& c : cases)
    for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
      const std::string name = std::string("home_page_") + (c.width < 600 ? "narrow_" : "wide_") +
                               (b == tk::Brightness::dark ? "dark" : "light") + (c.glass ? "_glass" : "");
      SCOPED_TRACE(name);
      mount(c.width, 500, b, c.glass ? std::optional(tavik::LiquidGlassQuality::ultra) : std::nullopt);
      // The empty-state picture draws its shape and accents at random: fixed here.
      for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
        auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
        state->shapeIndex = 1;
        state->accentLayout = 0;
        e->markNeedsBuild();
      }
      tester.pumpAndSettle();
      tavik::expectMatchesReference(tester.render(), name.c_str());
      tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    }
}

// A selected destination fills its glyph's body: the lines inside it (the gauge's needle, the
// globe's meridians and equator, the person's head, the toolbox's lid seam) stay visible, cut
// out of the fill, instead of vanishing into it in the body's colour. Points are pixels of the
// 48-pixel glyph.
TEST(ShellGlyphsTest, ASelectedGlyphKeepsTheLinesInsideItsBodyCutOutOfTheFill) {
  const NavigationPages pages = shellNavigationPages();
  struct Case {
    const char* name;
    const Glyph& glyph;
    QPoint onLine;    // on a line inside the body
    QPoint inBody;    // inside the body, away from every line
    int cutAtLeast;   // pixels of the filled body the lines take back
  } cases[] = {
      {"gauge", pages.dashboard.glyph, {28, 25}, {14, 32}, 12},
      {"globe", pages.proxies.glyph, {24, 24}, {16, 16}, 48},
      {"person", pages.profiles.glyph, {24, 13}, {14, 24}, 12},
      {"toolbox", pages.tools.glyph, {24, 28}, {24, 35}, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Glyph body;
    for (const GlyphShape& s : c.glyph.shapes)
      if (s.role() == GlyphRole::body) body.shapes.append(s);
    ASSERT_EQ(body.shapes.size(), 1);
    const QImage selected = tavik::paintGlyph(c.glyph, 1, Qt::black);
    const QImage filled = tavik::paintGlyph(body, 1, Qt::black);
    int cut = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if (qGray(filled.pixel(x, y)) < 64 && qGray(selected.pixel(x, y)) > 192) ++cut;
    EXPECT_GT(cut, c.cutAtLeast) << "the lines inside the filled body";
    EXPECT_GT(qGray(selected.pixel(c.onLine)), 192) << "a line cut out of the fill";
    EXPECT_LT(qGray(selected.pixel(c.inBody)), 64) << "the body between the lines stays filled";
    // Not selected: the outline with its lines drawn and the body empty.
    const QImage idle = tavik::paintGlyph(c.glyph, 0, Qt::black);
    EXPECT_LT(qGray(idle.pixel(c.onLine)), 128);
    EXPECT_GT(qGray(idle.pixel(c.inBody)), 192);
  }
  // The toolbox's handle lies outside its body: a line in both forms.
  EXPECT_LT(qGray(tavik::paintGlyph(pages.tools.glyph, 1, Qt::black).pixel(18, 14)), 128);
}

}  // namespace
}  // namespace ov::testing
