/*
 * Mounts overlays holding an OverlayPortal and checks where its overlay child is painted,
 * hit-tested and listed as an entry. The first two tests share a fixture whose builders read its
 * flags and write its counters, so a test changes a field or the controller, pumps, then reads
 * pixels, entry counts and taps. The last test builds a single overlay of its own and moves one
 * globally keyed widget between the portal's two children.
 */
#include "toolkit/navigation/overlay_portal.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

const QColor kSlot(200, 0, 0), kLifted(0, 160, 0), kAbove(0, 0, 220), kBack(250, 250, 250);

WidgetRef at(double x, double y, WidgetRef child) {
  return make<Align>(Alignment::topLeft(), make<Padding>(EdgeInsets{x, y, 0, 0}, std::move(child)));
}

// The counter is captured by reference, so it has to outlive the widget; the fixture's int fields
// do.
WidgetRef tappable(QColor color, double side, int& taps, KeyRef key = nullptr) {
  auto g = make<GestureDetector>(make<SizedBox>(side, side, ColoredBox(color)), std::move(key));
  g->onTap = [&taps] { ++taps; };
  return g;
}

// Two overlays, one inside the other. The inner one's lower entry holds the portal (its own
// child a 20-px square at (50, 50)) under a value scope; its upper entry covers the top-left
// 25-px corner. The overlay child is a 30-px square at (10, 10) that reads the scope.
struct PortalFixture {
  ViewTester tester{QSizeF(200, 200)};
  // Kept outside the widgets, so its shown state survives rebuilds and show() can be called before
  // the first pump.
  OverlayPortalControllerRef controller = std::make_shared<OverlayPortalController>();
  GlobalKeyRef outerKey = makeGlobalKey(), innerKey = makeGlobalKey();
  int slotTaps = 0, liftedTaps = 0, backTaps = 0;
  // The scope differs from the initial 0 of `seen`, so a 0 there means the overlay child's builder
  // has not run.
  int scope = 7, seen = 0;
  bool root = false, withPortal = true;

  // The builders capture `this` and read `scope`, `root` and `withPortal` when they run, so a test
  // sets these before pumping.
  void pump() {
    auto lower = std::make_shared<OverlayEntry>([this](BuildContext&) -> WidgetRef {
      auto back = make<GestureDetector>(ColoredBox(kBack));
      back->onTap = [this] { ++backTaps; };
      std::vector<WidgetRef> layers{back};
      if (withPortal) {
        auto portal = make<OverlayPortal>(
            controller,
            [this](BuildContext& c) -> WidgetRef {
              // Dereferenced unchecked: the lookup must find the InheritedValue placed around the
              // portal below, even though this child is shown in an overlay.
              seen = c.dependOnInheritedWidgetOfExactType<InheritedValue<int>>()->value;
              return at(10, 10, tappable(kLifted, 30, liftedTaps));
            },
            tappable(kSlot, 20, slotTaps));
        portal->targetsRootOverlay = root;
        layers.push_back(make<InheritedValue<int>>(scope, at(50, 50, portal)));
      }
      auto stack = make<Stack>(layers);
      stack->fit = StackFit::expand;
      return stack;
    });
    // Covers (0, 0) to (25, 25) and the lifted square (10, 10) to (40, 40). Pixel (15, 15) lies in
    // both and tells which is on top, while (35, 35) lies in the lifted one alone.
    auto upper = std::make_shared<OverlayEntry>([](BuildContext&) -> WidgetRef { return at(0, 0, make<SizedBox>(25.0, 25.0, ColoredBox(kAbove))); });
    auto inner = std::make_shared<OverlayEntry>(
        [=, this](BuildContext&) -> WidgetRef { return make<Overlay>(std::vector<OverlayEntryRef>{lower, upper}, innerKey); });
    tester.pumpWidget(make<Overlay>(std::vector<OverlayEntryRef>{inner}, outerKey));
  }
  QColor pixel(int x, int y) const { return tester.render().pixelColor(x, y); }
  // Needs an earlier pump(), since the key has no state to dereference until its overlay is
  // mounted.
  OverlayState& overlay(const GlobalKeyRef& k) { return *k->currentState<OverlayState>(); }
};

TEST(OverlayPortalTest, TheOverlayChildIsPaintedAndHitInTheOverlayRightAboveItsEntry) {
  PortalFixture f;
  f.pump();
  EXPECT_EQ(f.pixel(35, 35), kBack) << "hidden until shown";
  EXPECT_EQ(f.seen, 0) << "not built while hidden";
  f.controller->show();
  f.tester.pump();
  // The lower and upper entries plus the one added for the portal.
  EXPECT_EQ(f.overlay(f.innerKey).entries().size(), 3u);
  EXPECT_EQ(f.seen, 7) << "built under the portal's scopes";
  EXPECT_EQ(f.pixel(35, 35), kLifted) << "above the entry holding the portal";
  EXPECT_EQ(f.pixel(15, 15), kAbove) << "below the next entry";
  EXPECT_EQ(f.pixel(55, 55), kSlot) << "the portal's own child stays where it stands";

  PointerTester pointer(f.tester);
  // The three taps hit the lifted square, then the slot square at (50, 50) to (70, 70), then bare
  // background, so each counter ends at 1.
  pointer.tap({35, 35});
  pointer.tap({60, 60});
  pointer.tap({150, 150});
  EXPECT_EQ(f.liftedTaps, 1);
  EXPECT_EQ(f.slotTaps, 1) << "where the overlay child misses, hits reach what lies below";
  EXPECT_EQ(f.backTaps, 1);

  // A change of a scope above the portal reaches its overlay child.
  f.scope = 8;
  f.pump();
  f.tester.pump();
  EXPECT_EQ(f.seen, 8);

  f.controller->hide();
  f.tester.pump();
  EXPECT_EQ(f.pixel(35, 35), kBack);
  EXPECT_EQ(f.overlay(f.innerKey).entries().size(), 2u);
  pointer.tap({35, 35});
  EXPECT_EQ(f.liftedTaps, 1);
}

TEST(OverlayPortalTest, TheRootOverlayTakesItAndARemovedPortalTakesItsEntryAlong) {
  for (const bool root : {false, true}) {
    SCOPED_TRACE(root);
    PortalFixture f;
    f.root = root;
    // Shown before anything is mounted, so the portal has to come up with its entry already in
    // place.
    f.controller->show();
    f.pump();
    EXPECT_EQ(f.overlay(f.outerKey).entries().size(), root ? 2u : 1u);
    EXPECT_EQ(f.overlay(f.innerKey).entries().size(), root ? 2u : 3u);
    // In the root overlay it lies above the whole inner overlay, its covering entry included.
    EXPECT_EQ(f.pixel(15, 15), root ? kLifted : kAbove);
    // The controller still says shown, so the entry can go only because the portal itself went.
    f.withPortal = false;
    f.pump();
    f.tester.pump();
    EXPECT_EQ(f.overlay(f.outerKey).entries().size(), 1u);
    EXPECT_EQ(f.overlay(f.innerKey).entries().size(), 2u);
    EXPECT_EQ(f.pixel(35, 35), kBack);
  }
}

TEST(OverlayPortalTest, AKeyedSubtreeMovesBetweenTheSlotAndTheOverlayKeepingItsState) {
  ViewTester tester(QSizeF(100, 100));
  auto controller = std::make_shared<OverlayPortalController>();
  GlobalKeyRef moving = makeGlobalKey();
  auto content = make<StatefulBuilder>([](BuildContext&, const StatefulBuilder::SetState&) -> WidgetRef { return make<SizedBox>(10.0, 10.0); }, moving);
  auto build = [&] {
    // A global key may stand at one place in the tree at a time, so while the content is lifted
    // the slot holds a plain box of the same size.
    const bool lifted = controller->isShowing();
    auto portal = make<OverlayPortal>(controller, [content](BuildContext&) -> WidgetRef { return at(5, 5, content); },
                                      lifted ? WidgetRef(make<SizedBox>(10.0, 10.0)) : WidgetRef(content));
    auto entry = std::make_shared<OverlayEntry>([portal](BuildContext&) -> WidgetRef { return at(40, 40, portal); });
    tester.pumpWidget(make<Overlay>(std::vector<OverlayEntryRef>{entry}));
  };
  build();
  StateBase* state = moving->currentStateBase();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(static_cast<RenderBox*>(moving->currentElement()->renderObject())->localToGlobal({}), QPointF(40, 40));
  controller->show();
  build();
  // The same address means the state moved along with its key; a rebuilt subtree would have got a
  // new one.
  EXPECT_EQ(moving->currentStateBase(), state);
  EXPECT_EQ(static_cast<RenderBox*>(moving->currentElement()->renderObject())->localToGlobal({}), QPointF(5, 5));
  controller->hide();
  build();
  EXPECT_EQ(moving->currentStateBase(), state);
  EXPECT_EQ(static_cast<RenderBox*>(moving->currentElement()->renderObject())->localToGlobal({}), QPointF(40, 40));
}

}  // namespace
