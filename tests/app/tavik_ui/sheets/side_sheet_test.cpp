// Side sheets as a user meets them: the panel's width by window width, its slide in and out on
// the frame clock, its dismissal by the barrier, Escape and a drag toward the end side, the
// barrier's accessibility area, and the entry points choosing side, bottom sheet or page by layout.
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/side_sheet.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "../shapes/reference_image.h"
#include "toolkit/animation/curves.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include "probe.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// A window with a navigator and one page from which side sheets are pushed. The route is returned
// to the tests, so they can read its controller, its tint and its clip while frames are stepped by
// hand.
struct Screen {
  // The theme can be passed in because it carries the platform, which changes what the sheet tells
  // accessibility tools.
  explicit Screen(QSizeF size, ThemeDataRef theme = ThemeData::create()) : tester(size) {
    auto page = std::make_shared<tk::PageRoute>([this](tk::BuildContext&) { return tk::make<Probe>(&caller); });
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr,
                                                                    std::vector<tk::RouteRef>{page}, std::make_shared<tk::UniqueKey>())));
    // Needs `caller`, which the page's Probe sets while the widget is pumped, so it has to come
    // after that call.
    nav = &tk::Navigator::of(*caller);
  }
  // Takes focus out of this tree before the tester is destroyed, because the focus manager is
  // shared by all tests in the process.
  ~Screen() { tk::FocusManager::instance().rootScope().requestFocus(); }

  // Pushes a side sheet holding a box that fills the panel; `result` gets what it closes with.
  std::shared_ptr<ModalSideSheetRoute> open(bool settle = true, QColor scrim = QColor(0, 0, 0, 100)) {
    // Cleared with `result`, so that what is read later belongs to this opening and not to an
    // earlier one.
    closed = false;
    result.reset();
    auto route = std::make_shared<ModalSideSheetRoute>(
        [this](tk::BuildContext& c) -> tk::WidgetRef {
          inSheet = &c;
          // Asks for endless room in both directions and so gets exactly the panel's size, which
          // lets its rectangle stand for the panel's.
          return tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity, nullptr, contentKey);
        },
        scrim, std::nullopt, QStringLiteral("Close"), QStringLiteral("Close"));
    nav->push(route).then([this](const tk::RouteResult& r) {
      closed = true;
      result = r;
    });
    // Without settling, the slide has not begun when this returns, and the test steps each frame
    // itself.
    if (settle) tester.pumpAndSettle();
    return route;
  }
  // Gives an empty rectangle when no sheet is in the tree.
  QRectF panel() const {
    tk::RenderBox* b = tester.renderBoxOf(contentKey);
    return b ? QRectF(b->localToGlobal({}), b->size()) : QRectF();
  }
  // Sends the release as well as the press, so that the shared focus manager is not left with
  // Escape held down for the next test.
  void escape() {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Escape, Qt::NoModifier, {}});
  }
  // Changes the size in the media data and pumps one frame only. A test that waits for the layout
  // to switch has to settle afterwards.
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
    tester.pump();
  }

  tk::ViewTester tester;
  tk::BuildContext* caller = nullptr;
  tk::BuildContext* inSheet = nullptr;
  tk::NavigatorState* nav = nullptr;
  tk::KeyRef contentKey = std::make_shared<tk::UniqueKey>();
  bool closed = false;
  std::optional<tk::RouteResult> result;
};

// 0.4 of 1280 is 512 and of 1000 is 400, both within the bounds. For 800 it is 320, raised to 360,
// and for 1600 it is 640, cut to 560. At 300 even the lower bound does not fit, so the panel takes
// the whole window.
TEST(SideSheet, ThePanelsWidthFollowsTheWindowWithinItsBounds) {
  struct Case {
    double window, panel;
  };
  // 0.4 of the window within [360, 560]; a window narrower than 360 gives the panel all of it.
  for (const Case& c : {Case{1280, 512}, Case{800, 360}, Case{1600, 560}, Case{1000, 400}, Case{300, 300}}) {
    SCOPED_TRACE(c.window);
    Screen s(QSizeF(c.window, 700));
    s.open();
    EXPECT_EQ(s.panel(), QRectF(c.window - c.panel, 0, c.panel, 700));
  }
}

// The controller runs linearly in time, and the curve is applied only when the panel is placed.
// The test therefore checks the value and the position apart: 300 ms in and 200 ms out.
TEST(SideSheet, SlidesInFromTheRightAlongTheDeceleratingCurveAndOutFaster) {
  Screen s(QSizeF(1280, 700));
  auto route = s.open(false);
  const tk::Cubic curve(0, 0, 0, 1);
  s.tester.pump();  // the controller starts with this frame
  // Before the slide the panel's left edge is at the right edge of the window.
  double lastLeft = 1280;
  for (int i = 1; i <= 15; ++i) {
    s.tester.pump(20ms);
    const double left = s.panel().left();
    // Fifteen frames of 20 ms make up the 300 ms, so each frame adds one fifteenth.
    EXPECT_NEAR(route->controller()->value(), i / 15.0, 1e-9);
    // The left edge is the window's width less the part of the 512 wide panel that shows by now.
    EXPECT_NEAR(left, 1280 - 512 * curve.transform(route->controller()->value()), 1e-6);
    EXPECT_LT(left, lastLeft);
    lastLeft = left;
  }
  EXPECT_EQ(route->controller()->value(), 1);  // after 300 ms
  EXPECT_EQ(s.panel().left(), 768);

  s.nav->pop(tk::RouteResult(3));
  // The way out, too, starts its clock with the first frame after the pop; the 100 ms are counted
  // from here.
  s.tester.pump();
  s.tester.pump(100ms);
  EXPECT_NEAR(route->controller()->value(), 0.5, 1e-9);  // halfway out after 100 of 200 ms
  // The same curve serves the way out, so at equal progress the panel stands where it stood on the
  // way in.
  EXPECT_NEAR(s.panel().left(), 1280 - 512 * curve.transform(0.5), 1e-6);
  s.tester.pump(100ms);
  EXPECT_EQ(route->controller()->value(), 0);
  // At 0 the panel is out of sight; the route's future is checked once the remaining frames have
  // run.
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(std::any_cast<int>(*s.result), 3);
}

// The layout widget is tested alone, without a route, so that progress, width and direction can be
// set to chosen values.
TEST(SideSheet, TheLayoutPlacesThePanelByProgressAndTellsOnlySizeChanges) {
  tk::ViewTester tester(QSizeF(1280, 700));
  std::vector<QSizeF> told;
  tk::KeyRef panel = std::make_shared<tk::UniqueKey>();
  // Each call pumps the same kinds of widget into one tester, so the layout is updated rather than
  // made anew and can remember which size it told last.
  auto show = [&](double progress, double width, tk::TextDirection direction) {
    tester.pumpWidget(tk::make<tk::Directionality>(
        direction, tk::make<_SideSheetLayoutWithSizeListener>([&told](QSizeF size) { told.push_back(size); }, progress, width,
                                                              tk::make<tk::SizedBox>(std::nullopt, std::nullopt, nullptr, panel))));
    return QRectF(tester.renderBoxOf(panel)->localToGlobal({}), tester.renderBoxOf(panel)->size());
  };
  // Half of the 512 shows: 1280 - 256 = 1024. The panel keeps its full width and runs past the
  // window's edge.
  EXPECT_EQ(show(0.5, 512, tk::TextDirection::ltr), QRectF(1024, 0, 512, 700));
  EXPECT_EQ(show(0, 512, tk::TextDirection::ltr), QRectF(1280, 0, 512, 700));
  // The panel is on the right in a right-to-left layout too.
  EXPECT_EQ(show(1, 512, tk::TextDirection::rtl), QRectF(768, 0, 512, 700));
  // Three layouts with different progress but one size give one call. A call for each frame of the
  // slide would make listeners work for nothing.
  EXPECT_EQ(told, std::vector<QSizeF>{QSizeF(512, 700)});
  // Wider than the room: the room's width.
  EXPECT_EQ(show(1, 2000, tk::TextDirection::ltr), QRectF(0, 0, 1280, 700));
  EXPECT_EQ(told.back(), QSizeF(1280, 700));
  EXPECT_EQ(told.size(), 2u);
}

// Distance or speed can close the sheet: 400 px is most of the panel, while 120 px is enough when
// done in three steps. A drag of 100 px that stops before release has neither, and one to the left
// goes the wrong way.
TEST(SideSheet, ClosesByBarrierEscapeOrADragTowardTheEnd) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> act;
    bool closes;
  };
  // Panel from 768 to 1280 in a 1280 window.
  const std::vector<Case> cases{
      {"barrierTap", [](Screen& s) { tk::PointerTester(s.tester).tap({300, 300}); }, true},
      {"escape", [](Screen& s) { s.escape(); }, true},
      {"dragFarOut", [](Screen& s) { tk::PointerTester(s.tester).drag({900, 300}, {400, 0}, 20); }, true},
      {"flingOut", [](Screen& s) { tk::PointerTester(s.tester).drag({900, 300}, {120, 0}, 3); }, true},
      {"shortSlowDrag", [](Screen& s) {
         // One pointer is kept for the whole case, because it must stay down while time passes.
         tk::PointerTester p(s.tester);
         // The last argument leaves the pointer down, so the release can follow after a pause.
         p.drag({900, 300}, {100, 0}, 10, false);
         s.tester.pump(100ms);  // still before letting go
         p.up();
       }, false},
      {"tapOnThePanel", [](Screen& s) { tk::PointerTester(s.tester).tap({1000, 300}); }, false},
      {"dragTowardTheStart", [](Screen& s) { tk::PointerTester(s.tester).drag({900, 300}, {-300, 0}, 10); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own window, so a sheet that one case closed cannot affect the next.
    Screen s(QSizeF(1280, 700));
    auto route = s.open();
    c.act(s);
    s.tester.pumpAndSettle();
    EXPECT_EQ(s.closed, c.closes);
    if (!c.closes) {
      // Staying open is not enough: the panel must also have returned fully to its place.
      EXPECT_EQ(route->controller()->value(), 1);
      EXPECT_EQ(s.panel().left(), 768);
    }
  }
}

// The pointer goes 200 px to the right, from 900 to 1100, and the panel's left edge moves by as
// much, from 768 to 968. The slide's curve must not bend this, or the panel would drift away from
// the finger.
TEST(SideSheet, ThePanelFollowsTheFingerOneToOneWhileDragged) {
  Screen s(QSizeF(1280, 700));
  auto route = s.open();
  tk::PointerTester p(s.tester);
  p.down({900, 300});
  for (int x = 910; x <= 1100; x += 10) {
    p.moveTo({double(x), 300});
    s.tester.pump(16ms);
  }
  s.tester.pump(200ms);  // the follower has caught up
  // Read before the release, while the drag still holds the route.
  EXPECT_TRUE(route->dragBackActive());
  EXPECT_NEAR(s.panel().left(), 768 + 200, 1.0);
  p.up();
  s.tester.pumpAndSettle();
  EXPECT_FALSE(s.closed);  // 200 of 512 slowly: it springs back
  EXPECT_EQ(s.panel().left(), 768);
}

// The clip follows the panel's size and not its slide. It therefore changes once on opening and
// once when the window is resized, and accessibility tools see a steady area.
TEST(SideSheet, TheBarrierLeavesThePanelOutOfItsAreaAndTintsAlongTheEaseCurve) {
  Screen s(QSizeF(1280, 700));
  auto route = s.open(false);
  int changes = 0;
  // Added before the first frame with the sheet, so the change caused by the first layout is
  // counted as well.
  route->_scrimClip->addListener([&changes] { ++changes; });
  // 400 ms in total, longer than the 300 ms slide, so the panel is at rest.
  for (int i = 0; i < 20; ++i) s.tester.pump(20ms);
  EXPECT_EQ(route->_scrimClip->value(), (tk::EdgeInsets{0, 0, 512, 0}));
  EXPECT_EQ(changes, 1);  // once for the panel's size, not per frame of the slide
  // The barrier's accessibility node: what lies left of the panel, tapped to close.
  auto barrierNode = [&s]() -> std::optional<tk::SemanticsNode> {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(s.tester.view().renderView());
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return bool(x.onDismiss); });
    return n ? std::optional<tk::SemanticsNode>(*n) : std::nullopt;
  };
  ASSERT_TRUE(barrierNode());
  EXPECT_EQ(barrierNode()->rect, QRectF(0, 0, 1280 - 512, 700));
  EXPECT_EQ(barrierNode()->label, "Close");
  EXPECT_EQ(barrierNode()->hint, "Close");
  EXPECT_TRUE(barrierNode()->hasTap());
  s.resize(QSizeF(1600, 700));
  // 0.4 of 1600 is 640, cut to the upper bound of 560.
  EXPECT_EQ(route->_scrimClip->value(), (tk::EdgeInsets{0, 0, 560, 0}));
  EXPECT_EQ(changes, 2);
  // Giving the clip it already has is reported as no change, which keeps equal layouts from
  // causing more updates.
  EXPECT_FALSE(route->_didChangeBarrierSemanticsClip(tk::EdgeInsets{0, 0, 560, 0}));
  // The panel's new size is known in layout; the barrier takes it in the frame after.
  s.tester.pump();
  EXPECT_EQ(barrierNode()->rect, QRectF(0, 0, 1600 - 560, 700));

  // The tint reaches the scrim's alpha along the ease curve: ease(0.5) of 100.
  route->controller()->setValue(0.5);
  // The colour's alpha is a whole number, so the expected value is rounded in the same way.
  EXPECT_EQ(route->scrimTint()->value().alpha(), qRound(100 * tk::Curves::ease->transform(0.5)));
  // A clear scrim draws no tint; its barrier still closes the sheet.
  Screen clear(QSizeF(1280, 700));
  auto plain = clear.open(true, QColor(0, 0, 0, 0));
  EXPECT_EQ(plain->scrimTint(), nullptr);
  tk::PointerTester(clear.tester).tap({300, 300});
  clear.tester.pumpAndSettle();
  EXPECT_TRUE(clear.closed);
}

// Checks both ways: the label has to be there on Windows and has to be missing on macOS.
TEST(SideSheet, TheSheetIsNamedADialogExceptOnApplePlatforms) {
  for (const auto platform : {tk::TargetPlatform::windows, tk::TargetPlatform::macOS}) {
    ThemeDataArgs args;
    args.platform = platform;
    Screen s(QSizeF(1280, 700), ThemeData::create(args));
    s.open();
    const tk::SemanticsNode tree = tk::buildSemanticsTree(s.tester.view().renderView());
    EXPECT_EQ(tree.findByLabel(QStringLiteral("Dialog")) != nullptr, platform == tk::TargetPlatform::windows);
  }
}

// The same calls are made in windows of different sizes, and the route on top shows which kind was
// chosen. The SheetProvider has to name the same kind, because content adapts to what it finds
// there.
TEST(SheetEntryPoints, PickSideSheetBottomSheetOrPageByLayout) {
  const QColor tint(10, 20, 30);
  // Makes a builder for a given variable, so every call below can say where the context of its
  // content goes.
  auto content = [](tk::BuildContext** into) {
    return [into](tk::BuildContext&) -> tk::WidgetRef { return tk::make<Probe>(into, tk::make<tk::SizedBox>(std::nullopt, 100.0)); };
  };
  {
    SCOPED_TRACE("showSheet");
    Screen desk(QSizeF(1280, 700));
    tk::BuildContext* inner = nullptr;
    showSheet(content(&inner), *desk.caller, SheetProps{tint, {0.5}});
    desk.tester.pumpAndSettle();
    auto* side = dynamic_cast<ModalSideSheetRoute*>(desk.nav->currentRoute());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->backgroundColor, tint);
    EXPECT_EQ(side->scrimColor, ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(*desk.caller)));
    EXPECT_EQ(SheetProvider::of(*inner)->type, SheetType::sideSheet);

    Screen phone(QSizeF(400, 800));
    // The same properties as on the desktop, but here the detents count: they reach the snap
    // sheet. `inner` now refers to the phone's content.
    showSheet(content(&inner), *phone.caller, SheetProps{tint, {0.5}});
    phone.tester.pumpAndSettle();
    auto* snap = dynamic_cast<SnapSheetRoute*>(phone.nav->currentRoute());
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->detents, std::vector<double>{0.5});
    EXPECT_EQ(SheetProvider::of(*inner)->type, SheetType::bottomSheet);
  }
  struct Case {
    const char* name;
    QSizeF window;
    bool fullPage;
    SheetType type;
  };
  for (const Case& c : {Case{"desktop", {1280, 700}, false, SheetType::sideSheet}, Case{"desktopFullPage", {1280, 700}, true, SheetType::page},
                        Case{"mobile", {400, 800}, false, SheetType::page}}) {
    SCOPED_TRACE(c.name);
    Screen s(c.window);
    tk::BuildContext* inner = nullptr;
    // Counts how often the content is built while the route opens; the animation must not build it
    // again for each frame.
    int builds = 0;
    std::optional<int> got;
    showExtend<int>(*s.caller, [&](tk::BuildContext& b) -> tk::WidgetRef {
      ++builds;
      return content(&inner)(b);
    }, ExtendProps{c.fullPage}).then([&got](const std::optional<int>& v) { got = v; });
    s.tester.pumpAndSettle();
    EXPECT_EQ(SheetProvider::of(*inner)->type, c.type);
    // A side sheet has to be on top exactly when the case expects that type; for a page the cast
    // gives null.
    EXPECT_EQ(dynamic_cast<ModalSideSheetRoute*>(s.nav->currentRoute()) != nullptr, c.type == SheetType::sideSheet);
    EXPECT_EQ(builds, 1);
    // Popped from inside the content, as its own buttons would do, and the value must arrive
    // whichever kind of route was opened.
    tk::Navigator::of(*inner).pop(tk::RouteResult(9));
    s.tester.pumpAndSettle();
    EXPECT_EQ(got, 9);
  }
}

// The sheet is one to its caller although the route under it is exchanged. The caller's future
// must stay open through the exchange and complete only when the content pops at the end.
TEST(SheetEntryPoints, ALayoutFollowingSheetSwitchesKindWhenTheWindowNarrows) {
  Screen s(QSizeF(1280, 700));
  std::vector<bool> controllers;  // whether each build got the sheet's scroll controller
  tk::BuildContext* inner = nullptr;
  std::optional<tk::RouteResult> got;
  // The builder serves both kinds: it gets a scroll controller in a snap sheet and null in a side
  // sheet, so content has to cope with either.
  showSnapSheet(*s.caller, [&](tk::BuildContext&, std::shared_ptr<tk::ScrollController> controller) -> tk::WidgetRef {
    controllers.push_back(controller != nullptr);
    return tk::make<Probe>(&inner);
  }).then([&got](const tk::RouteResult& r) { got = r; });
  s.tester.pumpAndSettle();
  ASSERT_NE(dynamic_cast<ModalSideSheetRoute*>(s.nav->currentRoute()), nullptr);
  EXPECT_EQ(SheetProvider::of(*inner)->type, SheetType::sideSheet);

  s.resize(QSizeF(500, 700));
  s.tester.pumpAndSettle();
  ASSERT_NE(dynamic_cast<SnapSheetRoute*>(s.nav->currentRoute()), nullptr);
  // The page and one sheet: the new route took the place of the old one and was not put on top of
  // it.
  EXPECT_EQ(s.nav->routes().size(), 2u);
  // Removing the side sheet's route during the exchange must not look like a close to the caller.
  EXPECT_FALSE(got);
  ASSERT_FALSE(controllers.empty());
  // The first build was in the side sheet and the last in the snap sheet, so the controller goes
  // from absent to present.
  EXPECT_FALSE(controllers.front());
  EXPECT_TRUE(controllers.back());

  // Back to a wide window while another route lies above: it stays a snap sheet.
  auto above = std::make_shared<tk::PageRoute>([](tk::BuildContext&) { return tk::make<tk::SizedBox>(std::nullopt, std::nullopt); });
  // With this route on top the sheet is not the current one while the window widens.
  s.nav->push(above);
  s.tester.pumpAndSettle();
  s.resize(QSizeF(1280, 700));
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pumpAndSettle();
  EXPECT_FALSE(got);

  // `inner` is rewritten on every build, so it refers to the content in the route that shows it
  // now.
  tk::Navigator::of(*inner).pop(tk::RouteResult(4));
  s.tester.pumpAndSettle();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::any_cast<int>(*got), 4);
}

// A caller that waits for the sheet must not wait forever when the whole tree is replaced.
TEST(SheetEntryPoints, ALayoutFollowingSheetWhoseCallerWentCompletesWithNone) {
  Screen s(QSizeF(1280, 700));
  std::optional<tk::RouteResult> got;
  showSnapSheet(*s.caller, [](tk::BuildContext&, auto) -> tk::WidgetRef {
    return tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  }).then([&got](const tk::RouteResult& r) { got = r; });
  s.tester.pumpAndSettle();
  // The whole navigator goes, with the caller and the sheet's home.
  s.tester.pumpWidget(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
  s.tester.pumpAndSettle();
  ASSERT_TRUE(got);
  // The outer optional shows that the future completed, and the empty result inside shows that no
  // value came with it.
  EXPECT_FALSE(got->has_value());
}

TEST(SideSheetPicture, APanelOverTheScrim) {
  Screen s(QSizeF(900, 360));
  // Opens a side sheet directly, so the picture does not depend on which kind the layout would
  // choose for this window.
  _showSideSheet(*s.caller, [](tk::BuildContext& c) -> tk::WidgetRef {
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::Text>(QStringLiteral("Profile details")), tk::make<tk::SizedBox>(std::nullopt, 24.0),
        tk::ColoredBox(BuildContextExtension::colorScheme(c).primary, tk::make<tk::SizedBox>(160.0, 32.0))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return tk::make<tk::Padding>(tk::EdgeInsets::all(24), column);
  });
  // Lets the slide and the tint finish, so the picture is the same on every run.
  s.tester.pumpAndSettle();
  expectMatchesReference(s.tester.render(), "side_sheet");
}

}  // namespace
}  // namespace tavik
