// The unfolding scroll section in a real viewport: its geometry while folded, unfolding and
// unfolded, the child laid out for the part below the leading edge, taps reaching the child
// through the pointer tester only where it has unfolded, and which property changes relayout.
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "app/tavik_ui/shapes/reference_image.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <set>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

constexpr double kUnfolding = 300;

// A viewport `height` high holding the section over a 300-high box that records where taps
// land in it.
struct Stage {
  Stage(double height, double scrolled, std::function<void(AnimationController&)> setMotion)
      : tester(QSizeF(200, 400)) {
    setMotion(*motion);
    auto box = make<Listener>(make<SizedBox>(200.0, kUnfolding, ColoredBox(QColor(Qt::white))));
    box->onPointerDown = [this](const PointerEvent& e) { hits.push_back(e.localPosition.y()); };
    BoxDecoration decoration;
    decoration.color = QColor(Qt::lightGray);
    auto section = make<UnfoldSliver>(motion, kUnfolding, decoration, 12.0, make<SliverToBoxAdapter>(box));
    auto view = make<Scrollable>([section](BuildContext&, ScrollPosition& p) -> WidgetRef {
      return make<Viewport>(&p, std::vector<WidgetRef>{section});
    }, controller);
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<SizedBox>(200.0, height, view)));
    controller->jumpTo(scrolled);
    tester.pump();
    sliver = dynamic_cast<RenderUnfoldSliver*>(
        tester.find([](Element& e) { return dynamic_cast<const UnfoldSliver*>(&e.widget()); })->renderObject());
  }
  // The child's tap position for a tap at `y` in the viewport, or none when it misses.
  std::optional<double> tapAt(double y) {
    hits.clear();
    mouse.tap(QPointF(100, y));
    tester.pump();
    return hits.empty() ? std::nullopt : std::optional<double>(hits.front());
  }
  ViewTester tester;
  PointerTester mouse{tester};
  std::shared_ptr<AnimationController> motion =
      std::make_shared<AnimationController>(PlainTickerProvider::shared(), 300ms);
  std::shared_ptr<ScrollController> controller = std::make_shared<ScrollController>();
  std::vector<double> hits;
  RenderUnfoldSliver* sliver = nullptr;
};

void half(AnimationController& c) { c.setValue(0.5); }
void runningAtZero(AnimationController& c) {
  c.forward();
  c.stop();  // still under way, at 0
}
void unfolded(AnimationController& c) { c.setValue(1); }

}  // namespace

TEST(UnfoldSliverTest, GeometryAndHitsWhileFoldedUnfoldingAndUnfolded) {
  struct Case {
    const char* name;
    void (*setMotion)(AnimationController&);
    double height, scrolled;
    double scrollExtent, paintExtent, childOffset, childRemainingPaint;
    bool visible;
    std::vector<std::pair<double, std::optional<double>>> taps;  // viewport y → child y
  };
  const Case cases[] = {
      // Laid out for the 150 unfolded, not the 300 of the unfolding extent nor the 400 of the view.
      {"half unfolded", half, 400, 0, 150, 150, -150, 150, true, {{100, 250}, {149, 299}, {160, std::nullopt}}},
      {"running at zero", runningAtZero, 400, 0, 0, 0, -300, 0, false, {{10, std::nullopt}}},
      {"unfolded", unfolded, 400, 0, 300, 300, 0, 400, true, {{100, 100}, {290, 290}, {350, std::nullopt}}},
      // 100 scrolled past in a 50-high view: laid out for the view's 50, of the 50 unfolded below.
      {"scrolled, little room", half, 50, 100, 150, 50, -150, 50, true, {{20, 270}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s(c.height, c.scrolled, c.setMotion);
    ASSERT_NE(s.sliver, nullptr);
    const SliverGeometry& g = s.sliver->geometry();
    EXPECT_DOUBLE_EQ(g.scrollExtent, c.scrollExtent);
    EXPECT_DOUBLE_EQ(g.paintExtent, c.paintExtent);
    EXPECT_DOUBLE_EQ(g.hitTestExtent, c.paintExtent);
    EXPECT_EQ(g.visible, c.visible);
    EXPECT_DOUBLE_EQ(s.sliver->childOffset(), c.childOffset);
    EXPECT_DOUBLE_EQ(s.sliver->child()->sliverConstraints().remainingPaintExtent, c.childRemainingPaint);
    if (c.setMotion == unfolded) {
      // Steps aside: the child's own geometry.
      const SliverGeometry& cg = s.sliver->child()->geometry();
      EXPECT_EQ(g.scrollExtent, cg.scrollExtent);
      EXPECT_EQ(g.paintExtent, cg.paintExtent);
      EXPECT_EQ(g.hasVisualOverflow, cg.hasVisualOverflow);
    }
    for (const auto& [y, expected] : c.taps) {
      SCOPED_TRACE(y);
      EXPECT_EQ(s.tapAt(y), expected);
    }
  }
}

// A lazy list of 50-high rows under the section: which rows exist while it unfolds. The list
// is laid out from the part the leading edge shows (the rows folded away above are never built)
// to where the viewport's cache ends or the unfolded part does, whichever comes first.
TEST(UnfoldSliverTest, WhileRunningOnlyRowsTheCacheReachesOfTheUnfoldedPartAreBuilt) {
  struct Case {
    const char* name;
    double height, scrolled, value;
    int firstBuilt, lastBuilt;
    std::optional<int> tappedRow;  // at viewport y 20
    double unfolding = kUnfolding;
    double before = 0;  // height of a box above the section
  };
  const Case cases[] = {
      // 300 of unfolding extent half unfolded in a 400-high view: rows 3 to 5, those shown.
      {"half, at the top", 400, 0, 0.5, 3, 5, 3},
      // 100 scrolled past in a 50-high view, shifted up by 150: the shown rows and the cache's
      // 100 above the leading edge, up to the extent's end past the view's own remaining 50.
      {"half, scrolled, little room", 50, 100, 0.5, 3, 5, 5},
      // 5,000 of unfolding extent, 2,500 shown: the view's 400 and the cache's 250 below it.
      {"long, half", 400, 0, 0.5, 50, 62, 50, 5000},
      // Below a 500-high box the cache reaches 150 into the section: rows 0 to 3 of the 270 shown.
      {"below the view", 400, 0, 0.9, 0, 3, std::nullopt, kUnfolding, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTester tester(QSizeF(200, 400));
    auto motion = std::make_shared<AnimationController>(PlainTickerProvider::shared(), 300ms);
    motion->setValue(c.value);
    auto controller = std::make_shared<ScrollController>();
    std::set<int> built;
    std::vector<int> tapped;
    auto list = make<SliverList>(
        [&](BuildContext&, int index) -> WidgetRef {
          built.insert(index);
          auto row = make<Listener>(make<SizedBox>(200.0, 50.0, ColoredBox(QColor(Qt::white))));
          row->onPointerDown = [&tapped, index](const PointerEvent&) { tapped.push_back(index); };
          return row;
        },
        200, 50.0);
    BoxDecoration decoration;
    auto section = make<UnfoldSliver>(motion, c.unfolding, decoration, 12.0, list);
    auto above = make<SliverToBoxAdapter>(make<SizedBox>(200.0, c.before));
    // A tall box after the section lets the view scroll past it.
    auto after = make<SliverToBoxAdapter>(make<SizedBox>(200.0, 1000.0));
    auto view = make<Scrollable>([above, section, after](BuildContext&, ScrollPosition& p) -> WidgetRef {
      return make<Viewport>(&p, std::vector<WidgetRef>{above, section, after});
    }, controller);
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<SizedBox>(200.0, c.height, view)));
    controller->jumpTo(c.scrolled);
    tester.pump();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(*built.begin(), c.firstBuilt);
    EXPECT_EQ(*built.rbegin(), c.lastBuilt);
    PointerTester mouse{tester};
    mouse.tap(QPointF(100, 20));
    tester.pump();
    EXPECT_EQ(tapped.empty() ? std::nullopt : std::optional<int>(tapped.front()), c.tappedRow);
    EXPECT_LE(tapped.size(), 1u);
  }
}

TEST(UnfoldSliverTest, EachTickOfTheMotionLaysTheSectionOutAgain) {
  Stage s(400, 0, [](AnimationController&) {});
  EXPECT_EQ(s.sliver->geometry().scrollExtent, 0);
  s.motion->forward();
  s.tester.pump();
  s.tester.pump(150ms);
  EXPECT_NEAR(s.sliver->geometry().scrollExtent, 150, 1e-9);
  EXPECT_NEAR(s.sliver->childOffset(), -150, 1e-9);
  s.tester.pump(200ms);
  EXPECT_EQ(s.motion->status(), AnimationStatus::completed);
  EXPECT_EQ(s.sliver->geometry().scrollExtent, kUnfolding);
  EXPECT_EQ(s.sliver->childOffset(), 0);
  // Folding again: the extent shrinks back and taps below the shown part miss.
  s.motion->reverse();
  s.tester.pump();
  s.tester.pump(225ms);
  EXPECT_NEAR(s.sliver->geometry().scrollExtent, 75, 1e-9);
  s.motion->stop();  // held folding, while the taps take their time
  EXPECT_EQ(s.tapAt(80), std::nullopt);
  EXPECT_EQ(s.tapAt(50), std::optional<double>(275));
}

TEST(UnfoldSliverTest, PropertyChangesRelayoutOrRepaintOnlyAsNeeded) {
  Stage s(400, 0, half);
  RenderUnfoldSliver& r = *s.sliver;
  BoxDecoration other = r.decoration();
  other.color = QColor(Qt::darkGray);
  auto otherMotion = std::make_shared<AnimationController>(PlainTickerProvider::shared(), 300ms);
  struct Change {
    const char* name;
    std::function<void()> apply;
    bool layout, paint;
  };
  const Change changes[] = {
      {"the same decoration", [&] { r.setDecoration(r.decoration()); }, false, false},
      {"a new decoration", [&] { r.setDecoration(other); }, false, true},
      {"the same reach", [&] { r.setReach(r.reach()); }, false, false},
      {"a new reach", [&] { r.setReach(40); }, false, true},
      {"the same extent", [&] { r.setUnfoldingExtent(kUnfolding); }, false, false},
      {"a new extent", [&] { r.setUnfoldingExtent(200); }, true, true},
      {"the same motion", [&] { r.setMotion(s.motion); }, false, false},
      {"another motion", [&] { r.setMotion(otherMotion); }, true, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    s.tester.pump();
    ASSERT_FALSE(r.needsLayout());
    ASSERT_FALSE(r.needsPaint());
    c.apply();
    EXPECT_EQ(r.needsLayout(), c.layout);
    EXPECT_EQ(r.needsPaint() || r.needsLayout(), c.paint);
  }
  // The old motion no longer drives it; the new one does.
  s.tester.pump();
  s.motion->setValue(0.9);
  EXPECT_FALSE(r.needsLayout());
  otherMotion->setValue(0.25);
  EXPECT_TRUE(r.needsLayout());
  s.tester.pump();
  EXPECT_DOUBLE_EQ(r.geometry().scrollExtent, 50);
}

// The look of a group unfolding under its header: the rounded decoration reaching above the
// section, the rows sliding out from under the header, clipped to the unfolded part, and what
// follows moving down with it. Frames at 0.25, 0.5 and 0.75 unfolding, then unfolded.
TEST(UnfoldSliverPictureTest, UnfoldingStrip) {
  const QSizeF size(120, 200);
  const QColor bands[] = {QColor(70, 120, 200), QColor(220, 120, 60), QColor(60, 160, 90), QColor(150, 90, 190)};
  auto rows = [&] {
    std::vector<WidgetRef> cells;
    for (const QColor& c : bands)
      cells.push_back(make<Padding>(EdgeInsets{10, 5, 10, 5}, make<SizedBox>(100.0, 20.0, ColoredBox(c))));
    auto column = make<Column>(cells);
    column->mainAxisSize = MainAxisSize::min;
    return column;  // 4 × 30 = 120 high
  };
  BoxDecoration decoration;
  decoration.color = QColor(225, 225, 232);
  decoration.borderRadius = BorderRadius::circular(10);
  QImage strip(int(size.width()) * 4, int(size.height()), QImage::Format_ARGB32);
  strip.fill(Qt::black);
  QPainter p(&strip);
  const std::pair<double, AnimationStatus> moments[] = {{0.25, AnimationStatus::forward},
                                                        {0.5, AnimationStatus::forward},
                                                        {0.75, AnimationStatus::forward},
                                                        {1, AnimationStatus::completed}};
  for (size_t i = 0; i < std::size(moments); ++i) {
    ViewTester tester(size);
    auto header = make<SliverToBoxAdapter>(make<SizedBox>(120.0, 40.0, ColoredBox(QColor(40, 40, 48))));
    auto after = make<SliverToBoxAdapter>(make<SizedBox>(120.0, 30.0, ColoredBox(QColor(200, 60, 60))));
    auto section = make<UnfoldSliver>(constantAnimation(moments[i].first, moments[i].second), 120.0, decoration, 14.0,
                                      make<SliverToBoxAdapter>(rows()));
    auto view = make<Scrollable>([=](BuildContext&, ScrollPosition& pos) -> WidgetRef {
      return make<Viewport>(&pos, std::vector<WidgetRef>{header, section, after});
    });
    tester.pumpWidget(ColoredBox(QColor(Qt::white), view));
    p.drawImage(QPointF(double(i) * size.width(), 0), tester.render());
  }
  p.end();
  expectMatchesReference(strip, "unfold_strip");
}
