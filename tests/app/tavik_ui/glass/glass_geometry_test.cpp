// Glass outline inputs against analytic shapes: the corner fit, the polar profile, the goo
// values; and the rim's light around the outline.
#include "app/tavik_ui/glass/glass_geometry.h"
#include "app/tavik_ui/glass/glass_rim.h"
#include "toolkit/painting/picture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace tavik {
namespace {

TEST(GlassGeometryTest, OctantFitFollowsTheTableAndExtrapolatesPastIt) {
  struct Case {
    double ratio, n, s;
  };
  const Case cases[] = {
      {1.0, 2.0, 1.13276676},                                   // below the table: first row
      {2.0, 2.0, 1.13276676},
      {2.05, (2.0 + 2.18349805) / 2, (1.13276676 + 1.20311921) / 2},
      {3.0, 3.36298265, 1.98288283},
      {4.75, (5.62945551 + 6.43023796) / 2, (2.72948597 + 2.98020421) / 2},
      {5.0, 6.43023796, 2.98020421},
      {7.0, 6.43023796 + 2 * 1.559599389, 2.98020421 + 2 * 0.522807185},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    const OctantFit fit = glassOctantFit(c.ratio);
    EXPECT_NEAR(fit.n, c.n, 1e-9);
    EXPECT_NEAR(fit.k, 1 - 1 / c.s, 1e-9);
  }
}

TEST(GlassGeometryTest, OctantOfACircleAndOfAMissingCorner) {
  EXPECT_EQ(glassSuperellipseOctant(50, 0), GlassOctant{});
  EXPECT_EQ(glassSuperellipseOctant(50, 0.001), GlassOctant{});
  // Side twice the radius: n = 2, the superellipse is the circle of radius a, and the joint
  // lies on it.
  const GlassOctant o = glassSuperellipseOctant(10, 10);
  EXPECT_DOUBLE_EQ(o.n, 2.0);
  EXPECT_NEAR(std::hypot(o.joint.x(), o.joint.y()), 10, 1e-9);
  // The arc passes through the joint and the diagonal point of a circular corner.
  const double d = 10 - 10 * 0.2928932188134524;
  EXPECT_NEAR(std::hypot(o.joint.x() - o.center.x(), o.joint.y() - o.center.y()), o.radius, 1e-6);
  EXPECT_NEAR(std::hypot(d - o.center.x(), d - o.center.y()), o.radius, 1e-6);
  // A rounded side: the joint is on the superellipse |x/a|^n + |y/a|^n = 1.
  const GlassOctant s = glassSuperellipseOctant(100, 20);
  EXPECT_NEAR(std::pow(s.joint.x() / 100, s.n) + std::pow(s.joint.y() / 100, s.n), 1, 1e-9);
  EXPECT_NEAR(std::hypot(s.joint.x() - s.center.x(), s.joint.y() - s.center.y()), s.radius, 1e-6);
}

TEST(GlassGeometryTest, CornerCurvesListEachCornerInOrder) {
  const tk::BorderRadius radius{tk::Radius::circular(10), tk::Radius::circular(20), tk::Radius::circular(0),
                                tk::Radius::circular(30)};  // top-left, top-right, bottom-left, bottom-right
  const auto curves = liquidGlassCornerCurves(QSizeF(200, 100), radius);
  const double order[] = {10, 20, 30, 0};  // top-left, top-right, bottom-right, bottom-left
  for (int c = 0; c < 4; ++c) {
    const auto expected = glassCornerCurve(100, 50, order[c]);
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(curves[12 * c + i], expected[i]) << c << " " << i;
  }
  const auto one = glassCornerCurve(100, 50, 10);
  const GlassOctant h = glassSuperellipseOctant(100, 10), v = glassSuperellipseOctant(50, 10);
  EXPECT_EQ(one[0], h.n);
  EXPECT_EQ(one[4], v.n);
  EXPECT_EQ(one[8], h.center.x());
  EXPECT_EQ(one[11], v.center.y());
}

TEST(GlassGeometryTest, ProfileOfACircleAndOfAnOffCentreSquare) {
  QPainterPath circle;
  circle.addEllipse(QPointF(50, 40), 10, 10);
  const auto profile = liquidGlassProfile(circle, QPointF(50, 40));
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(profile[i], 10, 0.05) << i;

  // A square 20 wide around the origin: at angle θ the distance is 10 / max(|cos θ|, |sin θ|).
  // Its left side crosses the ±π direction: the entries near 32 (π) are filled without gaps.
  QPainterPath square;
  square.addRect(QRectF(-10, -10, 20, 20));
  const auto sq = liquidGlassProfile(square, QPointF(0, 0));
  for (int i = 0; i < 64; ++i) {
    const double th = i * std::numbers::pi / 32;
    EXPECT_NEAR(sq[i], 10 / std::max(std::abs(std::cos(th)), std::abs(std::sin(th))), 1e-6) << i;
  }
  // A segment right of the centre covers only the angles it spans; the rest stay 0, and a
  // segment crossing angle 0 fills index 0 and the entries just below 64.
  QPainterPath bar;
  bar.moveTo(10, -3);
  bar.lineTo(10, 3);
  const auto part = liquidGlassProfile(bar, QPointF(0, 0));
  EXPECT_NEAR(part[0], 10, 1e-9);
  EXPECT_NEAR(part[63], 10 / std::cos(std::numbers::pi / 32), 1e-9);
  EXPECT_EQ(part[32], 0);
  EXPECT_EQ(part[5], 0);
}

TEST(GlassGeometryTest, GooValuesDescribeAtMostSixMembers) {
  LiquidGlassGoo goo;
  for (int i = 0; i < 8; ++i) goo.members.push_back(QRectF(50 * i, 0, 40, 20));
  goo.joins = {8, 9, 10, 11, 12, 13, 14};
  goo.cornerRadius = 10;
  const auto u = goo.uniforms();
  EXPECT_EQ(u[0], 20);
  EXPECT_EQ(u[1], 10);
  EXPECT_EQ(u[2], 20);
  EXPECT_EQ(u[3], 10);
  EXPECT_EQ(u[20], 270);  // sixth member's centre x
  EXPECT_EQ(u[24], 8);    // all members are counted
  EXPECT_EQ((std::vector<double>(u.begin() + 25, u.begin() + 30)), (std::vector<double>{8, 9, 10, 11, 12}));
  EXPECT_EQ(u[30], 10);
  EXPECT_EQ(u[31], 0);
  const GlassOctant o = glassSuperellipseOctant(20, 10);
  EXPECT_EQ(u[32], o.n);
  EXPECT_EQ(u[35], o.radius);
  EXPECT_EQ(u[56], o.center.x());
  EXPECT_EQ(u[67], o.center.y());

  LiquidGlassGoo two;
  two.members = {QRectF(0, 0, 40, 20), QRectF(50, 0, 30, 20)};
  two.joins = {8};
  const auto t = two.uniforms();
  EXPECT_EQ(t[24], 2);
  EXPECT_EQ(t[25], 8);
  EXPECT_EQ(t[26], 0);  // no third member
  EXPECT_EQ(t[8], 0);   // empty slot
  EXPECT_EQ(t[40], 0);
  ASSERT_TRUE(two.inscribed());
  EXPECT_EQ(two.inscribed()->first, QRectF(0, 0, 40, 20));
  EXPECT_EQ(two.inscribed()->second, 10);
  two.cornerRadius = 30;  // capped at half the shorter side
  EXPECT_EQ(two.inscribed()->second, 10);
  two.cornerRadius = 4;
  EXPECT_EQ(two.inscribed()->second, 4);
  EXPECT_FALSE(LiquidGlassGoo{}.inscribed());
  EXPECT_EQ(LiquidGlassGoo{}.uniforms(), glassNoGoo());
}

TEST(GlassRimTest, ScaleClampsItsFactor) {
  const LiquidGlassRim rim{0.2, 0.4, 0.6, 0.8};
  EXPECT_EQ(rim.scale(2), rim.scale(1));
  EXPECT_EQ(rim.scale(1), rim);
  EXPECT_EQ(rim.scale(-1), LiquidGlassRim{});
  EXPECT_EQ(rim.scale(0.5), (LiquidGlassRim{0.1, 0.2, 0.3, 0.4}));
}

TEST(GlassRimTest, TurnsNeverDecreaseAndClampToTheCentreLines) {
  EXPECT_EQ(LiquidGlassRim::roundOf(QSizeF(40, 20), 50), 10);
  EXPECT_EQ(LiquidGlassRim::roundOf(QSizeF(40, 20), -3), 0);
  // 200 x 100, r = 20: the points lie on the corner; angles rise from 0 to π/2.
  const auto wide = LiquidGlassRim::turns(QSizeF(200, 100), 20);
  EXPECT_EQ(wide.front(), (std::pair<double, double>{0, 1.0}));
  EXPECT_EQ(wide.back(), (std::pair<double, double>{std::numbers::pi / 2, 0}));
  EXPECT_NEAR(wide[1].first, std::atan2(100 - 1.53 * 20, 50), 1e-12);
  EXPECT_NEAR(wide[1].second, 0.68, 1e-12);
  for (size_t i = 1; i < wide.size(); ++i) EXPECT_GE(wide[i].first, wide[i - 1].first) << i;
  // Narrower than 3.06 radii: the first point clamps to the centre line, angle 0.
  const auto narrow = LiquidGlassRim::turns(QSizeF(50, 100), 20);
  EXPECT_EQ(narrow[1].first, 0);
  // The full turn is bright at the top and bottom centres and dark at the side middles.
  const auto stops = LiquidGlassRim::sweepStops(QSizeF(200, 100), 20);
  ASSERT_EQ(stops.size(), 29u);
  EXPECT_EQ(stops.front(), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(stops.back(), (std::pair<double, double>{1, 0}));
  EXPECT_EQ(stops[7], (std::pair<double, double>{0.25, 1.0}));
  EXPECT_EQ(stops[14], (std::pair<double, double>{0.5, 0}));
  EXPECT_EQ(stops[21], (std::pair<double, double>{0.75, 1.0}));
  for (size_t i = 1; i < stops.size(); ++i) EXPECT_GE(stops[i].first, stops[i - 1].first) << i;
}

TEST(GlassRimTest, UniformsAreFortyValues) {
  const LiquidGlassRim rim{0.1, 0.2, 0.3, 0.5};
  const auto u = rim.uniforms(QSizeF(40, 20), 50);  // radius clamped to 10
  const auto t = LiquidGlassRim::turns(QSizeF(40, 20), 10);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(u[i], t[i].first);
    EXPECT_DOUBLE_EQ(u[8 + i], t[i].second * 0.5);
  }
  EXPECT_NEAR(u[16], 1.0 / 3, 1e-12);
  EXPECT_NEAR(u[24], 5, 1e-12);
  EXPECT_NEAR(u[27], 5, 1e-12);
  EXPECT_EQ(u[28], 1.0);
  EXPECT_EQ(u[36], 0.035);
  EXPECT_EQ(u[37], 0);
  EXPECT_EQ(u[39], 0);
  for (double v : glassNoShine()) EXPECT_EQ(v, 0);
}

TEST(GlassRimTest, LineAndShineDrawOnlyOnARealOutline) {
  const LiquidGlassRim rim{0.2, 0.4, 0.6, 1.0};
  for (const QRectF& empty : {QRectF(0, 0, 0, 20), QRectF(0, 0, 30, 0)}) {
    tk::RecordingCanvas canvas;
    rim.paintLine(canvas, empty, 10);
    EXPECT_FALSE(canvas.hasOps());
  }
  // The line lies just outside the pane: the 100 x 40 pane's centre stays clear, its outer
  // edge gets the darkening, and the shine brightens just inside the top edge.
  QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::gray);
  {
    QPainter painter(&image);
    tk::PainterCanvas canvas(&painter);
    rim.paintLine(canvas, QRectF(10, 10, 100, 40), 12);
    rim.paintShine(canvas, QRectF(10, 10, 100, 40), 12);
  }
  EXPECT_EQ(image.pixel(60, 30), QColor(Qt::gray).rgba());
  EXPECT_LT(qRed(image.pixel(60, 9)), qRed(QColor(Qt::gray).rgb()));   // dark line above the top edge
  EXPECT_GT(qRed(image.pixel(60, 10)), qRed(QColor(Qt::gray).rgb()));  // shine inside it
  EXPECT_GT(qRed(image.pixel(60, 10)), qRed(image.pixel(10, 30)) + 40) << "the shine fades towards the side middles";
}

}  // namespace
}  // namespace tavik
