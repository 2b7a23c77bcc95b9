#include "app/tavik_ui/shapes/motion.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(MotionTest, SpringCurveEndsExactly) {
  for (double span : {0.404, 0.65, 5.0}) {
    const SpringCurve curve(dropletSpring(), span);
    EXPECT_DOUBLE_EQ(curve.transformInternal(0), 0);
    EXPECT_NEAR(curve.transformInternal(1), 1, 1e-12);
  }
  // A long span lets the spring settle: the correction is negligible.
  const SpringCurve settled(dropletSpring(), 5.0);
  const tk::SpringSimulation raw(dropletSpring(), 0, 1, 0);
  EXPECT_NEAR(settled.transformInternal(0.1), raw.x(0.5), 1e-6);
  EXPECT_NEAR(dropletSpring().damping, 20.55237212586421, 1e-12);
}

TEST(MotionTest, AdaptiveScaleAndFrameInterval) {
  EXPECT_DOUBLE_EQ(adaptiveScaleOf(2), 1.5);
  EXPECT_DOUBLE_EQ(adaptiveScaleOf(0.5), 0.75);
  EXPECT_DOUBLE_EQ(adaptiveSize(35, 2), 35);
  EXPECT_DOUBLE_EQ(adaptiveSize(35, 0.5), 26.25);
  EXPECT_DOUBLE_EQ(adaptiveSize(16, 0.5), 12);
  EXPECT_EQ(frameIntervalMicros(60), 33333);
  EXPECT_EQ(frameIntervalMicros(144), 13888);
  EXPECT_EQ(frameIntervalMicros(0), 0);
  const tk::BorderRadius r = AppRadius::vertical(0, 24);
  EXPECT_TRUE(r.topLeft.isZero());
  EXPECT_FALSE(r.bottomRight.isZero());
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

// Reads the context helpers under a view whose media data the test sets.
struct ContextReadings {
  double scale = 0, mAp16 = 0, rate = 0;
  tk::EdgeInsets header, baseInfo;
  tk::Duration frame{};
};

ContextReadings readUnder(double textScale, double refreshRate) {
  tk::ViewTester tester(QSizeF(200, 200));
  tk::MediaQueryData data = tester.mediaData();
  data.textScaler = tk::TextScaler::linear(textScale);
  data.refreshRate = refreshRate;
  tester.setMediaData(data);
  ContextReadings r;
  tester.pumpWidget(tk::make<tk::Builder>([&r](tk::BuildContext& c) -> tk::WidgetRef {
    r.scale = _adaptiveScaleOf(c);
    r.mAp16 = AdaptiveSizeExt::mAp(16, c);
    r.header = listHeaderPaddingOf(c, 20);
    r.baseInfo = baseInfoEdgeInsetsOf(c);
    r.rate = _refreshRateOf(c);
    r.frame = frameIntervalOf(c);
    return tk::SizedBox::shrink();
  }));
  return r;
}

TEST(MotionTest, ContextMetricsFollowTheViewsTextScaleAndDisplay) {
  struct Case {
    double textScale, rate, scale;
    tk::EdgeInsets header;
    double baseInfo;
    int64_t frameMicros;
  };
  const Case cases[] = {
      {2.0, 60, 1.5, {20, 35, 20, 6}, 16, 33333},
      {0.5, 144, 0.75, {15, 26.25, 15, 4.5}, 12, 13888},
      {1.0, 0, 1.0, {20, 35, 20, 6}, 16, 0},
  };
  for (const Case& c : cases) {
    const ContextReadings r = readUnder(c.textScale, c.rate);
    EXPECT_DOUBLE_EQ(r.scale, c.scale) << c.textScale;
    EXPECT_EQ(r.header, c.header) << c.textScale;
    EXPECT_EQ(r.baseInfo, tk::EdgeInsets::all(c.baseInfo)) << c.textScale;
    EXPECT_DOUBLE_EQ(r.mAp16, c.baseInfo);
    EXPECT_EQ(r.frame.count(), c.frameMicros) << c.rate;
  }
}

TEST(MotionTest, AppShapesAreSidelessSuperellipses) {
  const auto all = AppShape::all(12);
  EXPECT_EQ(all->borderRadius, tk::BorderRadius::circular(12));
  EXPECT_EQ(all->side.width, 0);
  EXPECT_EQ(all->dimensions(), tk::EdgeInsets{});
  EXPECT_TRUE(*AppShape::of(AppRadius::all(12)) == *all);

  // Only the bottom corners are rounded: the top corner points lie inside the outline, the
  // bottom ones do not. The corner is continuous: it meets the circular arc about (24, 36) on the
  // diagonal, but eases off the bottom edge from 1.6 radii, so it has already left the edge
  // where that arc only reaches it, at x = 24.
  const QRectF box(0, 0, 100, 60);
  const QPainterPath outline = AppShape::vertical(0, 24)->getOuterPath(box);
  EXPECT_TRUE(outline.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(outline.contains(QPointF(99.5, 0.5)));
  EXPECT_FALSE(outline.contains(QPointF(0.5, 59.5)));
  EXPECT_FALSE(outline.contains(QPointF(99.5, 59.5)));
  QPainterPath circular;
  circular.addRoundedRect(box, 24, 24);
  const double k = std::sqrt(0.5);
  EXPECT_TRUE(outline.contains(QPointF(24 - 23.5 * k, 36 + 23.5 * k)));
  EXPECT_FALSE(outline.contains(QPointF(24 - 24.5 * k, 36 + 24.5 * k)));
  EXPECT_FALSE(outline.contains(QPointF(24, 59.8)));
  EXPECT_TRUE(circular.contains(QPointF(24, 59.8)));

  // Blending two kit shapes blends their radii.
  const auto mid = tk::ShapeBorder::lerp(AppShape::all(10), AppShape::all(20), 0.5);
  const auto* r = dynamic_cast<const tk::RoundedSuperellipseBorder*>(mid.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->borderRadius, tk::BorderRadius::circular(15));
}

TEST(MotionTest, SpringCurveBetweenTheEnds) {
  // A short span cuts the spring off: the residual makes up the remaining travel linearly.
  const SpringCurve cut(dropletSpring(), 0.1);
  const tk::SpringSimulation raw(dropletSpring(), 0, 1, 0);
  const double residual = 1 - raw.x(0.1);
  EXPECT_GT(residual, 0.1);
  EXPECT_NEAR(cut.transformInternal(0.5), raw.x(0.05) + residual * 0.5, 1e-12);
  EXPECT_NEAR(cut.transformInternal(1), 1, 1e-12);
  // The droplet spring is under-damped: over a long span the curve passes 1 before settling.
  const SpringCurve full(dropletSpring(), 0.65);
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, full.transformInternal(i / 100.0));
  EXPECT_GT(peak, 1.0);
}

}  // namespace
}  // namespace tavik
