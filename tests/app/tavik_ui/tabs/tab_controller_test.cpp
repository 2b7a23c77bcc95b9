/*
 * Checks a tab controller's index, position and notifications through an animated change, a direct
 * set, a one-tab controller and disposal. The rig's listener stores indexIsChanging at each call,
 * so one list shows both how often the controller notified and in which phase. Animations advance
 * only when a test pumps the tester.
 */
#include "app/tavik_ui/tabs/tab_controller.h"

#include "toolkit/animation/ticker.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

struct Rig {
  tk::ViewTester tester;  // drives the frame clock by hand
  // Starting at tab 1 leaves room to move both ways and makes a previousIndex of 1 distinct from
  // zero.
  TabController controller{1, 4, tk::PlainTickerProvider::shared()};
  std::vector<bool> heard;  // indexIsChanging at each notification
  Rig() {
    controller.addListener([this] { heard.push_back(controller.indexIsChanging()); });
  }
  double position() const { return controller.animation()->value(); }
};

TEST(TabControllerTest, AnimatedChangeNotifiesAtItsStartAndEnd) {
  Rig r;
  r.controller.animateTo(3);
  // The index is the target from the start; only the position travels.
  EXPECT_EQ(r.controller.index(), 3);
  EXPECT_EQ(r.controller.previousIndex(), 1);
  EXPECT_EQ(r.heard, (std::vector<bool>{true}));
  r.tester.pump();
  r.tester.pump(150ms);
  EXPECT_GT(r.position(), 1);
  EXPECT_LT(r.position(), 3);
  EXPECT_NE(r.controller.offset(), 0);
  // 150 + 200 ms lies past the animation's end, which brings the second notification.
  r.tester.pump(200ms);
  EXPECT_EQ(r.position(), 3);
  EXPECT_EQ(r.heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.controller.offset(), 0);
}

TEST(TabControllerTest, SettingTheIndexMovesAtOnce) {
  Rig r;
  r.controller.setIndex(0);
  EXPECT_EQ(r.position(), 0);
  EXPECT_EQ(r.controller.previousIndex(), 1);
  EXPECT_EQ(r.heard, (std::vector<bool>{false}));
  r.controller.setIndex(0);  // the same tab: nothing
  EXPECT_EQ(r.heard.size(), 1u);

  // The position is index plus offset, here 0 + 0.5; the index does not follow.
  r.controller.setOffset(0.5);
  EXPECT_EQ(r.position(), 0.5);
  EXPECT_EQ(r.controller.index(), 0);
}

TEST(TabControllerTest, OneTabIgnoresChanges) {
  tk::ViewTester tester;
  TabController single(0, 1, tk::PlainTickerProvider::shared());
  int heard = 0;
  single.addListener([&] { ++heard; });
  single.animateTo(1);
  single.setIndex(1);
  EXPECT_EQ(single.index(), 0);
  EXPECT_EQ(heard, 0);
}

TEST(TabControllerTest, DisposingDuringAChangeTellsNoOneAfterwards) {
  Rig r;
  r.controller.animateTo(2);
  r.tester.pump();
  r.tester.pump(100ms);
  r.controller.dispose();
  EXPECT_EQ(r.controller.animation(), nullptr);
  // Long enough for the change to have ended, yet its closing `false` is never heard.
  r.tester.pump(500ms);
  EXPECT_EQ(r.heard, (std::vector<bool>{true}));
  r.controller.animateTo(3);  // a disposed controller does nothing
  EXPECT_EQ(r.heard.size(), 1u);
}

}  // namespace
}  // namespace tavik
