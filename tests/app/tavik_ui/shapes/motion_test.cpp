#include "app/tavik_ui/shapes/motion.h"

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
