// Goo outlines against analytic shapes, and the goo surface gathering its panes into one shape.
#include "../shapes/reference_image.h"
#include "app/tavik_ui/goo/goo_outline.h"
#include "app/tavik_ui/goo/goo_surface.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/spring/elastic_press.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace goo_detail;

// Checks the outline geometry on shapes simple enough to work out by hand, then mounts surfaces
// with panes and checks that they use it. Distances are negative inside a shape, 0 on its edge and
// positive outside; necks and bridges fill the space between two shapes that come within the blend
// radius. A surface sorts its panes into rows, joins neighbours within a row, caches the resulting
// outline and, when it has glass, passes the same shapes to one glass layer. The surface tests
// rely on the paddings and gaps set in the shared helper.
TEST(GooOutlineTest, DistancesAndSmoothMinimum) {
  const QRectF r(0, 0, 100, 40);
  EXPECT_DOUBLE_EQ(roundedDistance(r, QPointF(50, 20), 10), -20);
  EXPECT_DOUBLE_EQ(roundedDistance(r, QPointF(50, 0), 10), 0);
  EXPECT_DOUBLE_EQ(roundedDistance(r, QPointF(50, -5), 10), 5);
  // Beyond a corner the distance is to the corner circle; a radius over half the side is capped.
  EXPECT_NEAR(roundedDistance(r, QPointF(-10, -10), 10), std::hypot(20.0, 20.0) - 10, 1e-12);
  // A pill's radius is half its shorter side, 20 here, so the tip of its left cap is at (0, 20).
  EXPECT_DOUBLE_EQ(pillDistance(r, QPointF(0, 20)), 0);
  // 500 is capped to 20, which makes the rounded rectangle the same shape as the pill.
  EXPECT_DOUBLE_EQ(roundedDistance(r, QPointF(0, 20), 500), pillDistance(r, QPointF(0, 20)));
  // The values are 4 apart, more than the blend of 2, so nothing is blended; the swapped call
  // shows that order does not matter.
  EXPECT_DOUBLE_EQ(smoothMin(1, 5, 2), 1);  // far apart: the minimum
  EXPECT_DOUBLE_EQ(smoothMin(5, 1, 2), 1);
  // Only 0.5 apart, so the result dips below both values, and that dip is what draws two close
  // shapes together.
  EXPECT_LT(smoothMin(1, 1.5, 2), 1);  // close: below both
}

TEST(GooOutlineTest, NecksFormOnlyWhereThePillsComeClose) {
  const QRectF a(0, 0, 60, 30);
  struct Case {
    const char* name;
    QRectF b;
    double k;
    bool neck;
  };
  // The first pill ends at x = 60, so the gaps are 2, 8 and 4. A gap equal to the blend radius
  // already gives no neck, and neither does a blend of 0. In the last case the cap centres of the
  // first lie at 15 and 45 and the second's begin at 35, so the pills overlap too far for a neck.
  const Case cases[] = {
      {"gap smaller than the blend", QRectF(62, 0, 60, 30), 8, true},
      {"gap of the blend radius", QRectF(68, 0, 60, 30), 8, false},
      {"no blend", QRectF(64, 0, 60, 30), 0, false},
      {"cap centres overlap", QRectF(20, 0, 60, 30), 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath n = neck(a, c.b, c.k);
    EXPECT_EQ(!n.isEmpty(), c.neck);
    // The outline takes one blend radius per neighbouring pair, so two shapes need one.
    const QPainterPath outline = gooOutline({a, c.b}, {c.k});
    const QPointF gap((a.right() + c.b.left()) / 2, 15);
    // The last case has no gap, so its midpoint says nothing about a neck.
    if (c.b.left() > a.right()) {
      EXPECT_EQ(outline.contains(gap), c.neck);
    }
  }
  // The neck is narrower than the pills and grows with the blend radius.
  const QRectF b(62, 0, 60, 30);
  const QRectF thin = neck(a, b, 8).boundingRect(), thick = neck(a, b, 16).boundingRect();
  EXPECT_LT(thin.height(), 30);
  EXPECT_LT(thin.height(), thick.height());
}

TEST(GooOutlineTest, PairOutlineSwallowsBridgesOrJustUnites) {
  const QRectF big(0, 0, 200, 100);
  // Deep inside: the larger shape alone (first a containing b, then b containing a).
  EXPECT_GE(gooPairDepth(big, QRectF(80, 40, 40, 20), 16, 8), 0);
  // The outline is exactly the large shape: a swallowed one leaves no bulge or hole.
  EXPECT_EQ(gooPairOutline(big, QRectF(80, 40, 40, 20), true, 16, 8).boundingRect(), big);
  // With the arguments swapped the result is still the larger shape, so the caller need not sort
  // the two.
  EXPECT_EQ(gooPairOutline(QRectF(80, 40, 40, 20), big, true, 8, 8).boundingRect(), big);
  // Near the edge: a bridge fills between the two.
  const QRectF pill(205, 40, 40, 20);
  // The pill begins 5 to the right of the large shape, and (202.5, 50) is the middle of that gap
  // at the pill's mid-height, covered only if something bridges it.
  const QPainterPath bridged = gooPairOutline(big, pill, false, 16, 12);
  EXPECT_TRUE(bridged.contains(QPointF(202.5, 50)));
  EXPECT_FALSE(bridge(big, pill, 64, 16, 12, 0.15).isEmpty());
  // No blend or an empty b: the plain union.
  EXPECT_TRUE(bridge(big, pill, 64, 16, 0, 0.15).isEmpty());
  // A rectangle without width gives no bridge even at bridging distance, so an empty pane pulls
  // nothing out of its neighbour.
  EXPECT_TRUE(bridge(big, QRectF(205, 40, 0, 20), 64, 16, 12, 0.15).isEmpty());
  // The same point with a blend of 0 stays uncovered: a plain union does not fill the gap.
  EXPECT_FALSE(gooPairOutline(big, pill, true, 16, 0).contains(QPointF(202.5, 50)));
  // Far away: nothing is touched, no bridge.
  EXPECT_TRUE(bridge(big, QRectF(400, 40, 40, 20), 64, 16, 12, 0.15).isEmpty());
}

TEST(GooOutlineTest, DouglasPeuckerKeepsOnlyPointsOffTheChord) {
  const std::vector<QPointF> two{{0, 0}, {10, 0}};
  // Two points are the smallest input and come back as they are.
  EXPECT_EQ(douglasPeucker(two, 0.1), two);
  const std::vector<QPointF> line{{0, 0}, {5, 0}, {10, 0}};
  EXPECT_EQ(douglasPeucker(line, 0.1), (std::vector<QPointF>{{0, 0}, {10, 0}}));
  const std::vector<QPointF> bent{{0, 0}, {2.5, 1.02}, {5, 2}, {10, 0}};
  // (5, 2) is 2 off the chord from (0, 0) to (10, 0) and is kept. (2.5, 1.02) is then measured
  // against the chord from (0, 0) to (5, 2), which passes through (2.5, 1); about 0.02 is under
  // the tolerance of 0.1, so it goes.
  EXPECT_EQ(douglasPeucker(bent, 0.1), (std::vector<QPointF>{{0, 0}, {5, 2}, {10, 0}}));
  // A chord of no length has no direction to measure against, so the distance to its point is
  // used: 3, 4, 5.
  EXPECT_DOUBLE_EQ(offChord({0, 0}, {0, 0}, {3, 4}), 5);
}

TEST(GooSurfaceTest, MembersFormRowsAndOnlyRowNeighboursJoin) {
  const auto ordered = RenderGooSurface::rows({{0, QRectF(100, 0, 40, 30)}, {0, QRectF(0, 50, 40, 30)},
                                               {0, QRectF(0, 2, 40, 30)}, {0, QRectF(10, 10, 0, 30)}});
  ASSERT_EQ(ordered.size(), 3u);  // the empty one is dropped
  // The tops are 2 and 0, yet both belong to one row and are ordered by their left edge; sorting
  // by top alone would put the pane at x = 100 first.
  EXPECT_EQ(ordered[0].rect.left(), 0);
  EXPECT_EQ(ordered[1].rect.left(), 100);
  EXPECT_EQ(ordered[2].rect.top(), 50);
}

// Goo panes laid out in a column of rows on a surface; elastic panes swell while pressed, as
// the kit's buttons do.
tk::WidgetRef surface(std::optional<LiquidGlassStyle> glass, std::vector<std::vector<double>> rows, const tk::KeyRef& key,
                      bool elastic = false) {
  // Each inner list is one row of pane widths; a width of 0 is allowed and makes an empty pane.
  std::vector<tk::WidgetRef> lines;
  for (const auto& widths : rows) {
    std::vector<tk::WidgetRef> panes;
    for (double w : widths) {
      if (!elastic) {
        panes.push_back(tk::make<GooPane>(tk::make<tk::SizedBox>(w, 32.0)));
        continue;
      }
      auto content = tk::make<tk::Listener>(tk::SizedBox::expand());
      content->behavior = tk::HitTestBehavior::opaque;
      panes.push_back(tk::make<ElasticPress>(tk::make<GooPane>(tk::make<tk::SizedBox>(w, 32.0, content))));
    }
    auto row = tk::make<tk::Row>(panes);
    // Panes in a row are 2 apart and rows are 6 apart. Both gaps are below the resting reach of 8,
    // so only the grouping into rows keeps the rows from joining.
    row->spacing = 2;
    row->mainAxisSize = tk::MainAxisSize::min;
    lines.push_back(row);
  }
  auto column = tk::make<tk::Column>(lines);
  column->spacing = 6;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  // The padding of 8 puts the first pane at (8, 8) in the surface; the points in the tests below
  // are built on that.
  auto s = tk::make<GooSurface>(std::move(glass), QColor(0x1E, 0x88, 0xE5), tk::make<tk::Padding>(tk::EdgeInsets{8, 8, 8, 8}, column));
  s->shadows = {tk::BoxShadow{QColor(0, 0, 0, 80), QPointF(0, 3), 8, 0}};
  // The alignment lets the surface keep its own size at the top left, so view and surface
  // coordinates agree.
  return tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::KeyedSubtree>(s, key));
}

// Gives null when the key leads to another kind of render object, so callers assert on it before
// use.
RenderGooSurface* surfaceOf(tk::ViewTester& tester, const tk::KeyRef& key) {
  return dynamic_cast<RenderGooSurface*>(tester.renderBoxOf(key));
}

TEST(GooSurfaceTest, PanesInARowFlowTogetherAndTheOutlineIsCached) {
  const tk::KeyRef key = tk::valueKey(1);
  tk::ViewTester tester(QSizeF(260, 100));
  tester.pumpWidget(tk::ColoredBox(Qt::white, surface(std::nullopt, {{60, 60, 0}, {60}}, key)));
  RenderGooSurface* s = surfaceOf(tester, key);
  ASSERT_TRUE(s);
  tester.render();
  // Three panes remain once the empty one is dropped, which leaves two joins.
  EXPECT_EQ(s->lastJoins(), (std::vector<double>{8, 0}));  // a neck in the row, none across rows
  EXPECT_TRUE(s->lastOutline().contains(QPointF(8 + 61, 8 + 16)));  // the 2-pixel gap is bridged
  const int builds = s->outlineBuilds();
  // Forces a repaint with unchanged geometry; the build count must stand still, or the cache is
  // not used.
  s->markNeedsPaint();
  tester.pump();
  tester.render();
  EXPECT_EQ(s->outlineBuilds(), builds);
  expectMatchesReference(tester.render(), "goo_fill");
  // With glass the shape is one glass pane; taking the glass away lets go of its layer.
  tester.pumpWidget(tk::ColoredBox(Qt::white, surface(LiquidGlassStyle::regular(ThemeData::create()->colorScheme), {{60, 60, 0}, {60}}, key)));
  s = surfaceOf(tester, key);
  EXPECT_TRUE(s->pane().layer());
  EXPECT_TRUE(s->alwaysNeedsCompositing());
  EXPECT_TRUE(s->pane().layer()->isGoo);
  // Three again: the zero-width pane is not passed to the glass either.
  EXPECT_EQ(s->pane().layer()->goo[24], 3);
  // Relative to the layer's rectangle and not to the surface, where the same point would be (38,
  // 24).
  EXPECT_EQ(s->pane().layer()->glow.center, QPointF(30, 16));  // the first pane's centre
  tester.pumpWidget(tk::ColoredBox(Qt::white, surface(std::nullopt, {{60, 60, 0}, {60}}, key)));
  EXPECT_FALSE(s->pane().layer());
  EXPECT_FALSE(s->alwaysNeedsCompositing());
}

TEST(GooSurfaceTest, APressedPaneSwellsReachesItsNeighbourAndGlowsWhereItIsHeld) {
  using namespace std::chrono_literals;
  const tk::KeyRef key = tk::valueKey(3);
  tk::ViewTester tester(QSizeF(260, 100));
  tester.pumpWidget(
      tk::ColoredBox(Qt::white, surface(LiquidGlassStyle::regular(ThemeData::create()->colorScheme), {{60, 60}}, key, true)));
  RenderGooSurface* s = surfaceOf(tester, key);
  ASSERT_TRUE(s);
  tester.render();
  ASSERT_TRUE(s->pane().layer());
  auto state = [&] {
    // Rendered first, so that the joins and the layer belong to the current frame.
    tester.render();
    const GlassPaneLayer& l = *s->pane().layer();
    struct {
      // goo[2] is read as the first pane's half width, 30 for a pane 60 wide at rest.
      double join, halfWidth, strength;
      QPointF glowAt;  // in the surface
    } out{s->lastJoins().at(0), l.goo[2], l.glow.strength, l.glow.center + l.rect.topLeft()};
    return out;
  };
  const auto rest = state();
  EXPECT_EQ(rest.join, 8);
  EXPECT_EQ(rest.halfWidth, 30);
  EXPECT_EQ(rest.strength, 0);
  tk::PointerTester pointer(tester);
  // Padding plus (20, 10) inside the first pane, so the glow is expected at (28, 18).
  pointer.down(QPointF(8 + 20, 8 + 10));
  // About 1.4 s in frame-sized steps, time for the press to settle; the tolerances below cover
  // what remains of its movement.
  for (int i = 0; i < 90; ++i) tester.pump(16ms);
  const auto held = state();
  EXPECT_NEAR(held.join, 16, 0.2) << "a fully pressed pane reaches twice as far";
  EXPECT_GT(held.halfWidth, 30) << "the shape follows the swollen pane";
  EXPECT_NEAR(held.strength, 0.16, 0.01);
  EXPECT_EQ(held.glowAt, QPointF(28, 18)) << "the glow sits under the pointer inside the pressed pane";
  pointer.up();
  for (int i = 0; i < 90; ++i) tester.pump(16ms);
  // After the release the reach, the width and the glow must all come back to rest, so a press
  // leaves no lasting change in the shape.
  const auto after = state();
  EXPECT_NEAR(after.join, 8, 0.01);
  EXPECT_NEAR(after.halfWidth, 30, 0.01);
  EXPECT_NEAR(after.strength, 0, 0.001);
}

TEST(GooSurfaceTest, AGooPaneOutsideASurfaceIsAPlainBox) {
  tk::ViewTester tester(QSizeF(100, 100));
  const tk::KeyRef key = tk::valueKey(2);
  // The alignment matters: it lets the pane take its child's 20 by 20 instead of being stretched
  // to the view's 100 by 100.
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<GooPane>(tk::make<tk::SizedBox>(20.0, 20.0), key)));
  auto* pane = dynamic_cast<RenderGooPane*>(tester.renderBoxOf(key));
  ASSERT_TRUE(pane);
  // The pane looks for a surface above it and has to manage with none.
  EXPECT_FALSE(pane->surface());
  EXPECT_EQ(pane->size(), QSizeF(20, 20));
}

}  // namespace
}  // namespace tavik
