#include "app/tavik_ui/shapes/rounded_polygon.h"

#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

// Area of a closed cubic outline: the shoelace sum over 400 points per cubic (error ~1e-9).
double areaOf(const std::vector<Cubic>& cubics) {
  double a = 0;
  for (const Cubic& c : cubics) {
    Point prev = c.anchor0();
    for (int i = 1; i <= 400; ++i) {
      const Point q = c.pointOnCurve(i / 400.0);
      a += prev.x * q.y - q.x * prev.y;
      prev = q;
    }
  }
  return a / 2;
}

TEST(RoundedPolygonTest, UnroundedSquareKeepsItsCorners) {
  const auto square = RoundedPolygon::fromVertices({1, 1, 0, 1, 0, 0, 1, 0});
  ASSERT_EQ(square.features().size(), 8u);
  // Zero-length corners are dropped: four straight sides from vertex to vertex.
  ASSERT_EQ(square.cubics().size(), 4u);
  const Point corners[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(square.cubics()[i].anchor0X(), corners[i].x, 1e-12);
    EXPECT_NEAR(square.cubics()[i].anchor0Y(), corners[i].y, 1e-12);
  }
  EXPECT_EQ(square.cubics().back().anchor1(), square.cubics().front().anchor0());
  EXPECT_NEAR(std::fabs(areaOf(square.cubics())), 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(square.centerX(), 0.5);
  const auto b = square.calculateBounds();
  EXPECT_EQ(b, (std::array<double, 4>{0, 0, 1, 1}));
}

TEST(RoundedPolygonTest, CircleAreaWithinATenthOfAPercent) {
  const auto circle = RoundedPolygon::circle(10, 0.5, 0.5, 0.5);
  const double area = std::fabs(areaOf(circle.cubics()));
  EXPECT_NEAR(area / (std::numbers::pi * 0.25), 1.0, 1e-3);
  // Every anchor lies on the circle.
  for (const Cubic& c : circle.cubics()) EXPECT_NEAR(std::hypot(c.anchor0X() - 0.5, c.anchor0Y() - 0.5), 0.5, 1e-9);
}

TEST(RoundedPolygonTest, RoundedSquareCorners) {
  // Radius 0.1 on a unit square: the arc of each corner starts 0.1 from the vertex on each side.
  const auto square = RoundedPolygon::rectangle(1, 1, {0.1, 0}, 0.5, 0.5);
  const Feature& corner = square.features()[0];
  ASSERT_EQ(corner.cubics.size(), 3u);
  EXPECT_TRUE(corner.convex);
  const double r = 0.1;
  EXPECT_NEAR(std::fabs(areaOf(square.cubics())), 1 - (4 - std::numbers::pi) * r * r, 2e-5);
  // Corner at (1, 1): flanking curves are straight (no smoothing) and meet the arc at the cut.
  EXPECT_NEAR(corner.cubics[1].anchor0X(), 1.0, 1e-9);
  EXPECT_NEAR(corner.cubics[1].anchor0Y(), 0.9, 1e-9);
  EXPECT_NEAR(corner.cubics[1].anchor1X(), 0.9, 1e-9);
  EXPECT_NEAR(corner.cubics[1].anchor1Y(), 1.0, 1e-9);
  // The outline starts mid-arc of the first corner.
  const Point mid = corner.cubics[1].pointOnCurve(0.5);
  EXPECT_NEAR(square.cubics().front().anchor0X(), mid.x, 1e-12);
  EXPECT_NEAR(square.cubics().front().anchor0Y(), mid.y, 1e-12);
}

TEST(RoundedPolygonTest, CutsAreScaledWhenTheSidesAreShort) {
  // The kit's rounded square: round cuts 0.56 fit on a side of 0.9, full cuts 1.12 do not.
  const auto sq = RoundedPolygon::rectangle(0.9, 0.9, {0.28, 1}, 0.5, 0.5);
  const double smoothRatio = (0.9 - 0.56) / (1.12 - 0.56);
  const Feature& corner = sq.features()[0];
  ASSERT_EQ(corner.cubics.size(), 3u);
  // The flanking curve starts round cut · (1 + actual smoothing) from the vertex (0.95, 0.95).
  const double start = 0.28 * (1 + smoothRatio);
  EXPECT_NEAR(0.95 - corner.cubics[0].anchor0Y(), start, 1e-9);

  // A triangle with a radius too large: the arc centres stay on the bisectors.
  const auto tri = RoundedPolygon::fromVertices({0, 0, 1, 0, 0.5, 0.8}, {{5, 0.5}, {}, {}, {}});
  for (const Feature& f : tri.features()) EXPECT_EQ(f.cubics.size(), f.isCorner() ? 3u : 1u);
  EXPECT_NEAR(tri.cubics().back().anchor1X(), tri.cubics().front().anchor0X(), 0);
}

TEST(RoundedPolygonTest, RepeatedVertexStillCloses) {
  const auto p = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 0, 1, 1, 0, 1}, {{0.1, 0}, {}, {}, {}});
  EXPECT_EQ(p.features()[2].cubics.size(), 1u);
  EXPECT_EQ(p.cubics().back().anchor1(), p.cubics().front().anchor0());
}

TEST(RoundedPolygonTest, NormalisedAndTransformed) {
  const auto wide = RoundedPolygon::fromVertices({-4, -2, -2, -2, -2, -1, -4, -1});
  const auto b = wide.calculateBounds();
  EXPECT_LT(b[2], 0);
  EXPECT_LT(b[3], 0);
  const auto n = wide.normalized().calculateBounds();
  EXPECT_NEAR(n[0], 0, 1e-12);
  EXPECT_NEAR(n[2], 1, 1e-12);
  EXPECT_NEAR(n[1], 0.25, 1e-12);
  EXPECT_NEAR(n[3], 0.75, 1e-12);
  const auto moved = wide.transformed([](Point p) { return Point{p.x + 10, p.y}; });
  EXPECT_DOUBLE_EQ(moved.centerX(), wide.centerX() + 10);
  EXPECT_EQ(moved.features()[0].convex, wide.features()[0].convex);
}

TEST(RoundedPolygonTest, ArgumentErrors) {
  struct Case {
    std::vector<double> vertices;
    std::vector<CornerRounding> perVertex;
    const char* message;
  };
  const Case cases[] = {
      {{0, 0, 1, 0, 1}, {}, "Polygons must have at least 3 vertices."},
      {{0, 0, 1, 0, 1, 1, 0}, {}, "The vertices array should have even size."},
      {{0, 0, 1, 0, 1, 1}, {{}, {}},
       "perVertexRounding list should be either null or the same size as the number of vertices "
       "(vertices.size / 2)."},
  };
  for (const auto& c : cases) {
    try {
      RoundedPolygon::fromVertices(c.vertices, {{}, c.perVertex, {}, {}});
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(RoundedPolygon::fromFeatures({Feature::edge(Cubic::straightLine(0, 0, 1, 1))}), std::invalid_argument);
}

TEST(CubicTest, SplitArcAndStraightLine) {
  const Cubic line = Cubic::straightLine(0, 0, 3, 3);
  EXPECT_NEAR(line.control0X(), 1, 1e-12);
  const auto [a, b] = line.split(0.25);
  EXPECT_EQ(a.anchor1(), b.anchor0());
  EXPECT_NEAR(a.anchor1X(), 0.75, 1e-12);
  // A quarter arc of radius 1: its midpoint lies on the circle to within the cubic's error.
  const Cubic arc = Cubic::circularArc(0, 0, 1, 0, 0, 1);
  EXPECT_NEAR(arc.pointOnCurve(0.5).distance(), 1, 3e-4);
  EXPECT_TRUE(Cubic::empty(1, 1).zeroLength());
  EXPECT_EQ(line.reverse().anchor0(), (Point{3, 3}));
}

}  // namespace
}  // namespace tavik
