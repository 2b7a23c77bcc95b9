// Dragging a page back with the pointer tester: the release thresholds and speeds, the rubber
// band past rest, right-to-left text, cancelling, and the routes that refuse to be dragged.
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

// The builder hands back the same captured widget on each build, so the route holds its child for
// as long as it lives.
RouteRef plainRoute(WidgetRef child) {
  return std::make_shared<PageRoute>([child](BuildContext&) { return child; });
}

// A 1000 by 600 view with one route of type R pushed over a gray home page and already settled.
// The width of 1000 makes a drag in pixels easy to read as a share of the page: 300 is 0.3.
template <class R>
struct Stage {
  explicit Stage(TextDirection dir = TextDirection::ltr, WidgetRef page = ColoredBox(QColor(Qt::white)))
      : tester(QSizeF(1000, 600)) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = 0;
    tester.setMediaData(m);
    tester.pumpWidget(make<Directionality>(
        dir, make<Navigator>(std::vector<PageRef>{}, nullptr,
                             std::vector<RouteRef>{plainRoute(ColoredBox(QColor(Qt::gray)))})));
    nav = tester.findState<NavigatorState>();
    route = std::make_shared<R>([page](BuildContext&) { return page; });
    nav->push(route);
    tester.pumpAndSettle();
  }
  // Presses at `from`, moves by `by` in `steps` moves 16 ms apart, holds still for `hold`.
  void dragTo(QPointF from, QPointF by, int steps = 10, Duration hold = 0ms) {
    // The pointer is still down when this returns, so a test can look at the held page and must
    // call release() to let go.
    mouse.down(from);
    tester.pump();
    for (int i = 1; i <= steps; ++i) {
      // Positions are computed from the start rather than added up, so the last move lands exactly
      // on `from + by`.
      mouse.moveTo(from + by * (double(i) / steps));
      tester.pump(16ms);
    }
    // Rounds up to whole frames: 200 ms gives 13 pumps, 208 ms. With the default of 0 nothing is
    // pumped and the pointer is let go at the speed of its last moves.
    for (Duration t = 0ms; t < hold; t += 16ms) tester.pump(16ms);
  }
  void release() {
    mouse.up();
    tester.pumpAndSettle();
  }
  // Two routes are the home page and the pushed one.
  bool open() const { return nav->routes().size() == 2; }
  ViewTester tester;
  // Built from `tester`, so it has to stay declared after it: members are initialised in
  // declaration order.
  PointerTester mouse{tester};
  NavigatorState* nav = nullptr;
  std::shared_ptr<R> route;
};

}  // namespace

TEST(DragBackTest, ReleaseRulesAndSpeeds) {
  Stage<CardPageRoute> s;
  s.route->startDragBack(QPointF(10, 10), QSizeF(1000, 600));
  struct Case {
    double offset, velocity;
    bool pops;
  };
  // At rest the limit lies between 466 and 466.5 of 1000. Speed can replace distance: at 100 a
  // release at 1100 closes and one at 1000 does not, and a fast enough one closes even from -50,
  // behind the start.
  for (const Case& c : {Case{466.5, 0, true}, Case{466, 0, false}, Case{100, 1100, true}, Case{100, 1000, false},
                        Case{-50, 3000, true}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " at " << c.velocity);
    EXPECT_EQ(s.route->dragBackPops(QPointF(c.offset, 0), QPointF(c.velocity, 0)), c.pops);
  }
  struct Speed {
    double in, out;
  };
  // The factor is 1 up to a speed of 1, 2.625 at 1.25 (half way between 1 and 4.25) and 4.25 at 2
  // and 3, so 2 becomes 8.5 and 3 becomes 12.75.
  for (const Speed& c : {Speed{2, 8.5}, Speed{0.8, 0.8}, Speed{1, 1}, Speed{1.25, 1.25 * 2.625}, Speed{3, 12.75}}) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(DragBackRoute::releaseSpeedOf(c.in), c.out);
  }
  // The rubber band: a full width toward the start shows about a quarter of a width.
  EXPECT_NEAR(s.route->dragBackTargetOf(QPointF(-1000, 0)).x(), -500 * (1 - 1 / 2.1), 1e-9);
  // Toward the end there is no band: 1500 stops at the page width of 1000. The 7 across the drag
  // is dropped.
  EXPECT_EQ(s.route->dragBackTargetOf(QPointF(1500, 7)), QPointF(1000, 0));
  EXPECT_EQ(s.route->dragBackTargetOf(QPointF(300, 7)), QPointF(300, 0));
  // The drag was started by a direct call, so no pointer release will end it.
  s.route->abortDragBack();
}

TEST(DragBackTest, ADragClosesOrSpringsBackOnRelease) {
  struct Case {
    const char* what;
    TextDirection dir;
    double dx;
    Duration hold;
    bool closes;
  };
  // Ten moves over 300 px are 30 px per 16 ms, about 1875 px a second, which closes the page where
  // the same distance held still does not.
  for (const Case& c : {Case{"past the threshold, held still", TextDirection::ltr, 600, 200ms, true},
                        Case{"short and held still", TextDirection::ltr, 300, 200ms, false},
                        Case{"short but flung", TextDirection::ltr, 300, 0ms, true},
                        Case{"right to left, toward the left", TextDirection::rtl, -600, 200ms, true},
                        Case{"right to left, toward the right", TextDirection::rtl, 600, 200ms, false}}) {
    SCOPED_TRACE(c.what);
    Stage<CardPageRoute> s(c.dir);
    // The start depends on the direction so that the whole path stays inside the view: 100 to 700,
    // or 900 to 300.
    const QPointF from(c.dx > 0 ? 100 : 900, 300);
    s.dragTo(from, QPointF(c.dx, 0), 10, c.hold);
    // Only a pull toward the end of the text direction starts a drag: rightward in left-to-right
    // text, leftward in right-to-left.
    const bool moved = (c.dir == TextDirection::ltr) == (c.dx > 0);
    EXPECT_EQ(s.route->dragBackActive(), moved);
    if (moved) {
      EXPECT_TRUE(s.nav->userGestureInProgress());
      // The card sits where the finger took it (the follower has caught up).
      EXPECT_NEAR(s.route->animation()->value(), 1 - std::abs(c.dx) / 1000, 0.03);
      EXPECT_EQ(s.route->animation()->status() == AnimationStatus::forward ||
                    s.route->animation()->status() == AnimationStatus::reverse,
                true);
    }
    s.release();
    EXPECT_EQ(s.open(), !c.closes);
    EXPECT_FALSE(s.nav->userGestureInProgress());
    if (!c.closes) {
      EXPECT_EQ(s.route->animation()->value(), 1);
      EXPECT_EQ(s.route->animation()->status(), AnimationStatus::completed);
      EXPECT_FALSE(s.route->dragBackActive());
    }
  }
}

TEST(DragBackTest, PullingTowardTheStartStretchesAndSpringsBack) {
  Stage<CardPageRoute> s;
  // Toward the end first (only that starts a drag back), then a full width back.
  s.dragTo(QPointF(500, 300), QPointF(40, 0), 2);
  // Goes from 540 to 540 - 52 * 20 = -500, which is 1000 to the left of the press at 500.
  for (int i = 1; i <= 20; ++i) {
    s.mouse.moveTo(QPointF(540 - 52 * i, 300));
    s.tester.pump(16ms);
  }
  // Gives the follower time to reach the finger's last position before the band is read.
  for (int i = 0; i < 20; ++i) s.tester.pump(16ms);
  // The band as a share of the width, about 0.262, hence 262 px on this page.
  const double band = 0.5 * (1 - 1 / 2.1);
  EXPECT_NEAR(s.route->dragBackOverdrag()->value(), band, 0.01);
  s.tester.pump();
  // Drawn past its place toward the start.
  Element* e = s.tester.find([](Element& x) { return typeid(x.widget()) == typeid(_CardTransition); });
  ASSERT_TRUE(e);
  EXPECT_NEAR(static_cast<_RenderCardTransition*>(e->renderObject())->dx(), -band * 1000, 10);
  s.release();
  EXPECT_TRUE(s.open());
  EXPECT_EQ(s.route->dragBackOverdrag()->value(), 0);
  EXPECT_EQ(s.route->animation()->value(), 1);
}

TEST(DragBackTest, ASlowReleaseSpringsBackAndASecondPointerWaits) {
  Stage<CardPageRoute> s;
  s.dragTo(QPointF(100, 300), QPointF(300, 0), 10, 200ms);
  s.mouse.up();
  // A single frame, so that the spring back is still running when the second pointer arrives.
  s.tester.pump(16ms);
  EXPECT_FALSE(s.route->dragBackHeld());
  EXPECT_TRUE(s.route->dragBackActive()) << "settling";
  // A second pointer during the settle starts nothing.
  PointerTester touch(s.tester, PointerDeviceKind::touch);
  touch.down(QPointF(200, 200), kPrimaryButton, 2);
  // Travels 480 px, more than the distance that closes a page, so a drag wrongly taken up here
  // would show.
  for (int i = 1; i <= 8; ++i) {
    touch.moveTo(QPointF(200 + 60 * i, 200), 2);
    s.tester.pump(16ms);
  }
  touch.up(2);
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.open());
  EXPECT_FALSE(s.route->dragBackActive());
  EXPECT_EQ(s.route->animation()->value(), 1);
}

TEST(DragBackTest, RoutesThatRefusePopsCannotBeDragged) {
  struct Case {
    const char* what;
    std::function<WidgetRef()> page;
    bool withHistory;
  };
  for (const Case& c : {Case{"a pop scope refusing", [] { return make<PopScope>(ColoredBox(QColor(Qt::white)), false); }, false},
                        Case{"an open back layer", [] { return ColoredBox(QColor(Qt::white)); }, true}}) {
    SCOPED_TRACE(c.what);
    Stage<FadePageRoute> s(TextDirection::ltr, c.page());
    if (c.withHistory) s.route->addLocalHistoryEntry(std::make_shared<LocalHistoryEntry>());
    // 700 held still closes a fade page that allows it, so here only the refusal keeps the page
    // open.
    s.dragTo(QPointF(100, 300), QPointF(700, 0), 10, 200ms);
    EXPECT_FALSE(s.route->dragBackActive());
    s.release();
    EXPECT_TRUE(s.open());
  }
  // The first route of its navigator never is.
  Stage<FadePageRoute> s;
  s.nav->pop();
  s.tester.pumpAndSettle();
  EXPECT_FALSE(s.route->canDragBack());
}

TEST(DragBackTest, AFadePageSlidesWhileDraggedAndFadesOtherwise) {
  Stage<FadePageRoute> s;
  s.dragTo(QPointF(100, 300), QPointF(250, 0), 10, 200ms);
  ASSERT_TRUE(s.route->dragBackActive());
  // Matches the exact widget type anywhere in the tree; a null result means no fade is built at
  // all.
  EXPECT_TRUE(s.tester.find([](Element& e) { return typeid(e.widget()) == typeid(FadeTransition); }) == nullptr)
      << "slid, not faded, while dragged";
  s.release();
  EXPECT_TRUE(s.open());
  EXPECT_TRUE(s.tester.find([](Element& e) { return typeid(e.widget()) == typeid(FadeTransition); }) != nullptr);
  // Dragged far enough it closes.
  s.dragTo(QPointF(100, 300), QPointF(700, 0), 10, 200ms);
  s.release();
  EXPECT_FALSE(s.open());
}
