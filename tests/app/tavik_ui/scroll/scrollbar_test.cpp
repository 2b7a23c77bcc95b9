/*
 * Exercises the kit's scrollbar and the scroll behaviours that decide which views get one. Most
 * tests set up a BarFixture, mount it with pump() and, before dragging or hovering, call reveal()
 * so that the bar is visible. Pointers then work in view coordinates, and the outcome is read from
 * the controller's offset, from the bar's painter and from the scrub reports the fixture collects.
 * Time moves only when the tester is pumped, which lets animations be checked partway. The sheet
 * test swaps in a controller that can hide the bar and learns from its position whether a scrub is
 * running.
 */
#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/scroll/scrollbar.h"

#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/foundation/haptics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// 100 rows of 50 in a 400 × 600 view: 5,000 of content, a thumb of 600 × 600 / 5,000 = 72.
struct BarFixture {
  tk::ViewTester tester{QSizeF(400, 600)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::TargetPlatform platform = tk::TargetPlatform::windows;
  std::function<tk::WidgetRef(tk::WidgetRef)> around;  // between the theme and the bar
  // What onScrub reported, in order: a speed factor when a drag starts or its rate changes, and
  // nullopt when it ends.
  std::vector<std::optional<double>> scrubs;
  // When false the list is mounted bare, and a bar can come only from a scroll behaviour supplied
  // through around.
  bool explicitBar = true;

  tk::WidgetRef list() {
    return tk::make<tk::ListView>([](tk::BuildContext&, int i) { return tk::make<tk::SizedBox>(std::nullopt, 50.0, nullptr, tk::valueKey(i)); },
                                  100, 50.0, 64, controller);
  }
  // Reads the fields once while building, so tests change them first. The nesting is theme, then
  // around, then the bar, then the list, which lets around supply what the bar looks up from its
  // ancestors.
  void pump() {
    tk::WidgetRef content = list();
    if (explicitBar) {
      auto bar = tk::make<Scrollbar>(controller, content);
      bar->ownBar = true;
      bar->onScrub = [this](std::optional<double> r) { scrubs.push_back(r); };
      content = bar;
    }
    if (around) content = around(content);
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({.platform = platform}), content));
    tester.pump();
  }
  _AppScrollbarState& bar() { return *tester.findState<_AppScrollbarState>(); }
  QPointF global(QPointF local) {
    auto* box = dynamic_cast<tk::RenderBox*>(bar().context().findRenderObject());
    return box->localToGlobal(local);
  }
  QPointF thumbCentre() { return global(bar().painter().thumbRect().center()); }
  // Scrolls by a wheel notch and back so that the bar shows.
  void reveal() {
    // The two jumps cancel out, so the offset is unchanged and drag tests can still count from it.
    controller->jumpTo(controller->offset() + 1);
    tester.pump();
    controller->jumpTo(controller->offset() - 1);
    tester.pump();
    tester.pump(250ms);  // the fade-in
  }
  int barCount() {
    // Counts the widget that both an explicit Scrollbar and a behaviour's bar end up building, so
    // the origin of a bar makes no difference.
    return int(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(_AppScrollbar); }).size());
  }
};

TEST(ScrollBehaviorTest, WhichScrollViewsGetABar) {
  struct Case {
    const char* name;
    tk::TargetPlatform platform;
    int behavior;  // 0 base, 1 show, 2 hidden
    tk::AxisDirection axis;
    int bars;
  } cases[] = {
      {"windows vertical", tk::TargetPlatform::windows, 0, tk::AxisDirection::down, 1},
      {"windows reversed", tk::TargetPlatform::windows, 0, tk::AxisDirection::up, 1},
      {"windows horizontal", tk::TargetPlatform::windows, 0, tk::AxisDirection::right, 0},
      {"android vertical", tk::TargetPlatform::android, 0, tk::AxisDirection::down, 0},
      {"android, bars shown", tk::TargetPlatform::android, 1, tk::AxisDirection::down, 1},
      {"show, horizontal", tk::TargetPlatform::macOS, 1, tk::AxisDirection::left, 0},
      {"windows, bars hidden", tk::TargetPlatform::windows, 2, tk::AxisDirection::down, 0},
  };
  // In these cases the base behaviour adds a bar to vertical views on the desktop only, the
  // showing one on a touch platform too, and horizontal views get none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    f.platform = c.platform;
    f.explicitBar = false;
    tk::ScrollBehaviorRef behavior = c.behavior == 0   ? tk::ScrollBehaviorRef(std::make_shared<BaseScrollBehavior>())
                                     : c.behavior == 1 ? tk::ScrollBehaviorRef(std::make_shared<ShowBarScrollBehavior>())
                                                       : tk::ScrollBehaviorRef(std::make_shared<HiddenBarScrollBehavior>());
    // Only the fixture's tester is used here: the list needs its own axis and no controller, which
    // pump() doesn't offer.
    f.tester.pumpWidget(tk::make<Theme>(
        ThemeData::create({.platform = c.platform}),
        tk::make<tk::ScrollConfiguration>(
            behavior, tk::make<tk::ListView>([](tk::BuildContext&, int) { return tk::make<tk::SizedBox>(50.0, 50.0); }, 100, 50.0,
                                             64, nullptr, nullptr, c.axis))));
    EXPECT_EQ(f.barCount(), c.bars);
  }
}

TEST(ScrollBehaviorTest, AnExplicitBarIsTheOnlyOneForItsControllerButNotForANestedView) {
  BarFixture f;
  // The behaviour would add a bar on this desktop platform, so a count of one shows that it stands
  // back for a controller that already has an explicit bar.
  f.around = [](tk::WidgetRef c) { return tk::make<tk::ScrollConfiguration>(std::make_shared<BaseScrollBehavior>(), c); };
  f.pump();
  EXPECT_EQ(f.barCount(), 1);

  // A nested vertical list with a controller of its own still gets the behaviour's bar.
  auto inner = std::make_shared<tk::ScrollController>();
  // No fixed row extent is passed because the first row is 200 high and the others 50.
  auto outer = tk::make<tk::ListView>(
      [inner](tk::BuildContext&, int i) -> tk::WidgetRef {
        if (i != 0) return tk::make<tk::SizedBox>(std::nullopt, 50.0);
        return tk::make<tk::SizedBox>(std::nullopt, 200.0,
                                      tk::make<tk::ListView>([](tk::BuildContext&, int) { return tk::make<tk::SizedBox>(std::nullopt, 50.0); },
                                                             20, 50.0, 64, inner));
      },
      100, std::nullopt, 64, f.controller);
  auto bar = tk::make<Scrollbar>(f.controller, outer);
  bar->ownBar = true;
  f.tester.pumpWidget(tk::make<Theme>(ThemeData::create({}),
                                      tk::make<tk::ScrollConfiguration>(std::make_shared<BaseScrollBehavior>(), bar)));
  // One is the explicit bar of the outer list, the other the behaviour's bar for the inner list,
  // whose 1,000 pixels of content exceed its height of 200.
  EXPECT_EQ(f.barCount(), 2);
}

TEST(ScrollBehaviorTest, OnlyADifferentPaddingNotifies) {
  auto of = [](tk::ScrollBehaviorRef b) { return tk::ScrollConfiguration(std::move(b), nullptr); };
  // Every comparison uses a separately created behaviour, so equal padding has to be recognised by
  // value and not by identity.
  const auto zero = of(std::make_shared<BaseScrollBehavior>());
  EXPECT_FALSE(of(std::make_shared<BaseScrollBehavior>()).updateShouldNotify(zero));
  EXPECT_TRUE(of(std::make_shared<BaseScrollBehavior>(tk::EdgeInsets{0, 8, 0, 8})).updateShouldNotify(zero));
  // Another kind of behaviour always notifies.
  EXPECT_TRUE(of(std::make_shared<HiddenBarScrollBehavior>()).updateShouldNotify(zero));
}

TEST(ScrollBehaviorTest, AMouseDragScrollsTheList) {
  BarFixture f;
  f.explicitBar = false;
  f.around = [](tk::WidgetRef c) { return tk::make<tk::ScrollConfiguration>(std::make_shared<HiddenBarScrollBehavior>(), c); };
  f.pump();
  tk::PointerTester mouse(f.tester);
  mouse.down(QPointF(200, 400));
  for (int i = 1; i <= 10; ++i) {
    mouse.moveTo(QPointF(200, 400 - 20 * i));
    f.tester.pump(16ms);
  }
  f.tester.pump(300ms);  // the pointer rests: no fling
  mouse.up();
  f.tester.pumpAndSettle();
  // The pointer travelled 200 pixels. The looser bound leaves room for what is used up before the
  // movement counts as a drag.
  EXPECT_GT(f.controller->offset(), 150);
}

TEST(ScrollBehaviorTest, InitialPixelsFromTop) {
  // In an upward axis the visual top is the far end, whose offset isn't known yet. The largest
  // double stands for it and the given 12 is ignored; such a value has to be clamped to the real
  // extent.
  EXPECT_EQ(initialPixelsFromTop(tk::AxisDirection::up, 12), std::numeric_limits<double>::max());
  for (auto d : {tk::AxisDirection::down, tk::AxisDirection::left, tk::AxisDirection::right})
    EXPECT_EQ(initialPixelsFromTop(d, 12), 12);
  EXPECT_TRUE(isTouchPlatform(tk::TargetPlatform::fuchsia));
  EXPECT_FALSE(isTouchPlatform(tk::TargetPlatform::linuxOS));
}

TEST(ScrollbarTest, ThumbGeometryFollowsTheOffset) {
  BarFixture f;
  f.pump();
  const QRectF thumb = f.bar().painter().thumbRect();
  EXPECT_DOUBLE_EQ(thumb.height(), 72);
  EXPECT_DOUBLE_EQ(thumb.top(), 0);
  // Cross-axis margin 2 from the right edge, 6 wide at rest.
  EXPECT_DOUBLE_EQ(thumb.right(), 398);
  EXPECT_DOUBLE_EQ(thumb.width(), 6);
  // 4,400 is the maximum offset, 5,000 of content less the view's 600, so the thumb must touch the
  // bottom of the track.
  f.controller->jumpTo(4400);
  f.tester.pump();
  EXPECT_DOUBLE_EQ(f.bar().painter().thumbRect().bottom(), 600);
}

TEST(ScrollbarTest, DraggingTheThumbScrollsByTheTrackRatio) {
  BarFixture f;
  f.pump();
  f.reveal();
  tk::PointerTester mouse(f.tester);
  // Taken once before the press: the thumb moves along with the drag, and the later positions are
  // all measured from this fixed point.
  const QPointF start = f.thumbCentre();
  mouse.down(start);
  f.tester.pump(16ms);
  for (int i = 1; i <= 5; ++i) {
    mouse.moveTo(start + QPointF(0, 20 * i));
    f.tester.pump(16ms);
  }
  // 100 pixels of thumb over a free track of 600 − 72 move 4,400 of content by 100 × 4,400 / 528.
  EXPECT_NEAR(f.controller->offset(), 100 * 4400.0 / 528, 1e-6);
  EXPECT_TRUE(f.bar().isDragging());
  // The list's own drag lost the pointer: the content did not also move with it.
  f.tester.pump(300ms);
  mouse.up();
  f.tester.pumpAndSettle();
  EXPECT_NEAR(f.controller->offset(), 100 * 4400.0 / 528, 1e-6);
  EXPECT_FALSE(f.bar().isDragging());
  // Five moves at an unchanged rate add no entries: there is one report for the start and one for
  // the end.
  EXPECT_EQ(f.scrubs, (std::vector<std::optional<double>>{1.0, std::nullopt}));
}

TEST(ScrollbarTest, TrackPressesPageTowardThePress) {
  BarFixture f;
  f.pump();
  f.reveal();
  tk::PointerTester mouse(f.tester);
  // The thumb covers 0 to 72, so 500 is on the track below it and pages forward. After that page
  // the thumb starts at 480 × 528 / 4,400 = 57.6, which puts the second press, at 10, above it.
  mouse.tap(f.global(QPointF(395, 500)));
  f.tester.pump(50ms);
  // Partway through, the offset lies strictly between start and target, so the page is animated
  // and not a jump.
  EXPECT_GT(f.controller->offset(), 0);
  EXPECT_LT(f.controller->offset(), 480);
  f.tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(f.controller->offset(), 480);  // 80 % of the view
  mouse.tap(f.global(QPointF(395, 10)));
  f.tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(f.controller->offset(), 0);
  // Paging is no scrub, so listeners such as a hint pill hear nothing of it.
  EXPECT_TRUE(f.scrubs.empty());
}

TEST(ScrollbarTest, HoverEmphasizesWithin120ms) {
  BarFixture f;
  f.pump();
  f.reveal();
  auto& bar = f.bar();
  const double restAlpha = bar.painter().color().alphaF();
  EXPECT_NEAR(restAlpha, 0.25, 0.01);
  EXPECT_DOUBLE_EQ(bar.painter().thickness(), 6);
  // At 300 the pointer is on the empty track, well below the thumb; hovering any part of the bar
  // emphasizes it.
  f.tester.hover(f.global(QPointF(395, 300)));
  f.tester.pump();
  EXPECT_TRUE(bar.hovering());
  f.tester.pump(60ms);
  const double half = bar.painter().thickness();
  EXPECT_GT(half, 6 + 4 * 0.5);  // ease-out: past halfway at half time
  EXPECT_LT(half, 10);
  f.tester.pump(60ms);
  EXPECT_DOUBLE_EQ(bar.painter().thickness(), 10);
  EXPECT_NEAR(bar.painter().color().alphaF(), 0.5, 0.01);
  // Hovered, the bar does not fade.
  f.tester.pump(3s);
  EXPECT_DOUBLE_EQ(bar.painter().opacity(), 1);
  f.tester.hover(QPointF(100, 300));
  f.tester.pump();
  f.tester.pump(120ms);
  EXPECT_DOUBLE_EQ(bar.painter().thickness(), 6);
  // Off the bar it fades after 1,200 ms over 250 ms.
  f.tester.pump(1200ms);
  f.tester.pump(250ms);
  EXPECT_DOUBLE_EQ(bar.painter().opacity(), 0);
}

TEST(ScrollbarTest, ADraggedThumbStaysEmphasizedWhereverThePointerGoes) {
  for (bool releaseOverBar : {false, true}) {
    SCOPED_TRACE(releaseOverBar ? "released over the bar" : "released away");
    BarFixture f;
    f.pump();
    f.reveal();
    tk::PointerTester mouse(f.tester);
    const QPointF start = f.thumbCentre();
    f.tester.hover(start);
    mouse.down(start);
    f.tester.pump(16ms);
    EXPECT_TRUE(f.bar().isDragging());
    mouse.moveTo(start + QPointF(-250, 40));
    f.tester.pump(16ms);
    EXPECT_TRUE(f.bar().isDragging());
    // The hover position is moved separately from the pressed pointer, so both have to be taken to
    // the same place for the bar to see a consistent mouse.
    f.tester.hover(start + QPointF(-250, 40));
    f.tester.pump(200ms);
    EXPECT_DOUBLE_EQ(f.bar().painter().thickness(), 10);
    // The centre is read again here because the drag has already moved the thumb down from where
    // it was grabbed.
    const QPointF end = releaseOverBar ? f.thumbCentre() : start + QPointF(-250, 40);
    mouse.moveTo(end);
    f.tester.pump(16ms);
    f.tester.hover(end);
    mouse.up();
    f.tester.pump();
    f.tester.pump(200ms);
    // 200 ms outlasts the 120 ms change of thickness, so the bar has settled: wide if the pointer
    // is still over it, narrow if not.
    EXPECT_DOUBLE_EQ(f.bar().painter().thickness(), releaseOverBar ? 10 : 6);
  }
}

TEST(ScrollbarTest, ScrubRateBySidewaysDistance) {
  struct Case {
    tk::TargetPlatform platform;
    double sideways, rate;
  } cases[] = {
      {tk::TargetPlatform::windows, 200, 1},   {tk::TargetPlatform::android, 0, 1},     {tk::TargetPlatform::android, 47.9, 1},
      {tk::TargetPlatform::android, 48, 0.5},  {tk::TargetPlatform::iOS, 100, 0.25},    {tk::TargetPlatform::android, 150, 0.125},
      {tk::TargetPlatform::android, 500, 0.125},
  };
  // Distance matters on touch platforms only: below 48 the rate is full, and 48, 100 and 150 give
  // a half, a quarter and an eighth. The rates are powers of two, so exact comparison is sound.
  for (const Case& c : cases) EXPECT_EQ(Scrollbar::scrubRateFor(c.platform, c.sideways), c.rate) << c.sideways;
}

TEST(ScrollbarTest, ATouchScrubIsFineHapticAndEndsWithoutFling) {
  for (auto platform : {tk::TargetPlatform::windows, tk::TargetPlatform::android}) {
    const bool touch = platform == tk::TargetPlatform::android;
    SCOPED_TRACE(touch ? "android" : "windows");
    BarFixture f;
    f.platform = platform;
    f.pump();
    f.reveal();
    int haptics = 0;
    // The handler is shared beyond this fixture and refers to the local counter, so the previous
    // one is put back before the counter goes out of scope.
    auto previous = tk::HapticFeedback::setHandler([&](tk::HapticKind k) { haptics += k == tk::HapticKind::selectionClick; });
    tk::PointerTester mouse(f.tester);
    const QPointF start = f.thumbCentre();
    mouse.down(start);
    // 200 pixels sideways is in the slowest range on a touch platform, while on the desktop it
    // changes nothing.
    mouse.moveTo(start + QPointF(-200, 0));
    f.tester.pump(16ms);
    // Fast moves down: a fling at full speed, none after a fine scrub.
    for (int i = 1; i <= 4; ++i) {
      mouse.moveTo(start + QPointF(-200, 20 * i));
      f.tester.pump(16ms);
    }
    const double rate = touch ? 0.125 : 1.0;
    // The thumb has been pulled 80 pixels. At an eighth that counts as 10 and gives about 83.3 of
    // content; at full speed it gives about 666.7.
    EXPECT_NEAR(f.controller->offset(), 80 * rate * 4400.0 / 528, 1e-6);
    mouse.up();
    const double atRelease = f.controller->offset();
    f.tester.pumpAndSettle();
    if (touch) EXPECT_DOUBLE_EQ(f.controller->offset(), atRelease);
    else EXPECT_GT(f.controller->offset(), atRelease);
    // The single click belongs to the change from full speed to an eighth; grabbing the thumb
    // gives none.
    EXPECT_EQ(haptics, touch ? 1 : 0);
    if (touch) EXPECT_EQ(f.scrubs, (std::vector<std::optional<double>>{1.0, 0.125, std::nullopt}));
    else EXPECT_EQ(f.scrubs, (std::vector<std::optional<double>>{1.0, std::nullopt}));
    tk::HapticFeedback::setHandler(previous);
  }
}

TEST(ScrollbarTest, MovingBackTowardTheBarContinuesFromTheAdjustedPlace) {
  BarFixture f;
  f.platform = tk::TargetPlatform::android;
  f.pump();
  f.reveal();
  tk::PointerTester touch(f.tester);
  const QPointF start = f.thumbCentre();
  touch.down(start);
  touch.moveTo(start + QPointF(-100, 0));  // quarter speed
  touch.moveTo(start + QPointF(-100, 40));
  f.tester.pump(16ms);
  const double quarter = f.controller->offset();
  // 40 pixels down at a quarter count as 10 on the track, about 83.3 of content.
  EXPECT_NEAR(quarter, 10 * 4400.0 / 528, 1e-6);
  // The height stays the same, so only the rate changes. Working the offset out afresh from the
  // full distance since the press would jump to 40 pixels' worth, about 333.3.
  touch.moveTo(start + QPointF(-10, 40));  // back within 48: full speed, no jump under the finger
  f.tester.pump(16ms);
  EXPECT_NEAR(f.controller->offset(), quarter, 1e-6);
  touch.moveTo(start + QPointF(-10, 80));
  f.tester.pump(16ms);
  // Only the 40 pixels moved since the return count at full speed, on top of the place reached
  // slowly: about 83.3 + 333.3 = 416.7.
  EXPECT_NEAR(f.controller->offset(), quarter + 40 * 4400.0 / 528, 1e-6);
  EXPECT_EQ(f.scrubs, (std::vector<std::optional<double>>{1.0, 0.25, 1.0}));
  f.tester.pump(300ms);
  touch.up();
  f.tester.pumpAndSettle();
}

TEST(ScrollbarTest, TheTrackStepsBelowAFloatingBar) {
  struct Case {
    std::optional<double> floating;
    double systemTop, trackTop;
  } cases[] = {{100, 30, 100}, {std::nullopt, 30, 30}, {20, 30, 30}, {100, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floating.value_or(-1));
    BarFixture f;
    tk::MediaQueryData data = f.tester.mediaData();
    data.padding.top = c.systemTop;
    f.tester.setMediaData(data);
    if (c.floating) f.around = [c](tk::WidgetRef w) { return tk::make<FloatingBarScope>(*c.floating, w); };
    f.pump();
    EXPECT_DOUBLE_EQ(f.bar().painter().trackRect().top(), c.trackTop);
    EXPECT_DOUBLE_EQ(f.bar().painter().thumbRect().top(), c.trackTop);
    // The scroll view keeps the ambient padding.
    tk::Element* row = f.tester.findByKey(tk::valueKey(0));
    ASSERT_TRUE(row);
    // Only the bar's track is moved; a row in the list must still read the system inset, not the
    // floating bar's height.
    EXPECT_EQ(tk::MediaQuery::paddingOf(*row).top, c.systemTop);
  }
}

// A sheet's content: its position stops the sheet's drags while scrubbing.
class SheetController final : public tk::ScrollController, public SheetContentController {
 public:
  // Starts closed, so the bar is hidden until a test opens the sheet.
  tk::ValueNotifier<bool> open{false};
  tk::ValueListenable<bool>& sheetOpen() override { return open; }
  std::unique_ptr<tk::ScrollPosition> createScrollPosition(tk::ScrollPhysicsRef physics, tk::ScrollContext& context,
                                                           const tk::ScrollPosition* old) override {
    // Every position made here is a Position, which is what the cast in scrubbing() relies on.
    return std::make_unique<Position>(physics, context, old);
  }
  struct Position final : tk::ScrollPosition, ScrubbableScrollPosition {
    Position(tk::ScrollPhysicsRef p, tk::ScrollContext& c, const tk::ScrollPosition* old) : tk::ScrollPosition(p, c, 0, old) {}
  };
  // Needs an attached position, so it may be called only after the list has been mounted.
  bool scrubbing() const { return dynamic_cast<Position*>(positions().front())->scrubbing; }
};

TEST(ScrollbarTest, ASheetNotFullyOpenHidesTheBarExceptWhileDragged) {
  BarFixture f;
  auto sheet = std::make_shared<SheetController>();
  // Has to precede pump(), which hands the controller to both the list and the bar.
  f.controller = sheet;
  f.pump();
  f.reveal();
  // reveal() has scrolled and waited out the fade-in, yet the closed sheet still keeps the bar
  // fully transparent.
  EXPECT_DOUBLE_EQ(f.bar().presence(), 0);
  EXPECT_EQ(f.bar().painter().color().alpha(), 0);
  sheet->open.setValue(true);
  f.tester.pump();
  // Presence takes 250 ms to change, so this is the halfway point.
  f.tester.pump(125ms);
  EXPECT_NEAR(f.bar().presence(), 0.5, 0.01);
  f.tester.pump(125ms);
  EXPECT_DOUBLE_EQ(f.bar().presence(), 1);

  tk::PointerTester mouse(f.tester);
  mouse.down(f.thumbCentre());
  f.tester.pump(16ms);
  EXPECT_TRUE(sheet->scrubbing());
  sheet->open.setValue(false);
  // Twice the time the bar needs to disappear: it stays because the drag is still going on.
  f.tester.pump(500ms);
  EXPECT_DOUBLE_EQ(f.bar().presence(), 1);
  mouse.up();
  // Checked before the next pump, so the flag must be cleared by the release itself and not by a
  // later frame.
  EXPECT_FALSE(sheet->scrubbing());
  f.tester.pump();
  // With the drag over, the closed sheet takes effect again and the bar leaves in the usual 250
  // ms.
  f.tester.pump(250ms);
  EXPECT_DOUBLE_EQ(f.bar().presence(), 0);
}

}  // namespace
}  // namespace tavik
