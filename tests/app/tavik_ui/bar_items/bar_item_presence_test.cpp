/*
 * Drives bar chrome through pushes and pops of card pages and checks its presence value, opacity,
 * swell and painted position, both in mid-flight and at rest. The shared fixture hosts a navigator
 * in a root overlay, keeps both across repeated pumps, and reaches states and render objects
 * through widget keys. A typical navigation test settles the home page, pushes a page, steps
 * through 16 ms frames while comparing values, then settles again for the end state. The last
 * tests leave navigation out and check the render object and the pulse curve against tables of
 * numbers.
 */
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/scaffold/scaffold.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The 40 by 40 size is relied on further down: a placeholder's size is compared with it, and the
// render table expects the centre of a box this wide to stay at 20.
tk::WidgetRef box() { return tk::make<tk::SizedBox>(40.0, 40.0, tk::ColoredBox(QColor(200, 0, 0))); }

// A navigator whose home card page carries one piece of chrome of every kind (the foot through
// the scaffold, the held one around a dock); pushes add a card page with an action of its own.
class PresenceFixture : public ::testing::Test {
 protected:
  void SetUp() override { pump(); }
  // May be called again in the middle of a test to apply a changed `ticking` or `scale`; the
  // navigator, its routes and the root entry are kept.
  void pump() {
    // Made on every call but used only by the first: once the navigator exists, a later home route
    // is simply dropped.
    auto home = std::make_shared<CardPageRoute>([this](tk::BuildContext&) -> tk::WidgetRef {
      auto page = tk::make<TavikScaffold>(tk::make<tk::Column>(std::vector<tk::WidgetRef>{
          tk::make<BarItemPresence>(_PresenceKind::item, box(), item), tk::make<BarItemPresence>(_PresenceKind::title, box(), title),
          tk::make<BarItemPresence>(_PresenceKind::held,
                                    tk::make<NavigationDock>(std::vector<NavigationDockDestination>{{Glyphs::sidebar(0), QStringLiteral("A")}}, 0,
                                                             [](int) {}),
                                    held)}));
      page->foot = box();
      return page;
    });
    // Later calls put the same navigator widget back into the tree, so pages pushed so far and
    // their running motions carry on.
    if (!navigator)
      navigator = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home}, navKey);
    // The navigator inside a root overlay, as in the app, optionally scaled from its top left.
    tk::WidgetRef routed = navigator;
    // At scale 1 no transform is inserted at all, so that run has the plain tree.
    if (scale != 1) routed = tk::make<tk::Transform>(QTransform::fromScale(scale, scale), routed, tk::Alignment::topLeft());
    auto entry = std::make_shared<tk::OverlayEntry>([routed](tk::BuildContext&) { return routed; }, true);
    // A later call hands its new builder, which captured the current `routed`, to the entry
    // already in the overlay and marks that entry for a rebuild, instead of bringing in a second
    // entry.
    if (!rootEntry) rootEntry = entry;
    else rootEntry->builder = entry->builder, rootEntry->markNeedsBuild();
    // The ticker mode wraps the whole overlay, so the one flag reaches the frame clocks of the
    // routes and of the chrome alike.
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({}), tk::make<tk::TickerMode>(ticking, tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{rootEntry}, rootKey))));
  }
  // The key must belong to a BarItemPresence that is in the tree: the lookup is dereferenced at
  // once and the cast does not check the type.
  _BarItemPresenceState& state(const tk::KeyRef& key) { return *static_cast<_BarItemPresenceState*>(tester.findByKey(key)->stateBase()); }
  // Goes by way of the content box rather than the keyed element, so it finds the render object in
  // the slot as well as in an overlay while the content is lifted.
  _RenderPresence& render(const tk::KeyRef& key) {
    return *dynamic_cast<_RenderPresence*>(state(key).contentBox()->parent());
  }
  // The scaffold is given only the foot's content, so there is no key for its presence and it is
  // found by its kind.
  _BarItemPresenceState& foot() {
    return *static_cast<_BarItemPresenceState*>(
        tester.find([](tk::Element& e) {
                auto* p = dynamic_cast<const BarItemPresence*>(&e.widget());
                return p && p->kind == _PresenceKind::foot;
              })->stateBase());
  }
  tk::NavigatorState& nav() { return *static_cast<tk::NavigatorState*>(tester.findByKey(navKey)->stateBase()); }
  // The two pushed keys are the same on every call, so with two such pages in the tree a lookup by
  // key could not tell them apart.
  void pushPage() {
    nav().push(std::make_shared<CardPageRoute>([this](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<tk::Center>(tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<BarItemPresence>(_PresenceKind::item, box(), pushedItem),
                                                                             tk::make<BarItemPresence>(_PresenceKind::title, box(), pushedTitle)}));
    }));
  }
  tk::ModalRoute& top() { return *static_cast<tk::ModalRoute*>(nav().routes().back()); }
  // The home page's route. Its secondary animation runs while a page above covers it, and the dock
  // is compared with that.
  tk::ModalRoute& first() { return *static_cast<tk::ModalRoute*>(nav().routes().front()); }

  // Where the content's presence box (whose fade and swell are about its own centre) is painted,
  // and where its slot lies now, in window coordinates.
  QPointF contentAt(const tk::KeyRef& key) { return render(key).localToGlobal({}); }
  // Reads the keyed element itself, which holds a placeholder while the content is lifted. It
  // therefore moves with its card while contentAt() can stay where it is.
  QPointF slotAt(const tk::KeyRef& key) { return tester.findByKey(key)->findRenderObject()->getTransformTo(nullptr).map(QPointF()); }

  tk::ViewTester tester{QSizeF(400, 600)};
  bool ticking = true;
  double scale = 1;
  // Null until the first pump; pump() tests this field and the entry below to tell a first call
  // from a later one.
  tk::WidgetRef navigator;
  tk::OverlayEntryRef rootEntry;
  tk::GlobalKeyRef rootKey = tk::makeGlobalKey();
  tk::GlobalKeyRef navKey = tk::makeGlobalKey();
  tk::KeyRef item = tk::valueKey("item"), title = tk::valueKey("title"), held = tk::valueKey("held");
  tk::KeyRef pushedItem = tk::valueKey("pushed item"), pushedTitle = tk::valueKey("pushed title");
};

TEST(BarItemPresenceTest, OutsideACardRouteChromeIsPresentAndStill) {
  for (const bool inPageRoute : {false, true}) {
    SCOPED_TRACE(inPageRoute);
    tk::ViewTester tester(QSizeF(200, 200));
    const tk::KeyRef key = tk::valueKey("x");
    tk::WidgetRef chrome = tk::make<BarItemPresence>(_PresenceKind::item, box(), key);
    if (inPageRoute) {
      // A route that is not a card page, to show that merely being inside a navigator does not set
      // chrome in motion.
      auto route = std::make_shared<tk::PageRoute>([chrome](tk::BuildContext&) { return chrome; });
      chrome = tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{route});
    }
    tester.pumpWidget(chrome);
    tester.pumpAndSettle();
    auto& s = *static_cast<_BarItemPresenceState*>(tester.findByKey(key)->stateBase());
    EXPECT_EQ(s.presence(), 1);
    EXPECT_FALSE(s.isAnimating());
    EXPECT_EQ(s.now(), BarItemsState{});
    EXPECT_EQ(BarItemPresence::filledOf(*tester.findByKey(key)), nullptr) << "the scope is below the presence";
  }
}

TEST_F(PresenceFixture, ACoveredPageFadesItsChromeEachByItsKind) {
  tester.pumpAndSettle();
  for (const auto& k : {item, title, held}) EXPECT_EQ(state(k).presence(), 1);
  EXPECT_EQ(foot().presence(), 1);
  pushPage();
  bool itemGrew = false, titleScaled = false;
  for (int i = 0; i < 12; ++i) {
    tester.pump(16ms);
    const double p = state(item).presence();
    // An item's scale is 1.2 - 0.2 * presence, so 1.1 at half presence and 1 when fully present.
    // Only a value strictly between 0 and 1 counts, so the swell has to be seen during the motion;
    // one such frame is enough.
    if (p > 0 && p < 1 && std::abs(render(item).transform().m11() - (1.2 - 0.2 * p)) < 1e-9 && render(item).transform().m11() > 1) itemGrew = true;
    if (render(title).transform().m11() != 1) titleScaled = true;
    // The dock follows the covering route exactly, frame by frame.
    EXPECT_NEAR(state(held).presence(), 1 - first().secondaryAnimation()->value(), 1e-12);
  }
  EXPECT_TRUE(itemGrew);
  EXPECT_FALSE(titleScaled);
  // Twelve frames of 16 ms make 192 ms, and both motions must still be under way by then.
  EXPECT_TRUE(state(title).isAnimating());
  EXPECT_TRUE(foot().isAnimating());
  tester.pumpAndSettle();
  for (const auto& k : {item, title, held}) {
    EXPECT_EQ(state(k).presence(), 0);
    EXPECT_EQ(render(k).alpha(), 0);
  }
  EXPECT_EQ(foot().presence(), 0);
  // Fully covered: the dock's content hides, its surface stays.
  EXPECT_FALSE(BarItemPresence::filledOf(*tester.findWidget<FloatingNavigationBar>())->value());

  // As soon as the covering route leaves, the home page counts as shown: the dock is back at
  // once, the rest spring in.
  nav().pop();
  // The pump without a duration lets the tree react to the pop. The 16 ms after it are too short
  // for the springs to arrive, so the dock and the others can be told apart.
  tester.pump();
  tester.pump(16ms);
  EXPECT_EQ(state(held).presence(), 1);
  EXPECT_LT(state(item).presence(), 1);
  EXPECT_TRUE(state(item).isAnimating());
  EXPECT_TRUE(BarItemPresence::filledOf(*tester.findWidget<FloatingNavigationBar>())->value());
  tester.pumpAndSettle();
  for (const auto& k : {item, title, held}) {
    EXPECT_EQ(state(k).presence(), 1);
    EXPECT_TRUE(render(k).present());
  }
}

TEST_F(PresenceFixture, AnIncomingPagesActionSpringsInWhileItsTitleStaysPresent) {
  tester.pumpAndSettle();
  pushPage();
  tester.pump();
  EXPECT_EQ(state(pushedTitle).presence(), 1) << "a title of a route that is not lifted is always present";
  double least = 1;
  for (int i = 0; i < 10; ++i) {
    // Sampled before the pump, so the value of the very first frame counts too. The test asks only
    // that the item was once less than half present and leaves the exact curve open.
    least = std::min(least, state(pushedItem).presence());
    tester.pump(16ms);
    EXPECT_EQ(state(pushedTitle).presence(), 1);
  }
  EXPECT_LT(least, 0.5);
  tester.pumpAndSettle();
  EXPECT_EQ(state(pushedItem).presence(), 1);
}

TEST_F(PresenceFixture, ARetargetedPresenceKeepsItsVelocity) {
  tester.pumpAndSettle();
  pushPage();
  for (int i = 0; i < 6; ++i) tester.pump(16ms);
  const double before = state(item).presence();
  // Near either end the check after the pop would show little: close to 0 there is no room left to
  // fall, and close to 1 the motion has hardly any speed to keep.
  ASSERT_GT(before, 0.05);
  ASSERT_LT(before, 0.95);
  nav().pop();
  tester.pump();
  tester.pump(16ms);
  // Still falling just after the turn: the motion continues from its speed instead of starting
  // at rest toward 1.
  EXPECT_LT(state(item).presence(), before);
  tester.pumpAndSettle();
  EXPECT_EQ(state(item).presence(), 1);
}

TEST_F(PresenceFixture, MutedFrameClocksLandARunningPresenceOnItsTarget) {
  tester.pumpAndSettle();
  pushPage();
  for (int i = 0; i < 3; ++i) tester.pump(16ms);
  ASSERT_TRUE(state(title).isAnimating());
  ticking = false;
  // The flag acts only through the tree, so it takes another pump to bring it in.
  pump();
  // The target of a covered title is 0. A value of 1 would mean that muting had undone the motion
  // instead of finishing it.
  EXPECT_EQ(state(title).presence(), 0);
  EXPECT_FALSE(state(title).isAnimating());
}

// Runs its test at full and at half scale. Places are compared in window coordinates, so a lift
// that ignored the transform above the navigator would show up at 0.5.
class LiftFixture : public PresenceFixture, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    // Set before the first pump, so the tree is laid out at this scale from the start and rest
    // places are measured in it.
    scale = GetParam();
    pump();
  }
};

TEST_P(LiftFixture, ActionsOfBothPagesStayAtTheirRestPlacesWhileTheCardsMove) {
  tester.pumpAndSettle();
  // Taken while the item still sits in its slot; this is the point at which the lifted item must
  // stay painted during the push.
  const QPointF homeRest = contentAt(item);
  EXPECT_FALSE(state(item).lifted());
  pushPage();
  // Two pumps come before the loop because each pass of it asserts that both items are already
  // lifted.
  tester.pump();
  tester.pump(16ms);
  bool pushedSlotMoved = false;
  for (int i = 0; i < 8; ++i) {
    tester.pump(16ms);
    ASSERT_TRUE(state(item).lifted());
    ASSERT_TRUE(state(pushedItem).lifted());
    // The covered page's item goes to the root overlay, the moving top page's to its navigator's.
    EXPECT_TRUE(state(item).inRootOverlay());
    EXPECT_FALSE(state(pushedItem).inRootOverlay());
    EXPECT_NEAR((contentAt(item) - homeRest).manhattanLength(), 0, 1e-6);
    // The place the pushed item will have once its page has arrived, in window coordinates as
    // contentAt() gives them, and not the slot's present position, which is still moving.
    const QPointF rest = state(pushedItem).placeIn(nullptr)->rect.topLeft();
    EXPECT_NEAR((contentAt(pushedItem) - rest).manhattanLength(), 0, 1e-6);
    // A distance above one pixel cannot come from rounding. Without this flag the test would also
    // pass if the card had not moved at all.
    if ((slotAt(pushedItem) - rest).manhattanLength() > 1) pushedSlotMoved = true;
    // The slot keeps a placeholder of the item's size, so the bar's layout does not change.
    EXPECT_EQ(tester.findByKey(pushedItem)->size(), QSizeF(40, 40));
    // Painted from the overlay at the slot's scale.
    EXPECT_NEAR(render(item).getTransformTo(nullptr).m11(), scale, 1e-9);
  }
  EXPECT_TRUE(pushedSlotMoved) << "the pushed page slid in under its lifted action";
  tester.pumpAndSettle();
  // At rest the top page's action is back in its slot; the covered one stays lifted and unseen.
  EXPECT_FALSE(state(pushedItem).lifted());
  EXPECT_NEAR((contentAt(pushedItem) - slotAt(pushedItem)).manhattanLength(), 0, 1e-6);
  EXPECT_TRUE(state(item).lifted());

  nav().pop();
  tester.pumpAndSettle();
  for (const auto& k : {item, title}) {
    EXPECT_FALSE(state(k).lifted());
    EXPECT_NEAR((contentAt(k) - slotAt(k)).manhattanLength(), 0, 1e-6);
  }
  EXPECT_NEAR((contentAt(item) - homeRest).manhattanLength(), 0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Scales, LiftFixture, ::testing::Values(1.0, 0.5));

// The incoming title stays in its slot and so slides in with its page, unlike an item. The covered
// title is lifted just as an item is, which is why its painted place holds while the cards move.
TEST_F(PresenceFixture, TheIncomingTitleRidesWithItsPageWhileTheCoveredTitleFadesInPlace) {
  tester.pumpAndSettle();
  const QPointF homeTitle = contentAt(title);
  pushPage();
  tester.pump();
  for (int i = 0; i < 6; ++i) {
    tester.pump(16ms);
    EXPECT_FALSE(state(pushedTitle).lifted()) << "its view of the route never moves";
    EXPECT_TRUE(state(title).lifted());
    EXPECT_NEAR((contentAt(title) - homeTitle).manhattanLength(), 0, 1e-6);
  }
}

TEST_F(PresenceFixture, ALiftedItemWhoseContentGrowsResizesItsPlaceholder) {
  double side = 40;
  std::function<void()> grow;
  const tk::KeyRef growing = tk::valueKey("growing");
  tester.pumpAndSettle();
  nav().push(std::make_shared<CardPageRoute>([&](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<tk::Center>(tk::make<BarItemPresence>(
        _PresenceKind::item, tk::make<tk::StatefulBuilder>([&](tk::BuildContext&, const tk::StatefulBuilder::SetState& set) -> tk::WidgetRef {
          // Passes the builder's setter out to the test, so the content can be resized from
          // outside while it is lifted.
          grow = [set, &side] { set([&side] { side = 60; }); };
          return tk::make<tk::SizedBox>(side, side);
        }),
        growing));
  }));
  tester.pump();
  tester.pump(16ms);
  tester.pump(16ms);
  ASSERT_TRUE(state(growing).lifted());
  // Empty until the page has been built, so it may be called only after the pumps above.
  grow();
  // The first frame lays the content out at 60; the placeholder takes the new size over afterwards
  // and has it in the second.
  tester.pump(16ms);
  tester.pump(16ms);
  EXPECT_EQ(tester.findByKey(growing)->size(), QSizeF(60, 60)) << "the placeholder follows after the frame";
  tester.pumpAndSettle();
  EXPECT_FALSE(state(growing).lifted());
  // The growth must outlast the lift: back in its slot, the content is still 60 and not the 40 it
  // was lifted with.
  EXPECT_EQ(state(growing).contentBox()->size(), QSizeF(60, 60));
}

TEST(RenderPresenceTest, AlphaTransformAndPaintFollowThePresence) {
  struct Case {
    bool scales;
    double presence;
    int alpha;
    double scale;
    // In the table `present` and `absent` hold only at presence 1 and 0, while `painted` goes by
    // the rounded alpha. At 0.001 a box is thus neither painted nor absent.
    bool painted, present, absent;
  };
  // Alpha is presence * 255, rounded: 0.5 gives 127.5 and so 128, 0.002 gives 0.51 and so 1, 0.001
  // gives 0.255 and so 0. With scaling on, 0.002 gives 1.2 - 0.0004 = 1.1996; with it off the
  // scale stays 1.
  for (const Case& c : std::vector<Case>{{true, 1, 255, 1, true, true, false},
                                        {true, 0.5, 128, 1.1, true, false, false},
                                        {false, 0.5, 128, 1, true, false, false},
                                        {true, 0.002, 1, 1.1996, true, false, false},
                                        {true, 0.001, 0, 1.1998, false, false, false},
                                        {true, 0, 0, 1.2, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.scales << " " << c.presence);
    tk::ViewTester tester(QSizeF(100, 100));
    tester.pumpWidget(tk::make<tk::Center>(tk::make<_Presence>(c.scales, c.presence, 0.0, box())));
    auto* r = dynamic_cast<_RenderPresence*>(tester.findWidget<_Presence>()->findRenderObject());
    EXPECT_EQ(r->alpha(), c.alpha);
    EXPECT_NEAR(r->transform().m11(), c.scale, 1e-9);
    // At scale 1.1 a 40 wide box spans -2 to 42 and keeps its centre at 20. Scaled from its left
    // edge it would span 0 to 44, with the centre at 22.
    EXPECT_NEAR(r->transform().mapRect(QRectF(0, 0, 40, 40)).center().x(), 20, 1e-9) << "about the centre";
    EXPECT_EQ(r->painted(), c.painted);
    EXPECT_EQ(r->present(), c.present);
    EXPECT_EQ(r->absent(), c.absent);
  }
}

TEST(RenderPresenceTest, ThePulseSquashesAndStretches) {
  struct Case {
    double p, x, y;
  };
  // The two axes differ in mid-pulse: at 0.15 the width leads with 1.2221 to 1.2124, at 0.4 it has
  // dropped further, 0.9646 to 0.9746. At the end the curve is within 0.0007 of 1 but not exactly
  // there.
  for (const Case& c : std::vector<Case>{{0, 1, 1}, {0.15, 1.2221, 1.2124}, {0.4, 0.9646, 0.9746}, {1, 0.9993, 0.9998}}) {
    const QPointF s = _pulseAt(c.p);
    EXPECT_NEAR(s.x(), c.x, 1e-4) << c.p;
    EXPECT_NEAR(s.y(), c.y, 1e-4) << c.p;
  }
}

}  // namespace
}  // namespace tavik
