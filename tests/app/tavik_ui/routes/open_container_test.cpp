// The open container: the element moving into its route and back, the frame's geometry along
// the opening, closing and cut motion, the cross-fade, hits, the drag back with its axis lock and
// thresholds, the drag dismissal's chase, and a picture strip (OV_UPDATE_REFERENCE=1 regenerates
// it; see reference_image.h).
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

using S = AnimationStatus;

// Counts the states made for the closed element, so a moved element is told from a rebuilt one.
int gStatesMade = 0;
class Counted final : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class CountedState final : public State<Counted> {
 public:
  // Runs once for each state object, while build may run many times for the same one. The counter
  // is global, so a test that reads it sets it to 0 before making its Stage.
  void initState() override { ++gStatesMade; }
  WidgetRef build(BuildContext&) override { return ColoredBox(QColor(60, 160, 90)); }
};
std::unique_ptr<StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

// A 400 by 800 navigator whose page holds one container at (20, top) of 100 by 50.
struct Stage {
  // The callbacks below capture `this`, so a Stage must stay where it was built. The defaults give
  // the light theme, a square element and a source page that does not recede.
  explicit Stage(OpenContainerTransition transition = OpenContainerTransition::push, double radius = 0,
                 Brightness brightness = Brightness::light, bool cardSource = false, QSizeF size = {400, 800},
                 QRectF element = {20, 300, 100, 50})
      : tester(size) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = 0;
    tester.setMediaData(m);
    // Set before the first pump, so the element is first laid out at the place asked for.
    top->setValue(element.top());
    auto container = make<OpenContainer<int>>(
        [this](BuildContext&, const OpenContainerAction& open) -> WidgetRef {
          auto tap = make<GestureDetector>(make<Counted>());
          tap->behavior = HitTestBehavior::opaque;
          // The future of open() is counted apart from `closedWith`, since the two report the end
          // of a visit by different ways: this one to the opener, the other through the
          // container's callback.
          tap->onTap = [this, open] { open().then([this](const Unit&) { ++openActionsDone; }); };
          return tap;
        },
        [this](BuildContext&, const OpenContainer<int>::Close& close) -> WidgetRef {
          // Kept on each build of the page, so `close` can be called only after the container has
          // been opened once.
          this->close = close;
          auto page = make<Listener>(ColoredBox(QColor(220, 120, 60)));
          page->behavior = HitTestBehavior::opaque;
          // Positions are in the page's own coordinates, which lets a test check how the scaled
          // page maps a press.
          page->onPointerDown = [this](const PointerEvent& e) { pageHits.push_back(e.localPosition); };
          return page;
        });
    container->transition = transition;
    // With a radius of 0 the container keeps its own default shape.
    if (radius > 0) container->closedShape = std::make_shared<RoundedSuperellipseBorder>(BorderRadius::circular(radius));
    container->setOnClosed([this](std::optional<int> v) { closedWith.push_back(v); });
    // The listenable builder sits inside the page, so changing `top` moves the element without the
    // route's builder running again. The one container widget is reused throughout.
    auto source = [this, container, element](BuildContext&) -> WidgetRef {
      return ColoredBox(QColor(Qt::white),
                        make<ValueListenableBuilder<double>>(
                            top, [container, element](BuildContext&, const double& t, const WidgetRef&) -> WidgetRef {
                              auto place = make<Align>(Alignment::topLeft(),
                                                       make<Padding>(EdgeInsets{element.left(), t, 0, 0},
                                                                     make<SizedBox>(element.width(), element.height(), container)));
                              return place;
                            }));
    };
    // A card page as the source can recede under the opened route; a plain page stays where it is.
    RouteRef home = cardSource ? RouteRef(std::make_shared<CardPageRoute>(source))
                               : RouteRef(std::make_shared<PageRoute>(source));
    tester.pumpWidget(make<Theme>(ThemeData::create({.brightness = brightness}),
                                  make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home})));
    nav = tester.findState<NavigatorState>();
    // Both state pointers are borrowed from the tree and hold while the home page stays mounted,
    // which it does in these tests.
    hideable = tester.findState<_HideableState>();
  }
  // Opens the container by a tap and draws the route's own first frame, in which it rests, then
  // the first frame of its motion.
  void open() {
    // 70 across and 25 down is the middle of the default element (20 + 50, half of 50). It also
    // hits the small one of the picture strip, which spans 16 to 80 by 120 to 152 and is tapped at
    // (70, 145).
    mouse.tap(QPointF(70, top->value() + 25));
    tester.pump();
    // Null when the container opened another kind of route, as with the `container` transition, so
    // tests assert it or leave it alone.
    opened = dynamic_cast<_OpenContainerRoute*>(nav->currentRoute());
    tester.pump();
  }
  // The last route opened (alive until it has closed).
  _OpenContainerRoute* route() const { return opened; }
  // Looks the box up anew each time and dereferences it unchecked, so call this only while a
  // container route is on screen.
  _RenderContainerTransition& box() const {
    Element* e = tester.find([](Element& x) { return typeid(x.widget()) == typeid(_ContainerTransition); });
    return *static_cast<_RenderContainerTransition*>(e->renderObject());
  }
  // Holds the route's motion at x (forward: opening; reverse: closing).
  void hold(double x) {
    // Pumps without any time, so the frame is drawn at exactly x.
    route()->controller()->setValue(x);
    tester.pump();
  }
  ViewTester tester;
  PointerTester mouse{tester};
  NavigatorState* nav = nullptr;
  _HideableState* hideable = nullptr;
  // A borrowed pointer: read it after a close only while the route is still on its way out.
  _OpenContainerRoute* opened = nullptr;
  std::shared_ptr<ValueNotifier<double>> top = std::make_shared<ValueNotifier<double>>(300);
  OpenContainer<int>::Close close;
  std::vector<QPointF> pageHits;
  std::vector<std::optional<int>> closedWith;
  int openActionsDone = 0;
};

// A negative radius skips the corner check. Otherwise only the top left corner's x is compared, so
// unequal corners would go unseen.
void expectFrame(const _ZoomFrame& f, QRectF rect, double blur, double drop, double radius = -1) {
  EXPECT_NEAR(f.rect.left(), rect.left(), 1e-9);
  EXPECT_NEAR(f.rect.top(), rect.top(), 1e-9);
  EXPECT_NEAR(f.rect.width(), rect.width(), 1e-9);
  EXPECT_NEAR(f.rect.height(), rect.height(), 1e-9);
  EXPECT_NEAR(f.shadowBlur, blur, 1e-9);
  EXPECT_NEAR(f.shadowDrop, drop, 1e-9);
  if (radius >= 0) {
    EXPECT_NEAR(f.radius.topLeft.x, radius, 1e-9);
  }
}

}  // namespace

TEST(OpenContainerRouteTest, SpringsAndSettlingTimes) {
  EXPECT_NEAR(_OpenContainerRoute::openSpeed(), 5.464, 0.001);
  EXPECT_EQ(_settlingTimeOf(_OpenContainerRoute::openSpring(), _OpenContainerRoute::openSpeed()), 513ms);
  EXPECT_EQ(_settlingTimeOf(_OpenContainerRoute::closeSpring(), 0), 405ms);
  Stage s;
  s.open();
  ASSERT_TRUE(s.route());
  EXPECT_EQ(s.route()->transitionDuration, 513ms);
  EXPECT_EQ(s.route()->reverseTransitionDuration, 405ms);
  // The opening settle starts at the open speed and ends exactly on arrival.
  s.tester.pump(16ms);
  EXPECT_EQ(s.route()->animation()->status(), S::forward);
  // At about 5.464 a second, 16 ms cover roughly 0.087, well inside the bounds; a jump to the end
  // or a motion that has not started would fail.
  EXPECT_GT(s.route()->animation()->value(), 0);
  EXPECT_LT(s.route()->animation()->value(), 0.2);
  int frames = 0;
  // The cap ends the loop after 1.6 s, so a motion that does not finish fails the next check
  // instead of hanging.
  while (s.route()->animation()->status() == S::forward && frames < 100) {
    s.tester.pump(16ms);
    ++frames;
  }
  EXPECT_EQ(s.route()->animation()->status(), S::completed);
  // One 16 ms frame was drawn before the loop, so 32 more pass the 513 ms: 32 * 16 = 512.
  EXPECT_LE(frames * 16, 520);
}

TEST(OpenContainerRouteTest, TheElementMovesIntoTheRouteAndBackWithItsState) {
  // Reset before the Stage, whose first pump builds the element once.
  gStatesMade = 0;
  Stage s;
  EXPECT_EQ(gStatesMade, 1);
  s.open();
  ASSERT_TRUE(s.route());
  // These hold right after opening: the route has the element, knows where it was, and the source
  // page keeps a gap of the same size in its place.
  EXPECT_TRUE(s.route()->hasClosed()->value());
  ASSERT_TRUE(s.route()->closedRect()->value());
  EXPECT_EQ(*s.route()->closedRect()->value(), QRectF(20, 300, 100, 50));
  EXPECT_FALSE(s.route()->sourceRecedes());
  ASSERT_TRUE(s.hideable->placeholderSize());
  EXPECT_EQ(*s.hideable->placeholderSize(), QSizeF(100, 50));
  // Snapshots are allowed only while the page moves; once it has settled it must paint live.
  EXPECT_TRUE(s.route()->openSnapshot()->allowSnapshotting());
  s.tester.pumpAndSettle();
  EXPECT_FALSE(s.route()->openSnapshot()->allowSnapshotting());
  EXPECT_EQ(s.box().retainedLayers(), 0);  // settled: the page is painted directly
  // The page closes with a result through its close action.
  s.close(7);
  s.tester.pump();
  EXPECT_EQ(s.route()->animation()->status(), S::reverse);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
  ASSERT_EQ(s.closedWith.size(), 1u);
  EXPECT_EQ(s.closedWith[0], 7);
  // The opener's future completes as well, once, with the visit over.
  EXPECT_EQ(s.openActionsDone, 1);
  EXPECT_FALSE(s.hideable->placeholderSize());
  EXPECT_TRUE(s.hideable->isVisible());
  // Moved there and back, never made again.
  EXPECT_EQ(gStatesMade, 1);
}

TEST(OpenContainerRouteTest, TheCardPageValueKeepsTheElementInPlace) {
  Stage s(OpenContainerTransition::container);
  s.open();
  // This is not a container route, so route() is null here and the test works through the
  // navigator and the stored close action.
  EXPECT_TRUE(dynamic_cast<CardPageRoute*>(s.nav->currentRoute()));
  s.tester.pumpAndSettle();
  // No gap was left, because the element was not taken off its page.
  EXPECT_FALSE(s.hideable->placeholderSize());
  EXPECT_TRUE(s.hideable->isVisible());
  s.close(std::nullopt);
  s.tester.pumpAndSettle();
  ASSERT_EQ(s.closedWith.size(), 1u);
  EXPECT_EQ(s.closedWith[0], std::nullopt);
}

TEST(OpenContainerRouteTest, ClosingEndsWhereTheElementNowIs) {
  Stage s;
  s.open();
  s.tester.pumpAndSettle();
  s.top->setValue(500);  // the source page moved while the page was open
  s.tester.pump();
  s.nav->pop();
  // The rectangle is measured again while closing, so it must show the new top of 500, not the 300
  // stored on opening.
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  ASSERT_TRUE(s.route()->closedRect()->value());
  EXPECT_EQ(s.route()->closedRect()->value()->top(), 500);
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.hideable->isVisible());
}

TEST(OpenContainerRouteTest, AReceedingCardSourceStoresTheRestingRectangle) {
  Stage s(OpenContainerTransition::push, 0, Brightness::light, true);
  s.open();
  ASSERT_TRUE(s.route()->sourceRecedes());
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  const double covered = s.route()->sourceCovered();
  // The source must already be receding, or the resting rectangle could not be told from the drawn
  // one.
  ASSERT_GT(covered, 0);
  const QRectF at = *s.route()->closedRect()->value();
  // Stored without the recession; closedRectIn() applies it on demand with the current share
  // covered, so it stays right as the source moves.
  EXPECT_EQ(at, QRectF(20, 300, 100, 50));
  // The opening frame starts where the element is drawn on the receding page.
  EXPECT_EQ(*s.route()->closedRectIn(QSizeF(400, 800)), recededRect(at, QSizeF(400, 800), covered));
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
  EXPECT_TRUE(s.hideable->isVisible());
}

TEST(ContainerFrameTest, OpeningAndClosingFrames) {
  Stage s(OpenContainerTransition::push, 20);
  s.open();
  const _RenderContainerTransition& b = s.box();
  expectFrame(b.openingFrame(0), QRectF(20, 300, 100, 50), 3, -3, 20);
  // Half way the centre lies between (70, 325) and (200, 400), and the width between 100 and 400,
  // so the page scale is 250 / 400 = 0.625. The rest agrees with blending in page units, where the
  // element at scale 0.25 counts as 200 high with a radius of 80: heights 200 and 800 give 500 *
  // 0.625 = 312.5, radii 80 and 0 give 40 * 0.625 = 25. The shadow follows suit: 12 and 40 give 26
  // * 0.625 = 16.25.
  expectFrame(b.openingFrame(0.5), QRectF(135 - 125, 362.5 - 156.25, 250, 312.5), 16.25, -0.625, 25);
  expectFrame(b.openingFrame(1), QRectF(0, 0, 400, 800), 40, 10, 0);
  // Closing blends the edges directly in screen units: left 20 and 0 give 10, bottom 350 and 800
  // give 575. Blur 3 and 40 give 21.5 and radius 20 and 0 give 10, so the two directions differ
  // half way though they share their ends.
  expectFrame(b.closingFrame(0.5), QRectF(QPointF(10, 150), QPointF(260, 575)), 21.5, 3.5, 10);
  expectFrame(b.closingFrame(0), QRectF(20, 300, 100, 50), 3, -3, 20);
  // The closed element drawn from the frame's corner at the frame's width.
  const QTransform t = *b.closedTransform(QRectF(10, 150, 250, 312.5));
  EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(10, 150));
  // The frame is 250 wide and the element 100.
  EXPECT_DOUBLE_EQ(t.m11(), 2.5);
}

TEST(ContainerFrameTest, WithoutAMeasurementTheFrameIsTheWholePage) {
  Stage s;
  // Keys that lie nowhere in the tree: the element cannot be measured.
  auto route = std::make_shared<_OpenContainerRoute>(
      [](BuildContext&, const OpenContainerAction&) { return ColoredBox(QColor(Qt::green)); }, makeGlobalKey(),
      BorderRadius::circular(12), makeGlobalKey(),
      [](BuildContext&, const CloseContainerAction&) { return ColoredBox(QColor(Qt::blue)); });
  // Pushed by hand with keys of its own, so the container on the page takes no part and its
  // element stays put.
  s.nav->push(route);
  s.tester.pump();
  EXPECT_FALSE(route->hasClosed()->value());
  EXPECT_FALSE(route->closedRect()->value());
  route->controller()->setValue(0.5);
  s.tester.pump();
  const _ZoomFrame f = *s.box().frame();
  EXPECT_EQ(f.rect, QRectF(0, 0, 400, 800));
  // Without a rectangle there is nothing to map the closed element to, so the result is empty and
  // must be tested before it is used.
  EXPECT_FALSE(s.box().closedTransform(f.rect));
  // The fade does not depend on the measurement and runs as usual.
  EXPECT_NEAR(route->openOpacity(), 0.5 / 0.65, 1e-9);
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
  EXPECT_TRUE(s.hideable->isVisible());
}

TEST(ContainerFrameTest, CrossFadeAndPaintOrder) {
  Stage s;
  s.open();
  struct Case {
    double x, open, closed;
  };
  // The page's opacity is x / 0.65 and the element's (1 - x) / 0.65, each capped at 1. At 0.35 the
  // element is still full and at 0.65 the page already is, so one of them is opaque except between
  // those two points.
  for (const Case& c : {Case{0.5, 0.5 / 0.65, 0.5 / 0.65}, Case{0.35, 0.35 / 0.65, 1}, Case{0.2, 0.2 / 0.65, 1},
                        Case{0.65, 1, 0.35 / 0.65}, Case{0.9, 1, 0.1 / 0.65}}) {
    SCOPED_TRACE(c.x);
    s.hold(c.x);
    EXPECT_NEAR(s.route()->openOpacity(), c.open, 1e-9);
    EXPECT_NEAR(s.route()->closedOpacity(), c.closed, 1e-9);
    // The frame is the opening one: forward status.
    expectFrame(*s.box().frame(), s.box().openingFrame(c.x).rect, s.box().openingFrame(c.x).shadowBlur,
                s.box().openingFrame(c.x).shadowDrop);
  }
  s.hold(0.5);
  EXPECT_GE(s.box().retainedLayers(), 3);  // clip, both transforms, both opacities at 0.77
}

TEST(ContainerFrameTest, AReversedOpeningContinuesFromWhereItWas) {
  Stage s;
  s.open();
  // Stops at the first frame at or past 0.4, with a cap of 40 frames. The asserts below then make
  // sure the opening was caught under way.
  for (int i = 0; i < 40 && s.route()->animation()->value() < 0.4; ++i) s.tester.pump(16ms);
  const double p = s.route()->animation()->value();
  ASSERT_GT(p, 0.3);
  ASSERT_LT(p, 1);
  const _ZoomFrame opening = *s.box().frame();
  s.nav->pop();
  // The pop takes effect at once, before another frame is drawn, so the frame read next is the
  // first of the closing.
  EXPECT_EQ(s.route()->animation()->status(), S::reverse);
  EXPECT_TRUE(s.box().hasCut());
  const _ZoomFrame first = *s.box().frame();
  // The opening and closing paths differ at the same value, so without the recorded cut the frame
  // would jump here.
  expectFrame(first, opening.rect, opening.shadowBlur, opening.shadowDrop);
  // On the way the correction fades linearly toward the plain closing frame.
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  const double x = s.route()->animation()->value();
  // The closing frame at x is shifted by the gap between the two paths at p, weighted by x / p.
  // The weight is 1 at the cut and 0 at the end, so the frame still lands exactly on the element.
  const _ZoomFrame expected =
      s.box().closingFrame(x).movedBy(s.box().closingFrame(p), s.box().openingFrame(p), x / p);
  expectFrame(*s.box().frame(), expected.rect, expected.shadowBlur, expected.shadowDrop);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
  // A pop after completion records no cut.
  s.open();
  s.tester.pumpAndSettle();
  s.nav->pop();
  EXPECT_FALSE(s.box().hasCut());
  s.tester.pumpAndSettle();
}

TEST(ContainerFrameTest, HitsReachTheOpenPageOnlyInsideTheFrame) {
  Stage s;
  s.open();
  s.hold(0.5);  // frame (10, 206.25) 250 by 312.5, the page scaled by 0.625
  HitTestResult outsideHits;
  BoxHitTestResult outside(outsideHits);
  // The frame ends at x = 260, so 300 lies beside it.
  EXPECT_FALSE(s.box().hitTest(outside, QPointF(300, 100)));
  s.mouse.down(QPointF(135, 362.5));
  s.mouse.up();
  s.tester.pump();
  ASSERT_EQ(s.pageHits.size(), 1u);
  // The press is 125 right of and 156.25 below the frame's corner; divided by the scale of 0.625
  // that is (200, 250) on the page.
  EXPECT_NEAR(s.pageHits[0].x(), 200, 1e-6);
  EXPECT_NEAR(s.pageHits[0].y(), 250, 1e-6);
  // With no opacity left, the page takes nothing.
  s.hold(0);
  HitTestResult noHits;
  BoxHitTestResult none(noHits);
  // The point is the middle of the element and inside the frame, so only the missing opacity can
  // turn it away.
  EXPECT_FALSE(s.box().hitTest(none, QPointF(70, 325)));
}

TEST(ContainerFrameTest, OnlyALightSchemeCastsAShadow) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::light ? "light" : "dark");
    Stage s(OpenContainerTransition::push, 0, b);
    s.open();
    s.hold(0.5);  // the frame ends at y = 518.75
    // About 5 px below the frame's edge, at its middle. The source page is painted white in both
    // themes, so a darker pixel there comes from the shadow.
    const QRgb below = s.tester.render().pixel(135, 524);
    if (b == Brightness::light)
      EXPECT_LT(qRed(below), 250);
    else
      EXPECT_EQ(below, QColor(Qt::white).rgb());
  }
}

TEST(ContainerDragTest, TargetsPopsAndAxisLocks) {
  Stage s;
  s.open();
  s.tester.pumpAndSettle();
  _OpenContainerRoute& r = *s.route();
  // Started directly with a chosen axis, so the rules can be asked without a pointer.
  r.startDragBack(QPointF(200, 400), QSizeF(400, 800), Axis::horizontal);
  struct Target {
    QPointF offset, expected;
  };
  // Sideways the page follows freely up to 240, which is 0.6 of 400. Beyond that, d more pixels
  // show as 400 * (1 - 1 / (1 + 0.55 * d / 400)): 100 gives 48.35 and so 288.35, 400 gives 141.94
  // and so 381.94. Backward and across the axis the band applies from the first pixel.
  for (const Target& c : {Target{{100, 0}, {100, 0}}, Target{{240, 0}, {240, 0}}, Target{{340, 0}, {288.35, 0}},
                          Target{{640, 0}, {381.94, 0}}, Target{{-100, 0}, {-48.35, 0}}, Target{{0, 100}, {0, 48.35}},
                          Target{{0, -100}, {0, -48.35}}}) {
    SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
    const QPointF t = r.dragBackTargetOf(c.offset);
    EXPECT_NEAR(t.x(), c.expected.x(), 0.01);
    EXPECT_NEAR(t.y(), c.expected.y(), 0.01);
  }
  struct Release {
    double offset, velocity;
    bool pops;
  };
  // At rest 150 closes and 149 does not. The moving cases fit a position carried on for a tenth of
  // a second: 140 + 20 passes, 100 + 40 falls short, and 200 - 60 falls back under the limit.
  for (const Release& c : {Release{140, 200, true}, Release{100, 400, false}, Release{150, 0, true},
                           Release{149, 0, false}, Release{200, -600, false}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " at " << c.velocity);
    EXPECT_EQ(r.dragBackPops(QPointF(c.offset, 0), QPointF(c.velocity, 0)), c.pops);
  }
  r.abortDragBack();
  // A downward drag: the range is the height, the rubber band still the width.
  r.startDragBack(QPointF(200, 400), QSizeF(400, 800), Axis::vertical);
  // 480 is 0.6 of the height of 800, so nothing is held back yet. In the next check 100 more adds
  // the same 48.35 as sideways.
  EXPECT_NEAR(r.dragBackTargetOf(QPointF(0, 480)).y(), 480, 1e-9);
  EXPECT_NEAR(r.dragBackTargetOf(QPointF(0, 580)).y(), 480 + 400 * (1 - 1 / (1 + 0.55 * 100 / 400)), 1e-9);
  // The distance that closes is 150 downward too, although the range is twice as long.
  EXPECT_TRUE(r.dragBackPops(QPointF(0, 150), QPointF()));
  r.abortDragBack();
  s.tester.pump();

  struct Lock {
    QPointF d;
    double towardEnd;
    std::optional<Axis> axis;
  };
  // A sideways lock takes 8 down for 20 across but not 12, and not even one pixel up. A downward
  // lock lets the finger stray to either side. `towardEnd` of -1 mirrors the sideways rule for
  // right-to-left text.
  for (const Lock& c : {Lock{{20, 0}, 1, Axis::horizontal}, Lock{{20, 8}, 1, Axis::horizontal},
                        Lock{{20, -1}, 1, std::nullopt}, Lock{{-20, 0}, 1, std::nullopt},
                        Lock{{20, 12}, 1, std::nullopt}, Lock{{3, 20}, 1, Axis::vertical},
                        Lock{{-8, 20}, 1, Axis::vertical}, Lock{{-20, 0}, -1, Axis::horizontal},
                        Lock{{20, 0}, -1, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << c.d.x() << "," << c.d.y() << " toward " << c.towardEnd);
    EXPECT_EQ(DragBackRoute::lockOf(c.d, c.towardEnd), c.axis);
  }
}

TEST(ContainerDragTest, HeldPageScalesAndLiftsTheBarBelow) {
  Stage s;
  s.open();
  s.tester.pumpAndSettle();
  _OpenContainerRoute& r = *s.route();
  s.mouse.down(QPointF(100, 400));
  s.tester.pump();
  // Twelve moves of 20 px add up to 240, the full free range of a 400 wide page, hence a progress
  // of 1 below.
  for (int i = 1; i <= 12; ++i) {
    s.mouse.moveTo(QPointF(100 + 20 * i, 400));
    s.tester.pump(16ms);
  }
  // Holds still for 480 ms so that the followed values come to rest before they are compared.
  for (int i = 0; i < 30; ++i) s.tester.pump(16ms);
  ASSERT_TRUE(r.dragBackActive());
  EXPECT_EQ(r.dragBackAxis(), Axis::horizontal);
  EXPECT_NEAR(r.dragOffset()->value().x(), 240, 0.5);
  EXPECT_NEAR(r.dragProgress(), 1, 0.005);
  EXPECT_NEAR(r.draggedTransform(QSizeF(400, 800), TextDirection::ltr).scale, 0.6, 0.002);
  EXPECT_NEAR(*r.barItemsUncovering(), 1, 0.01);
  ASSERT_TRUE(r.cardMotion().barItems()->value().tracking);
  // The bar items' tracking runs opposite to the uncovering: 0 here, where the uncovering is 1.
  EXPECT_NEAR(*r.cardMotion().barItems()->value().tracking, 0, 0.01);
  // The route's own animation stays just short of 1 while the page is held; what is seen moving
  // comes from the drag offset.
  EXPECT_EQ(r.animation()->value(), 0.999999);
  // The dragged frame: the page scaled about where the finger first touched it.
  const _ZoomFrame f = *s.box().frame();
  // At scale 0.6 the width is 400 * 0.6 = 240, and the settled page's shadow blur of 40 becomes
  // 24.
  EXPECT_NEAR(f.rect.width(), 240, 1);
  EXPECT_NEAR(f.shadowBlur, 24, 0.1);
  // Ends the gesture without a release, and the settle leaves no drag running when the Stage goes.
  s.mouse.cancel();
  s.tester.pumpAndSettle();
}

TEST(ContainerDragTest, ReleasesCloseOrSpringBack) {
  struct Case {
    const char* what;
    QPointF by;
    Duration hold;
    bool drags, closes;
  };
  // 100 is under the limit of 150 and 220 over it. The last three do not lock onto an axis at all:
  // the diagonal goes 10 down for each 15 across, too steep for a sideways drag and too flat for a
  // downward one.
  for (const Case& c : {Case{"short and held", {100, 0}, 200ms, true, false},
                        Case{"far and held", {220, 0}, 200ms, true, true},
                        Case{"downward and far", {0, 220}, 200ms, true, true},
                        Case{"upward", {0, -220}, 200ms, false, false},
                        Case{"toward the start", {-220, 0}, 200ms, false, false},
                        Case{"diagonal", {150, 100}, 200ms, false, false}}) {
    SCOPED_TRACE(c.what);
    Stage s;
    s.open();
    s.tester.pumpAndSettle();
    _OpenContainerRoute* r = s.route();
    const QPointF from(200, 400);
    s.mouse.down(from);
    s.tester.pump();
    for (int i = 1; i <= 10; ++i) {
      s.mouse.moveTo(from + c.by * (i / 10.0));
      s.tester.pump(16ms);
    }
    // Lets the speed of the moves die away, so that distance alone decides.
    for (Duration t = 0ms; t < c.hold; t += 16ms) s.tester.pump(16ms);
    EXPECT_EQ(r->dragBackActive(), c.drags);
    s.mouse.up();
    s.tester.pump();
    if (c.closes) {
      // Checked one frame after the release, while the route is still closing. Once it has
      // settled, `r` is read only in the branch where the page stayed open.
      ASSERT_TRUE(r->dismissal());
      EXPECT_EQ(r->animation()->status(), S::reverse);
    }
    s.tester.pumpAndSettle();
    EXPECT_EQ(s.nav->routes().size(), c.closes ? 1u : 2u);
    EXPECT_FALSE(s.nav->userGestureInProgress());
    if (c.closes) {
      EXPECT_TRUE(s.hideable->isVisible());
      EXPECT_FALSE(s.hideable->placeholderSize());
      ASSERT_EQ(s.closedWith.size(), 1u);
      // A drag closes the page without a value, and the container still reports it, once.
      EXPECT_EQ(s.closedWith[0], std::nullopt);
    } else {
      EXPECT_EQ(r->animation()->status(), S::completed);
      // Everything the drag changed is back at rest, and the page paints live again.
      EXPECT_EQ(r->dragOffset()->value(), QPointF());
      EXPECT_FALSE(r->dragBackActive());
      EXPECT_FALSE(r->openSnapshot()->allowSnapshotting());
    }
  }
}

TEST(ContainerDragTest, TheDismissalChasesTheElementAtAnyFrameRate) {
  // Shadows the toolkit's make inside this test. Each call builds a fresh dismissal with its own
  // morph, because a dismissal keeps its scale and centre from one step to the next.
  auto make = [] {
    auto morph = std::make_shared<SpringSimulation>(_OpenContainerRoute::morphSpring(), 0.95, 0, 0,
                                                    Tolerance{0.001, 0.001, 0.001}, true);
    // The target stays fixed at the element: scale 100 / 400 = 0.25 and centre (70, 325).
    return std::make_shared<_DragDismiss>(
        morph, [](double) { return _DragDismiss::Target{0.25, QPointF(70, 325)}; }, 0.7, -1.5, QPointF(260, 420),
        QPointF(300, 0));
  };
  auto fine = make(), coarse = make();
  // One chase takes steps of 1/120 s and the other two jumps of 0.25 s. Both end at 0.5 s, where
  // they must agree, so a dropped frame does not change the path. Times are passed in rising
  // order.
  for (double t = 1.0 / 120; t < 0.5; t += 1.0 / 120) fine->x(t);
  coarse->x(0.25);
  fine->x(0.5);
  coarse->x(0.5);
  EXPECT_NEAR(fine->scale(), coarse->scale(), 1e-6);
  EXPECT_NEAR(fine->center().x(), coarse->center().x(), 1e-4);
  // Done only once the morph has ended and the chase rests within its thresholds.
  auto d = make();
  double doneAt = -1;
  // Only isDone is called here, yet the scale and centre below must have arrived, so asking it
  // moves the chase on as well. The cap of 5 s ends a chase that would not rest, leaving -1 for
  // the assert.
  for (double t = 0; t < 5 && doneAt < 0; t += 1.0 / 60)
    if (d->isDone(t)) doneAt = t;
  ASSERT_GT(doneAt, 0);
  EXPECT_NEAR(d->scale(), 0.25, 0.0001);
  EXPECT_LT(QLineF(d->center(), QPointF(70, 325)).length(), 0.05);
  // The same morph on its own, to learn when it ends; the dismissal may not finish earlier.
  auto m = std::make_shared<SpringSimulation>(_OpenContainerRoute::morphSpring(), 0.95, 0, 0,
                                              Tolerance{0.001, 0.001, 0.001}, true);
  double morphDone = 0;
  while (!m->isDone(morphDone)) morphDone += 1.0 / 60;
  EXPECT_GE(doneAt, morphDone);
}

// The container opening and closing at fixed times of its springs, left to right: the first
// frame, 48, 112 and 208 ms, then settled; the second row closes.
TEST(ContainerPictureTest, OpenAndCloseStrip) {
  const QSizeF size(160, 240);
  Stage s(OpenContainerTransition::push, 8, Brightness::light, false, size, QRectF(16, 120, 64, 32));
  // Steps between the pictures, not times from the start: 48, then 48 + 64 = 112, then 112 + 96 =
  // 208.
  const std::vector<Duration> times{0ms, 48ms, 64ms, 96ms};
  // Five columns, four timed pictures and the settled one, by two rows.
  QImage strip(int(size.width()) * 5, int(size.height()) * 2, QImage::Format_ARGB32);
  strip.fill(Qt::black);
  QPainter p(&strip);
  for (int row = 0; row < 2; ++row) {
    if (row == 0)
      s.open();
    else
      s.nav->pop();
    for (size_t i = 0; i < times.size(); ++i) {
      s.tester.pump(times[i]);
      p.drawImage(QPointF(i * size.width(), row * size.height()), s.tester.render());
    }
    // Also readies the next row: the closing has to start from a page that has fully opened.
    s.tester.pumpAndSettle();
    p.drawImage(QPointF(4 * size.width(), row * size.height()), s.tester.render());
  }
  // The painter must be finished with the image before the image is compared.
  p.end();
  expectMatchesReference(strip, "container_open_close_strip");
}
