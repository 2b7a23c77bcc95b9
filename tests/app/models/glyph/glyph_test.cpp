#include "app/models/glyph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/models/test_support.h"

namespace ov {
namespace {

using Kind = GlyphPathOp::Kind;

double distance(GlyphPoint a, GlyphPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

void expectNear(GlyphPoint actual, GlyphPoint expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << "x";
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << "y";
}

GlyphPolyline polyline(QList<GlyphVertex> vertices, bool closed) {
  return GlyphPolyline{GlyphRole::line, false, std::move(vertices), closed};
}

TEST(GlyphShape, EqualityAndHashFollowKindAndMembers) {
  const GlyphShape circle = GlyphCircle{GlyphRole::body, false, 12, 12, 8.8};
  const GlyphShape sameCircle = GlyphCircle{GlyphRole::body, false, 12, 12, 8.8};
  // Same numbers, another kind.
  const GlyphShape oval = GlyphOval{GlyphRole::body, false, 12, 12, 8.8, 0};
  const GlyphShape solidCircle = GlyphCircle{GlyphRole::body, true, 12, 12, 8.8};
  EXPECT_EQ(circle, sameCircle);
  EXPECT_EQ(qHash(circle), qHash(sameCircle));
  EXPECT_NE(circle, oval);
  EXPECT_NE(circle, solidCircle);
  EXPECT_EQ(circle.role(), GlyphRole::body);
  EXPECT_TRUE(solidCircle.solid());
  ASSERT_NE(circle.as<GlyphCircle>(), nullptr);
  EXPECT_EQ(circle.as<GlyphBox>(), nullptr);

  const Glyph a{{circle, GlyphLink{GlyphRole::line, false, {3, 4}, {5, 6}, 1}}, true};
  Glyph b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.shapes.swapItemsAt(0, 1);  // drawing order matters
  EXPECT_NE(a, b);
  EXPECT_NE(a, (Glyph{a.shapes, false}));
  EXPECT_EQ(textOf(Glyph{{circle}, true}),
            u"Glyph(shapes: [GlyphCircle(role: GlyphRole.body, solid: false, centerX: 12.0, centerY: 12.0, "
            u"radius: 8.8)], matchTextDirection: true)");
}

TEST(GlyphLink, StopsOneStrokeShortOfEachInset) {
  const GlyphLink link{GlyphRole::line, false, {12, 5.4}, {4.8, 18}, 2.3};
  const auto segment = link.segment();
  EXPECT_NEAR(distance(segment.start, link.from), 4.1, 1e-9);
  EXPECT_NEAR(distance(segment.end, link.to), 4.1, 1e-9);
  // Both ends stay on the line between the points.
  const double length = distance(link.from, link.to);
  EXPECT_NEAR(distance(segment.start, segment.end), length - 8.2, 1e-9);
  // Coinciding points give a degenerate segment, not a division by zero.
  const auto dot = GlyphLink{GlyphRole::line, false, {7, 7}, {7, 7}, 1}.segment();
  expectNear(dot.start, {7, 7});
  expectNear(dot.end, {7, 7});
}

TEST(GlyphPolyline, CornerCutsAreLimitedToHalfASide) {
  // Equilateral triangle with sides of 3: a radius of 2 is cut back to 1.5.
  const double h = 3 * std::sqrt(3.0) / 2;
  const GlyphPolyline triangle = polyline({{0, 0, 2}, {3, 0, 2}, {1.5, h, 2}}, true);
  for (qsizetype k = 0; k < 3; ++k) {
    const auto corner = triangle.corner(k);
    const GlyphPoint p = triangle.vertices[k].offset();
    EXPECT_NEAR(distance(corner.entry, p), 1.5, 1e-9) << k;
    EXPECT_NEAR(distance(corner.exit, p), 1.5, 1e-9) << k;
  }
  // A small radius is kept as it is; 0 makes a sharp corner.
  const GlyphPolyline square = polyline({{0, 0, 0.5}, {10, 0, 0}, {10, 10, 0.5}, {0, 10, 0}}, true);
  expectNear(square.corner(0).entry, {0, 0.5});
  expectNear(square.corner(0).exit, {0.5, 0});
  expectNear(square.corner(1).entry, {10, 0});
  expectNear(square.corner(1).exit, {10, 0});
}

TEST(GlyphPolyline, OutlineOfOpenAndClosedLines) {
  struct Case {
    const char* name;
    GlyphPolyline line;
    QList<GlyphPathOp> expected;
  };
  const QList<Case> cases = {
      {"two vertices are one straight segment whatever the radii",
       polyline({{1, 1, 5}, {9, 1, 5}}, false),
       {{Kind::moveTo, {}, {1, 1}}, {Kind::lineTo, {}, {9, 1}}}},
      {"an open line rounds its inner vertices only",
       polyline({{0, 0, 3}, {10, 0, 2}, {10, 10, 3}}, false),
       {{Kind::moveTo, {}, {0, 0}},
        {Kind::lineTo, {}, {8, 0}},
        {Kind::quadTo, {10, 0}, {10, 2}},
        {Kind::lineTo, {}, {10, 10}}}},
      {"a closed line starts at vertex 0's exit and rounds it last",
       polyline({{0, 0, 1}, {10, 0, 0}, {0, 10, 0}}, true),
       {{Kind::moveTo, {}, {1, 0}},
        {Kind::lineTo, {}, {10, 0}},
        {Kind::quadTo, {10, 0}, {10, 0}},
        {Kind::lineTo, {}, {0, 10}},
        {Kind::quadTo, {0, 10}, {0, 10}},
        {Kind::lineTo, {}, {0, 1}},
        {Kind::quadTo, {0, 0}, {1, 0}},
        {Kind::close, {}, {}}}},
      {"no vertices, no outline", polyline({}, true), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<GlyphPathOp> ops = c.line.outline();
    ASSERT_EQ(ops.size(), c.expected.size());
    for (qsizetype i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ops[i].kind, c.expected[i].kind);
      expectNear(ops[i].point, c.expected[i].point);
      expectNear(ops[i].control, c.expected[i].control);
    }
  }
}

}  // namespace
}  // namespace ov
