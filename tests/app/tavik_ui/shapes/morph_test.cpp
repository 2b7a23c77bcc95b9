/*
 * Tests the morph between two polygons, then the steps it rests on, then the vertex lists behind
 * the catalogue shapes. Measuring gives a polygon's curves and corners a progress from 0 to 1
 * along the outline; doMapping pairs corners of two shapes by that progress; DoubleMapper checks
 * such pairs, and cutAndShift moves the outline's start. The whole morph is checked at its ends
 * and with equal shapes, where the answer is known without those steps.
 */
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/morph.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

// Flattens the features in order. This differs from the polygon's own cubics(), which begins in
// the middle of the first corner's arc and leaves out zero-length curves.
std::vector<Cubic> featureCubics(const RoundedPolygon& p) {
  std::vector<Cubic> out;
  for (const Feature& f : p.features())
    for (const Cubic& c : f.cubics) out.push_back(c);
  return out;
}

// Compares all eight coordinates of each cubic, two for each of its four points. The size check is
// fatal because b is indexed by a's length, but it leaves only this helper: the calling test runs
// on.
void expectNearCubics(const std::vector<Cubic>& a, const std::vector<Cubic>& b, double tol) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(a[i].points()[k], b[i].points()[k], tol) << i << ":" << k;
}

TEST(MorphTest, ShapeWithItselfIsItself) {
  const RoundedPolygon& shape = *MaterialShapes::cookie9Sided();
  const Morph morph(shape, shape);
  // The feature cubics in order, less those too short to span any outline progress.
  double total = 0;
  // The limit applies to a curve's share of the whole outline, not to its length, so the total
  // must be known before the filter runs.
  for (const Cubic& c : featureCubics(shape)) total += LengthMeasurer::measureCubic(c);
  std::vector<Cubic> expected;
  for (const Cubic& c : featureCubics(shape))
    if (LengthMeasurer::measureCubic(c) / total > kDistanceEpsilon) expected.push_back(c);
  for (double t : {0.0, 0.3, 1.0}) {
    auto got = morph.asCubics(t);
    // Fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(got.empty());
    expectNearCubics(got, expected, 1e-9);
    // The outline closes exactly and every piece lies on the shape.
    EXPECT_EQ(got.back().anchor1(), got.front().anchor0());
    // Inner joints may differ by rounding; only the closing joint above must match exactly.
    for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_NEAR((got[i].anchor1() - got[i + 1].anchor0()).distance(), 0, 1e-9);
  }
  // Each pair matches a cubic with itself.
  for (const auto& [a, b] : morph.pairs())
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(a.points()[k], b.points()[k], 1e-9);
}

TEST(MorphTest, EndsAreTheTwoShapes) {
  const RoundedPolygon& circle = *MaterialShapes::circle();
  const RoundedPolygon& cookie = *MaterialShapes::cookie9Sided();
  const Morph morph(circle, cookie);
  // At 0 every point lies on the circle; at 1 the bounds are the cookie's.
  for (const Cubic& c : morph.asCubics(0))
    EXPECT_NEAR(std::hypot(c.anchor0X() - 0.5, c.anchor0Y() - 0.5), 0.5, 1e-6);
  // Bounds are compared rather than curves, since the morph may cut an outline into more pieces
  // than the shape itself has.
  QRectF b = morph.toPath(1).boundingRect();
  QRectF expected = cookie.toPath().boundingRect();
  EXPECT_NEAR(b.left(), expected.left(), 1e-6);
  EXPECT_NEAR(b.right(), expected.right(), 1e-6);
  EXPECT_NEAR(b.top(), expected.top(), 1e-6);
  EXPECT_NEAR(b.bottom(), expected.bottom(), 1e-6);
}

TEST(MorphTest, OppositeConvexityMapsHalfway) {
  std::vector<ProgressableFeature> convex{{0.1, Feature::corner({Cubic::straightLine(0, 0, 1, 0)}, true)}};
  std::vector<ProgressableFeature> concave{{0.4, Feature::corner({Cubic::straightLine(0, 0, 1, 0)}, false)}};
  // A convex corner never pairs with a concave one. With no pair left, the mapping falls back to
  // two points that map onto themselves.
  EXPECT_EQ(doMapping(convex, concave), (std::vector<std::pair<double, double>>{{0, 0}, {0.5, 0.5}}));
  const auto one = doMapping(convex, {{0.4, convex[0].feature}});
  // A single pair, 0.1 to 0.4, gets a second point half an outline further on both sides: 0.6 to
  // 0.9.
  EXPECT_EQ(one, (std::vector<std::pair<double, double>>{{0.1, 0.4}, {0.6, 0.9}}));
}

TEST(MorphTest, CircleToCookieMatchesOnlyConvexCorners) {
  const auto m1 = MeasuredPolygon::measurePolygon(*MaterialShapes::circle());
  const auto m2 = MeasuredPolygon::measurePolygon(*MaterialShapes::cookie9Sided());
  // Only corners count here, not the edges between them, which features() of a RoundedPolygon does
  // include.
  EXPECT_EQ(m1.features().size(), 10u);
  EXPECT_EQ(m2.features().size(), 18u);
  std::vector<ProgressableFeature> c1, c2;
  for (const auto& f : m1.features()) c1.push_back(f);
  for (const auto& f : m2.features()) c2.push_back(f);
  const auto mapping = doMapping(c1, c2);
  // Nine is half of the cookie's 18 corners: its dents find no partner on the circle, whose
  // corners all bulge outwards.
  EXPECT_LE(mapping.size(), 9u);
  EXPECT_GE(mapping.size(), 2u);
}

TEST(MorphTest, CutAndShiftAndLinearMap) {
  const auto m = MeasuredPolygon::measurePolygon(*MaterialShapes::circle());
  // A shift just below 0.00001 counts as none and leaves the outline alone; from 0.00001 on, as
  // the next lines show, the progress values move back by the shift.
  EXPECT_EQ(m.cutAndShift(0.000009).size(), m.size());
  const auto tiny = m.cutAndShift(0.00001);
  EXPECT_NEAR(tiny.features()[1].progress, m.features()[1].progress - 0.00001, 1e-12);
  const auto shifted = m.cutAndShift(0.25);
  // The new start falls inside a curve, which is split in two, hence one more.
  EXPECT_EQ(shifted.size(), m.size() + 1);
  // After the shift the ends are exactly 0 and 1, so the pieces still cover the whole outline.
  EXPECT_DOUBLE_EQ(shifted.cubics().front().startOutlineProgress, 0.0);
  EXPECT_DOUBLE_EQ(shifted.cubics().back().endOutlineProgress, 1.0);
  EXPECT_THROW(m.cutAndShift(1.5), std::invalid_argument);
  // A segment shorter than 0.001 maps to its midpoint.
  EXPECT_NEAR(linearMap({0.1, 0.1005, 0.6}, {0.2, 0.4, 0.7}, 0.1002), 0.3, 1e-12);
}

TEST(MorphTest, MapperValidation) {
  struct Case {
    std::vector<std::pair<double, double>> mapping;
    const char* prefix;
  };
  // Progress may drop once, where the outline passes its start. The last row drops twice, from 0.5
  // to 0.2 and from 0.7 to 0.1, and is refused.
  const Case cases[] = {
      {{}, "List is empty."},
      {{{1.2, 0.1}, {0.5, 0.5}}, "FloatMapping - Progress outside of range: "},
      {{{0.2, 0.1}, {0.2, 0.5}}, "FloatMapping - Progress repeats a value: "},
      {{{0.5, 0.1}, {0.2, 0.2}, {0.7, 0.3}, {0.1, 0.4}}, "FloatMapping - Progress wraps more than once: "},
  };
  for (const auto& c : cases) {
    try {
      DoubleMapper m(c.mapping);
      ADD_FAILURE() << "no error for " << c.prefix;
    } catch (const std::invalid_argument& e) {
      // rfind at position 0 tests for a prefix, so whatever follows it in the message is left
      // open.
      EXPECT_EQ(std::string(e.what()).rfind(c.prefix, 0), 0u) << e.what();
    }
  }
}

TEST(MaterialShapesTest, RepetitionAndUnitSquare) {
  const std::vector<_PointNRound> clover = {{{0.5, 0.074}, {}}, {{0.725, -0.099}, {0.476, 0}}};
  // Mirroring adds a reflected copy of the outer point but not of the inner one, which lies on the
  // mirror line: 4 · 3 = 12 vertices, against 4 · 2 = 8 without it.
  EXPECT_EQ(MaterialShapes::_doRepeat(clover, 4, true).size(), 12u);
  EXPECT_EQ(MaterialShapes::_doRepeat(clover, 4, false).size(), 8u);
  for (const RoundedPolygonRef& p : {MaterialShapes::cookie6Sided(), MaterialShapes::cookie9Sided(),
                                     MaterialShapes::cookie12Sided(), MaterialShapes::clover4Leaf()}) {
    const auto b = p->calculateBounds();
    // Normalising fits the longer side to the unit square and centres the shorter one, so only the
    // smaller of left and top must be 0, and the larger of right and bottom 1.
    EXPECT_NEAR(std::min(b[0], b[1]), 0, 1e-9);
    EXPECT_NEAR(std::max(b[2], b[3]), 1, 1e-9);
  }
  // The angle is in degrees and the default centre is (0.5, 0.5): the offset (0.5, 0) becomes (0,
  // 0.5).
  const Point turned = Point{1, 0.5}.rotate(90);
  EXPECT_NEAR(turned.x, 0.5, 1e-12);
  EXPECT_NEAR(turned.y, 1.0, 1e-12);
}


// Before normalisation the repeated sectors keep each point's distance from the centre and its
// rounding: the clover alternates one inner vertex (0.426, unrounded) with two outer ones (0.640,
// radius 0.476); the six-sided cookie alternates 0.444 / 0.394 with 0.599 / 0.398.
TEST(MaterialShapesTest, RepeatedSectorsKeepDistancesAndRoundings) {
  struct Case {
    std::vector<_PointNRound> points;
    int repetitions;
    bool mirroring;
    std::vector<std::pair<double, double>> distanceAndRadius;  // one period of the vertex list
  };
  const Case cases[] = {
      {{{{0.5, 0.074}, {0, 0}}, {{0.725, -0.099}, {0.476, 0}}}, 4, true, {{0.426, 0}, {0.640, 0.476}, {0.640, 0.476}}},
      {{{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}}, 6, false, {{0.444, 0.394}, {0.599, 0.398}}},
  };
  for (const Case& c : cases) {
    const auto vertices = MaterialShapes::_doRepeat(c.points, c.repetitions, c.mirroring);
    ASSERT_EQ(vertices.size(), c.distanceAndRadius.size() * size_t(c.repetitions));
    for (size_t i = 0; i < vertices.size(); ++i) {
      const auto& [distance, radius] = c.distanceAndRadius[i % c.distanceAndRadius.size()];
      // The table gives distances to three decimals, hence the tolerance of half a unit in the
      // last one; the radii are passed through and must match exactly.
      EXPECT_NEAR((vertices[i].o - Point{0.5, 0.5}).distance(), distance, 5e-4) << i;
      EXPECT_DOUBLE_EQ(vertices[i].r.radius, radius) << i;
    }
  }
  // Mirroring: the two outer vertices of a leaf lie symmetric about the leaf's axis.
  const auto clover = MaterialShapes::_doRepeat(cases[0].points, 4, true);
  // Four repetitions put the inner vertices 90° apart, so a leaf's axis lies 45° past the inner
  // vertex before it.
  const double axis = std::atan2(clover[0].o.y - 0.5, clover[0].o.x - 0.5) + std::numbers::pi / 4;
  const double a1 = std::atan2(clover[1].o.y - 0.5, clover[1].o.x - 0.5);
  const double a2 = std::atan2(clover[2].o.y - 0.5, clover[2].o.x - 0.5);
  // With the inner vertex at −90° the axis is at −45°; an outer vertex at about −69.4° is 24.4°
  // before it and needs its partner 24.4° after. The remainder brings each difference within half
  // a turn, as atan2 can jump by a full one.
  EXPECT_NEAR(std::remainder(a1 - axis, 2 * std::numbers::pi), -std::remainder(a2 - axis, 2 * std::numbers::pi), 1e-9);
}

}  // namespace
}  // namespace tavik
