/*
 * Drives a navigation dock in a simulated view with touch, mouse and key events, and reads the
 * bar's animation values to check how its lens moves. pumpDock builds the dock, slotAt turns a
 * slot position into a window point for the pointer testers, and the dock's callback appends each
 * reported index to picked. While follows is true, that callback also stores the index in selected
 * and rebuilds, closing the loop between the dock and its host. The bar, its layout and its
 * rectangle can be read only after a dock has been pumped. Frames advance only through the
 * testers, so the order of pumps and pointer events decides what each expectation sees.
 */
#include "app/tavik_ui/dock/dock_lens.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

std::vector<NavigationDockDestination> destinations(int n) {
  // The array bounds n: at most 6 destinations can be asked for. Dividing by 5.0 spreads the six
  // glyph arguments from 0 to 1, so i = 2 gives 0.4.
  static const char* labels[] = {"Home", "Proxies", "Profiles", "Logs", "Tools", "More"};
  std::vector<NavigationDockDestination> out;
  for (int i = 0; i < n; ++i) out.push_back({Glyphs::sidebar(i / 5.0), QString::fromUtf8(labels[i])});
  return out;
}

// A dock at the bottom of a 400×300 view whose host either follows the choices or ignores them.
class DockFixture : public ::testing::Test {
 protected:
  void pumpDock(int count = 3, tk::TextDirection direction = tk::TextDirection::ltr) {
    _count = count;
    _direction = direction;
    rebuild();
  }
  // The dock is given the value of selected at this moment, so a test that changes selected must
  // rebuild before the dock can know. The callback may call this again from inside the report,
  // which means the new selection is already pumped when the pointer call returns.
  void rebuild() {
    auto dock = tk::make<NavigationDock>(destinations(_count), selected, [this](int i) {
      picked.push_back(i);
      if (follows) {
        selected = i;
        rebuild();
      }
    });
    tester.pumpWidget(tk::make<Theme>(ThemeData::create({}), tk::make<tk::Directionality>(_direction, tk::make<tk::Align>(tk::Alignment::bottomCenter(), dock))));
  }
  _FloatingNavigationBarState& bar() { return *tester.findState<_FloatingNavigationBarState>(); }
  tk::RenderBox& barBox() { return *static_cast<tk::RenderBox*>(tester.findWidget<FloatingNavigationBar>()->findRenderObject()); }
  QRectF barRect() {
    tk::RenderBox& b = barBox();
    return QRectF(b.localToGlobal(QPointF()), b.size());
  }
  // The window position of the centre of slot position p.
  QPointF slotAt(double p) {
    const QRectF r = barRect();
    // The layout measures from the start edge, inside a 4 pixel inset on each side of the bar.
    // Right to left, the same distance is taken from the right edge, so a test can use one slot
    // number for both directions.
    const double x = bar().layout().centerAt(p) + 4;
    return QPointF(_direction == tk::TextDirection::rtl ? r.right() - x : r.left() + x, r.center().y());
  }
  double pitch() { return bar().layout().pitchAt(0); }

  // The pointer testers take this view when they are constructed, so it has to be declared before
  // them.
  tk::ViewTester tester{QSizeF(400, 300)};
  tk::PointerTester touch{tester, tk::PointerDeviceKind::touch};
  tk::PointerTester mouse{tester, tk::PointerDeviceKind::mouse};
  int selected = 0;
  bool follows = true;
  std::vector<int> picked;

 private:
  int _count = 3;
  tk::TextDirection _direction = tk::TextDirection::ltr;
};

TEST_F(DockFixture, MetricsFollowTheTextScaleTheSafeInsetAndTheDestinations) {
  struct Case {
    double scale, safeBottom;
    int count;
    double barHeight, boxHeight, barWidth;
  };
  // The view is wide enough that only the cap limits the bar.
  tk::ViewTester wide{QSizeF(600, 300)};
  // Each further item adds 86 to the width: 102 for one, 188 for two, 360 for four. Six would need
  // 532 and are held at 398. The box is 29 taller than the bar without a safe inset and 42 taller
  // with an inset of 34.
  for (const Case& c : std::vector<Case>{{1, 0, 1, 62, 91, 102}, {1, 0, 4, 62, 91, 360}, {1, 0, 6, 62, 91, 398}, {1.4, 0, 3, 66, 95, 274},
                                        {1, 34, 2, 62, 104, 188}}) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.safeBottom << " " << c.count);
    // The media data is read back from the view and changed. Each round writes the scale and both
    // bottom insets, so nothing carries over from the round before.
    tk::MediaQueryData media = wide.mediaData();
    media.textScaler = tk::TextScaler::linear(c.scale);
    media.viewPadding.bottom = media.padding.bottom = c.safeBottom;
    wide.setMediaData(media);
    wide.pumpWidget(tk::make<Theme>(ThemeData::create({}),
                                    tk::make<tk::Align>(tk::Alignment::bottomCenter(), tk::make<NavigationDock>(destinations(c.count), 0, [](int) {}))));
    auto* dock = static_cast<tk::RenderBox*>(wide.findWidget<NavigationDock>()->findRenderObject());
    auto* bar = static_cast<tk::RenderBox*>(wide.findWidget<FloatingNavigationBar>()->findRenderObject());
    EXPECT_DOUBLE_EQ(dock->size().height(), c.boxHeight);
    EXPECT_DOUBLE_EQ(dock->size().width(), 600);
    EXPECT_DOUBLE_EQ(bar->size().height(), c.barHeight);
    EXPECT_DOUBLE_EQ(bar->size().width(), c.barWidth);
    EXPECT_DOUBLE_EQ(bar->localToGlobal(QPointF()).x(), (600 - c.barWidth) / 2);
  }
}

TEST_F(DockFixture, ATapMovesAndLiftsTheLensThenReportsAndLands) {
  pumpDock(3);
  EXPECT_DOUBLE_EQ(bar().lensValue(), 0);
  touch.down(slotAt(2));
  tester.pump(16ms);
  tester.pump(16ms);
  // The goal jumps to the pressed slot at once, while the lens and the lift are still on their way
  // and nothing has been reported.
  EXPECT_EQ(bar().lensGoal(), 2);
  EXPECT_GT(bar().lensValue(), 0);
  EXPECT_GT(bar().liftValue(), 0);
  EXPECT_TRUE(picked.empty());
  tester.pump(18ms);
  touch.up();
  // Checked without a pump after the release: the report comes from the release itself and doesn't
  // wait for the lens to arrive.
  EXPECT_EQ(picked, std::vector<int>{2});
  // A quick tap lets the lens finish rising and arrive before it lands.
  double most = 0, lensWhenLanding = -1, last = bar().liftValue();
  for (int i = 0; i < 100; ++i) {
    tester.pump(16ms);
    const double lift = bar().liftValue();
    most = std::max(most, lift);
    if (lift < last && lensWhenLanding < 0) lensWhenLanding = bar().lensValue();
    last = lift;
  }
  EXPECT_GE(most, 0.975);
  // The lens must be within 0.09 of slot 2, so between 1.91 and 2.09, when the lift starts to
  // fall.
  EXPECT_NEAR(lensWhenLanding, 2, 0.04 + 0.05);
  EXPECT_DOUBLE_EQ(bar().lensValue(), 2);
  EXPECT_DOUBLE_EQ(bar().liftValue(), 0);
  EXPECT_DOUBLE_EQ(bar().swellValue(), 0);

  // The selected item reports nothing.
  touch.tap(slotAt(2));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<int>{2});
}

TEST_F(DockFixture, ADragFollowsTheFingerAndClicksAtEverySlot) {
  pumpDock(3);
  touch.drag(slotAt(0), slotAt(2) - slotAt(0), 12);
  // The drag enters slots 1 and 2, hence two clicks, but only the slot it ends on is reported.
  EXPECT_EQ(bar().selectionClicks(), 2);
  EXPECT_EQ(picked, std::vector<int>{2});
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(bar().lensValue(), 2);

  // 17 pixels is no drag: the press commits the slot first pressed, without a fling.
  picked.clear();
  touch.down(slotAt(1));
  for (int i = 1; i <= 8; ++i) {
    tester.pump(8ms);
    touch.moveTo(slotAt(1) + QPointF(17.0 * i / 8, 0));
  }
  EXPECT_FALSE(bar().dragging());
  touch.up();
  EXPECT_EQ(picked, std::vector<int>{1});
  // The click count runs on from the first drag, so an unchanged 2 means this press added none.
  EXPECT_EQ(bar().selectionClicks(), 2);
}

TEST_F(DockFixture, ADragPastTheEndOvershootsALittleAndPullsTheBar) {
  pumpDock(3);
  touch.down(slotAt(1));
  double most = 0, stretch = 0;
  for (int i = 1; i <= 30; ++i) {
    // The finger ends 360 pixels from slot 1, far beyond the last slot, yet the lens may pass slot
    // 2 by no more than 0.35.
    touch.moveTo(slotAt(1) + QPointF(12.0 * i, 0));
    tester.pump(16ms);
    most = std::max(most, bar().lensValue());
    stretch = std::max(stretch, bar().stretchValue());
  }
  EXPECT_GT(most, 2.1);
  EXPECT_LE(most, 2.35);
  EXPECT_GT(stretch, 0);
  // The bound is a share of the bar height of 62, about 13.56 pixels.
  EXPECT_LT(stretch, 0.21875 * 62);
  touch.up();
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<int>{2});
  EXPECT_DOUBLE_EQ(bar().stretchValue(), 0);
  EXPECT_DOUBLE_EQ(bar().lensValue(), 2);
}

TEST_F(DockFixture, AFlingProjectsTheLensAtMostOneSlotOn) {
  struct Case {
    const char* name;
    double pitchesPerSecond;  // toward the end
    int from, to;             // slots the drag starts and ends at
    int want;
  };
  for (const Case& c : std::vector<Case>{{"fast", 8, 0, 1, 2},
                                        {"slow", 2, 0, 1, 1},
                                        {"very fast", 60, 0, 1, 2},
                                        {"back fast", -8, 2, 1, 0},
                                        {"past the end", 30, 1, 3, 3}}) {
    SCOPED_TRACE(c.name);
    // Set before pumpDock, which hands it to the dock, so the lens rests on the starting slot
    // before the drag.
    selected = c.from;
    picked.clear();
    pumpDock(4);
    tester.pumpAndSettle();
    const QPointF from = slotAt(c.from), to = slotAt(c.to);
    // At 8 pitches a second a step is 0.064 of a pitch. One slot then takes 15.6 steps, rounded up
    // to 16, and the press begins 1.024 pitches before the end slot. At 60 a step is 0.48 of a
    // pitch and 3 steps are made.
    const double step = std::abs(c.pitchesPerSecond) * pitch() * 0.008;  // pixels per 8 ms
    const int steps = std::max(3, int(std::ceil(std::abs(to.x() - from.x()) / step)));
    touch.down(QPointF(to.x() - (c.pitchesPerSecond > 0 ? 1 : -1) * steps * step, from.y()));
    for (int i = 1; i <= steps; ++i) {
      tester.pump(8ms);
      // Counting back from the end slot keeps the speed constant and puts the last move exactly on
      // it. The release follows with no time in between, so the drag ends at full speed.
      touch.moveTo(QPointF(to.x() - (c.pitchesPerSecond > 0 ? 1 : -1) * (steps - i) * step, from.y()));
    }
    touch.up();
    EXPECT_EQ(picked, std::vector<int>{c.want});
    tester.pumpAndSettle();
  }
}

TEST_F(DockFixture, ACancelledOrIgnoredChoiceSendsTheLensBack) {
  pumpDock(3);
  touch.down(slotAt(0));
  for (int i = 1; i <= 8; ++i) {
    tester.pump(16ms);
    touch.moveTo(slotAt(0) + (slotAt(2) - slotAt(0)) * (i / 8.0));
  }
  touch.cancel();
  tester.pumpAndSettle();
  EXPECT_TRUE(picked.empty());
  EXPECT_DOUBLE_EQ(bar().lensValue(), 0);

  // A host that ignores the choice leaves the lens on the released slot until it rebuilds.
  follows = false;
  touch.tap(slotAt(1));
  tester.pumpAndSettle();
  EXPECT_EQ(picked, std::vector<int>{1});
  EXPECT_DOUBLE_EQ(bar().lensValue(), 1);
  rebuild();
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(bar().lensValue(), 0);
}

TEST_F(DockFixture, HoverLeansTheLensOverTheSelectedItemAndHighlightsOthers) {
  for (const tk::TextDirection d : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    SCOPED_TRACE(d == tk::TextDirection::ltr ? "ltr" : "rtl");
    selected = 1;
    pumpDock(3, d);
    tester.pumpAndSettle();
    mouse.hover(slotAt(1.3));
    tester.pumpAndSettle();
    // The pointer is 0.3 of a slot past the centre of item 1. The lens leans by a fifth of that,
    // 0.06, and the item's content shifts by a tenth, 0.03.
    EXPECT_NEAR(bar().lensValue(), 1.06, 1e-3);
    EXPECT_NEAR(bar().swellValue(), 0.4, 1e-3);
    EXPECT_NEAR(bar().parallaxValue(1), 0.03, 1e-3);
    EXPECT_DOUBLE_EQ(bar().parallaxValue(0), 0);
    // 1.9 is nearer to slot 2, which isn't selected, so the lens returns to 1 and the highlight
    // shows instead. It leans too: 2 less a fifth of 0.1 is 1.98.
    mouse.hover(slotAt(1.9));
    tester.pumpAndSettle();
    EXPECT_DOUBLE_EQ(bar().lensValue(), 1);
    EXPECT_DOUBLE_EQ(bar().hoverShowValue(), 1);
    EXPECT_NEAR(bar().hoverValue(), 1.98, 1e-3);
    // Leaving the bar hides the highlight and settles everything.
    mouse.hover(QPointF(200, 20));
    tester.pumpAndSettle();
    EXPECT_DOUBLE_EQ(bar().hoverShowValue(), 0);
    EXPECT_DOUBLE_EQ(bar().swellValue(), 0);
    EXPECT_DOUBLE_EQ(bar().parallaxValue(2), 0);
  }
}

TEST_F(DockFixture, APressJustOffTheBarReachesItThroughTheSlop) {
  pumpDock(3);
  const QRectF r = barRect();
  // Presses 5 pixels outside either edge count and one 9 pixels above doesn't. The exact limit
  // between them isn't pinned here.
  touch.tap(QPointF(slotAt(2).x(), r.bottom() + 5));
  EXPECT_EQ(picked, std::vector<int>{2});
  touch.tap(QPointF(slotAt(1).x(), r.top() - 5));
  EXPECT_EQ(picked, (std::vector<int>{2, 1}));
  // Beyond the slop nothing is pressed.
  touch.tap(QPointF(slotAt(0).x(), r.top() - 9));
  EXPECT_EQ(picked, (std::vector<int>{2, 1}));
}

TEST_F(DockFixture, TheLensTintsOnlyTheItemsItCovers) {
  const auto tints = [this] {
    std::vector<_RenderLensTint*> out;
    // Compares the exact widget type, so each match can be cast to the tint's render object.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(_LensTint); }))
      out.push_back(static_cast<_RenderLensTint*>(e->findRenderObject()));
    return out;
  };
  for (const tk::TextDirection d : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    SCOPED_TRACE(d == tk::TextDirection::ltr ? "ltr" : "rtl");
    selected = 0;
    pumpDock(3, d);
    tester.pumpAndSettle();
    std::vector<_RenderLensTint*> t = tints();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ((std::vector<bool>{t[0]->paintedInside(), t[1]->paintedInside(), t[2]->paintedInside()}), (std::vector<bool>{true, false, false}));
    // The first item sits at the start edge, under the lens.
    const double itemCentre = t[0]->localToGlobal(QPointF(t[0]->size().width() / 2, 0)).x();
    EXPECT_NEAR(itemCentre, slotAt(0).x(), 1);
    // Lifted fully, the lens is 16 wider and taller and its content 16 % larger.
    touch.down(slotAt(0));
    // The finger stays down while the view settles, which holds the lift at its full value for the
    // measurements.
    tester.pumpAndSettle();
    const QRectF lens = t[0]->lensBounds();
    // At rest the lens is the one-item bar less the 4 pixel inset on each side: 102 - 8 = 94 wide
    // and 62 - 8 = 54 high.
    EXPECT_NEAR(lens.width(), 94 + 16, 1e-6);
    EXPECT_NEAR(lens.height(), 54 + 16, 1e-6);
    EXPECT_NEAR(t[0]->motion(1 + 0.16 * bar().liftValue()).m11(), 1.16, 1e-6);
    touch.up();
    tester.pumpAndSettle();
  }
}

TEST_F(DockFixture, TheKeyboardActivatesAnItemEvenWhenSelected) {
  pumpDock(3);
  tk::FocusManager& fm = tk::FocusManager::instance();
  // The keys go straight to the focus manager, not through the view. Which item two Tabs reach is
  // left open, so the test remembers the reported index and compares with that.
  for (int i = 0; i < 2; ++i) fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Tab, Qt::NoModifier, {}});
  tester.pump();
  fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Space, Qt::NoModifier, {}});
  fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Space, Qt::NoModifier, {}});
  tester.pump();
  // Stops the test here if nothing was reported, because the next line reads the first element.
  ASSERT_EQ(picked.size(), 1u);
  const int first = picked[0];
  // Activate the now-selected item again: reported again.
  fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Space, Qt::NoModifier, {}});
  fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, Qt::Key_Space, Qt::NoModifier, {}});
  tester.pump();
  EXPECT_EQ(picked, (std::vector<int>{first, first}));
}

}  // namespace
}  // namespace tavik
