/*
 * Drives a tab view and its controller frame by frame and checks where each page stands, which
 * state object it holds and what the controller reports. The rig mounts four keyed pages in a view
 * exactly one page wide; a test then changes the controller or drags the view, pumps frames, and
 * reads the outcome from the page controller, the page keys or the semantics tree. Page states
 * number themselves as they are made, so a state that was thrown away and rebuilt shows up as a
 * different serial.
 */
#include "app/tavik_ui/tabs/tab_bar_view.h"

#include "toolkit/animation/ticker.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <set>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The key compares by its text, so "page 2" made in a later call still finds the page mounted
// earlier, while "new 2" is a different child to the view.
tk::KeyRef pageKey(const char* prefix, int i) { return tk::valueKey(QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)); }

// A page labelled by its index whose state is numbered in the order states are made.
class CountedPage final : public tk::StatefulWidget {
 public:
  CountedPage(int page, tk::KeyRef key) : tk::StatefulWidget(std::move(key)), page(page) {}
  int page;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class CountedPageState final : public tk::State<CountedPage> {
 public:
  // The count runs on across the tests of the process, so serials are meaningful only when
  // compared with each other. The first state gets 1, which leaves 0 free to mean "not built" in
  // serial().
  static inline int made = 0;
  const int serial = ++made;
  tk::WidgetRef build(tk::BuildContext&) override {
    tk::SemanticsProperties label;
    label.label = QStringLiteral("page %1").arg(widget().page);
    return tk::make<tk::SizedBox>(400.0, 300.0, tk::make<tk::Semantics>(label, tk::ColoredBox(QColor(40 * widget().page, 0, 0))));
  }
};

std::unique_ptr<tk::StateBase> CountedPage::createState() const { return std::make_unique<CountedPageState>(); }

// Four pages 400 wide in a view of their size.
struct ViewRig {
  explicit ViewRig(int initial) : controller(initial, 4, tk::PlainTickerProvider::shared()) { pump("page"); }
  // Pumping again with another prefix hands the same view and controller a list of children under
  // other keys.
  void pump(const char* prefix) {
    std::vector<tk::WidgetRef> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(tk::make<CountedPage>(i, pageKey(prefix, i)));
    tester.pumpWidget(tk::make<TabBarView>(&controller, pages));
  }
  // The serial of page `i`'s state, 0 while it is not built.
  int serial(int i) {
    // The cast holds because pageKey() keys are put on CountedPage widgets only. Pages mounted
    // under another prefix are not found here and read as 0.
    tk::Element* e = tester.findByKey(pageKey("page", i));
    return e ? static_cast<CountedPageState*>(e->stateBase())->serial : 0;
  }
  // The pages built now, by their index, with their left edge in the view.
  std::map<int, double> shown(const char* prefix = "page") {
    std::map<int, double> out;
    // With pages as wide as the view, a page at rest has its left edge at 0, its right-hand
    // neighbour at 400, and a page half scrolled out to the left is at -200.
    for (int i = 0; i < 4; ++i)
      if (tk::Element* e = tester.findByKey(pageKey(prefix, i)))
        out[i] = static_cast<tk::RenderBox*>(e->findRenderObject())->localToGlobal(QPointF()).x();
    return out;
  }
  _TabBarViewState& view() { return *tester.findState<_TabBarViewState>(); }
  tk::ViewTester tester{QSizeF(400, 300)};
  TabController controller;
};

TEST(TabBarViewTest, AJumpSlidesAcrossOnePageOnly) {
  struct Case {
    int from, to;
    std::set<int> seen;
  };
  for (const Case& c : std::vector<Case>{{0, 3, {0, 3}}, {3, 0, {0, 3}}, {1, 2, {1, 2}}, {2, 1, {1, 2}}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    ViewRig r(c.from);
    r.tester.pumpAndSettle();
    EXPECT_EQ(r.shown(), (std::map<int, double>{{c.from, 0.0}}));
    r.controller.animateTo(c.to);
    std::set<int> seen;
    bool bothInView = false;
    // Sampling frame by frame catches pages that are built only in passing: on the way from 0 to
    // 3, page 1 appearing in a single frame would land in `seen` and fail the comparison.
    for (int i = 0; i < 30; ++i) {
      r.tester.pump(16ms);
      const std::map<int, double> s = r.shown();
      for (const auto& [page, x] : s) seen.insert(page);
      // Near the ends of the slide only one page may be built, so the distance is checked on
      // frames holding both, and `bothInView` proves there was at least one.
      if (s.size() == 2 && s.count(c.from) && s.count(c.to)) {
        bothInView = true;
        // The target comes in from the side it lies on.
        EXPECT_NEAR(s.at(c.to) - s.at(c.from), c.to > c.from ? 400 : -400, 1e-6);
      }
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_TRUE(bothInView);
    r.tester.pumpAndSettle();
    EXPECT_FALSE(r.view().warping());
    EXPECT_EQ(r.view().pageController()->page(), c.to);
    EXPECT_EQ(r.shown(), (std::map<int, double>{{c.to, 0.0}}));
    // Afterwards the pages stand in their usual order.
    r.view().pageController()->jumpToPage(1);
    // Without the warp's order, page 1 must be found at slot 1 again, whichever two pages took
    // part in the jump.
    r.tester.pump();
    EXPECT_EQ(r.shown(), (std::map<int, double>{{1, 0.0}}));
  }
}

TEST(TabBarViewTest, PagesKeepTheirStateThroughAJump) {
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 3}, {3, 0}, {1, 3}}) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    ViewRig r(from);
    r.tester.pumpAndSettle();
    const int left = r.serial(from);
    ASSERT_NE(left, 0);
    r.controller.animateTo(to);
    // Takes the target's serial from the first frame it is built in; later frames and the settled
    // view must show the same one.
    int arrived = 0;
    for (int i = 0; i < 30; ++i) {
      r.tester.pump(16ms);
      // The page being left slides out as itself, though it now stands beside the target.
      if (r.serial(from)) {
        // Once it has slid out the page may no longer be built and would read 0, so the check
        // applies only while it is there.
        EXPECT_EQ(r.serial(from), left) << "frame " << i;
      }
      if (!arrived) arrived = r.serial(to);
      if (arrived) {
        EXPECT_EQ(r.serial(to), arrived) << "frame " << i;
      }
    }
    r.tester.pumpAndSettle();
    // Put back in their usual order, the target keeps the state it came in with.
    ASSERT_NE(arrived, 0);
    EXPECT_EQ(r.serial(to), arrived);
    EXPECT_FALSE(r.view().warping());
  }
}

TEST(TabBarViewTest, EachPageIsATabPanel) {
  ViewRig r(1);
  r.tester.pumpAndSettle();
  auto panels = [&r] {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(r.tester.view().renderView());
    std::vector<tk::SemanticsNode> out;
    tree.find([&out](const tk::SemanticsNode& n) {
      if (n.isTabPanel) out.push_back(n);
      // Returning false keeps the search going, so the whole tree is visited and each tab panel is
      // collected, not just the first.
      return false;
    });
    return out;
  };
  std::vector<tk::SemanticsNode> shown = panels();
  ASSERT_EQ(shown.size(), 1u);
  // A node of its own, holding what its page tells.
  EXPECT_EQ(shown[0].label, "page 1");
  EXPECT_EQ(shown[0].rect, QRectF(0, 0, 400, 300));
  // The offset is in pixels: 600 over 400-wide pages is page 1.5, which puts page 1 at 400 - 600 =
  // -200 and page 2 at 800 - 600 = 200.
  r.view().pageController()->jumpTo(600);
  r.tester.pump();
  shown = panels();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].label, "page 1");
  EXPECT_EQ(shown[0].rect, QRectF(-200, 0, 400, 300));
  EXPECT_EQ(shown[1].label, "page 2");
}

TEST(TabBarViewTest, SettingTheIndexMovesThePositionAtOnceAndThePagesAfter) {
  ViewRig r(0);
  r.tester.pumpAndSettle();
  r.controller.setIndex(2);
  // The animation value is what a tab bar would follow. It is already at 2 before a frame has run,
  // while the pages are still under way 100 ms later.
  EXPECT_EQ(r.controller.animation()->value(), 2);
  r.tester.pump();
  r.tester.pump(100ms);
  const double mid = r.view().pageController()->page();
  EXPECT_GT(mid, 1);
  EXPECT_LT(mid, 2);
  r.tester.pumpAndSettle();
  EXPECT_EQ(r.view().pageController()->page(), 2);
  EXPECT_EQ(r.controller.index(), 2);
}

TEST(TabBarViewTest, ADragMovesTheOffsetAndSettlingMovesTheIndex) {
  ViewRig r(2);
  r.tester.pumpAndSettle();
  tk::PointerTester touch(r.tester, tk::PointerDeviceKind::touch);
  // The last argument keeps the finger down until up(). 220 of 400 pixels is 0.55 of a page, so
  // 2.55 is the furthest the view can get; the lower bound allows for movement that does not
  // scroll.
  touch.drag(QPointF(300, 150), QPointF(-220, 0), 10, false);
  r.tester.pump();
  const double page = r.view().pageController()->page();
  EXPECT_GT(page, 2.3);
  EXPECT_LT(page, 2.6);
  EXPECT_EQ(r.controller.index(), 2);
  // While the finger holds the page between two tabs the index stays at 2 and the offset carries
  // the fraction; only settling turns it into index 3 with offset 0.
  EXPECT_NEAR(r.controller.offset(), page - 2, 1e-9);
  touch.up();
  r.tester.pumpAndSettle();
  EXPECT_EQ(r.controller.index(), 3);
  EXPECT_EQ(r.controller.offset(), 0);
  EXPECT_EQ(r.view().pageController()->page(), 3);
}

TEST(TabBarViewTest, ChildrenReplacedDuringAWarpTakeOverWhenItEnds) {
  ViewRig r(0);
  r.tester.pumpAndSettle();
  r.controller.animateTo(3);
  r.tester.pump();
  r.tester.pump(100ms);
  ASSERT_TRUE(r.view().warping());
  r.pump("new");
  r.tester.pump(16ms);
  // The new children wait: during the warp the view goes on showing the pages it started with, so
  // the slide is not broken by the swap.
  EXPECT_TRUE(r.shown("new").empty());
  EXPECT_FALSE(r.shown().empty());
  r.tester.pumpAndSettle();
  EXPECT_EQ(r.shown("new"), (std::map<int, double>{{3, 0.0}}));
}

}  // namespace
}  // namespace tavik
