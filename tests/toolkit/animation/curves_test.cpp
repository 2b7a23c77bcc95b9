/*
 * Compares easing curves, springs and other simulations with results worked out in the test
 * itself. Cubic curves are checked against a densely sampled Bezier, most of the rest against
 * closed formulas evaluated at a few times. Between the ends a value only has to be near its
 * reference, while the tabled curves have to give exactly 0 and 1 at the ends.
 */
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/simulation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Independent reference for a cubic Bezier easing: sample the parametric curve densely and
// interpolate x -> y.
double referenceCubic(double a, double b, double c, double d, double x) {
  // The end points are fixed at (0,0) and (1,1), so the start term vanishes and the end term is
  // plain s cubed; (a, b) and (c, d) are the control points between them.
  auto bx = [&](double s) { return 3 * a * (1 - s) * (1 - s) * s + 3 * c * (1 - s) * s * s + s * s * s; };
  auto by = [&](double s) { return 3 * b * (1 - s) * (1 - s) * s + 3 * d * (1 - s) * s * s + s * s * s; };
  const int n = 200000;
  double prevX = 0, prevY = 0;
  for (int i = 1; i <= n; ++i) {
    const double s = double(i) / n;
    const double cx = bx(s), cy = by(s);
    // x never decreases along s while a and c lie in 0..1, as they do in the whole case table, so
    // the first sample to reach x is the right one. b and d may leave that range, which lets y
    // overshoot.
    if (cx >= x) {
      const double f = (cx == prevX) ? 0 : (x - prevX) / (cx - prevX);
      return prevY + f * (cy - prevY);
    }
    prevX = cx;
    prevY = cy;
  }
  // Serves x above 1 only: the last sample has x exactly 1, so smaller inputs return inside the
  // loop.
  return 1.0;
}

struct CubicCase {
  const char* name;
  CurveRef curve;
  double a, b, c, d;
};

}  // namespace

TEST(Curves, NamedCubicsMatchTheirBezierDefinition) {
  const CubicCase cases[] = {
      {"ease", Curves::ease, 0.25, 0.1, 0.25, 1.0},
      {"easeIn", Curves::easeIn, 0.42, 0.0, 1.0, 1.0},
      {"easeOut", Curves::easeOut, 0.0, 0.0, 0.58, 1.0},
      {"easeInOut", Curves::easeInOut, 0.42, 0.0, 0.58, 1.0},
      {"fastOutSlowIn", Curves::fastOutSlowIn, 0.4, 0.0, 0.2, 1.0},
      {"easeOutBack", Curves::easeOutBack, 0.175, 0.885, 0.32, 1.275},
      {"easeInOutBack", Curves::easeInOutBack, 0.68, -0.55, 0.265, 1.55},
      {"standard", Easing::standard, 0.2, 0.0, 0.0, 1.0},
      {"emphasizedDecelerate", Easing::emphasizedDecelerate, 0.05, 0.7, 0.1, 1.0},
      {"legacyDecelerate", Easing::legacyDecelerate, 0.0, 0.0, 0.2, 1.0},
  };
  for (const auto& c : cases) {
    for (double t : {0.05, 0.25, 0.5, 0.75, 0.95}) {
      EXPECT_NEAR(c.curve->transform(t), referenceCubic(c.a, c.b, c.c, c.d, t), 1e-4)
          << c.name << " at " << t;
    }
    EXPECT_EQ(c.curve->transform(0.0), 0.0) << c.name;
    EXPECT_EQ(c.curve->transform(1.0), 1.0) << c.name;
  }
}

TEST(Curves, ClosedFormCurves) {
  struct Case {
    const char* name;
    CurveRef curve;
    std::function<double(double)> expected;
  };
  auto bounce = [](double t) {
    // Piecewise parabolas of a ball dropped with restitution, written out longhand.
    if (t < 1 / 2.75) return 7.5625 * t * t;
    // For t = 0.5 this second arc gives 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.765625.
    if (t < 2 / 2.75) return 7.5625 * std::pow(t - 1.5 / 2.75, 2) + 0.75;
    if (t < 2.5 / 2.75) return 7.5625 * std::pow(t - 2.25 / 2.75, 2) + 0.9375;
    return 7.5625 * std::pow(t - 2.625 / 2.75, 2) + 0.984375;
  };
  const Case cases[] = {
      {"linear", Curves::linear, [](double t) { return t; }},
      {"decelerate", Curves::decelerate, [](double t) { return 1 - std::pow(1 - t, 2); }},
      {"elasticOut", Curves::elasticOut,
       [](double t) { return std::pow(2, -10 * t) * std::sin((t - 0.1) * 2 * kPi / 0.4) + 1; }},
      {"elasticIn", Curves::elasticIn,
       [](double t) { return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - 0.1) * 2 * kPi / 0.4); }},
      {"elasticOut period 0.3", std::make_shared<ElasticOutCurve>(0.3),
       [](double t) { return std::pow(2, -10 * t) * std::sin((t - 0.075) * 2 * kPi / 0.3) + 1; }},
      {"bounceOut", Curves::bounceOut, bounce},
      {"bounceIn", Curves::bounceIn, [&](double t) { return 1 - bounce(1 - t); }},
      {"bounceInOut", Curves::bounceInOut,
       [&](double t) { return t < 0.5 ? (1 - bounce(1 - 2 * t)) / 2 : bounce(2 * t - 1) / 2 + 0.5; }},
      {"elasticInOut", Curves::elasticInOut,
       [](double t) {
         // u runs from -1 to 1, with the swing in before 0 and the swing out after it. At t = 0.5,
         // u is 0 and `swing` is -1, so both branches meet at 0.5.
         const double u = 2 * t - 1;
         const double swing = std::sin((u - 0.1) * 2 * kPi / 0.4);
         return u < 0 ? -std::pow(2, 10 * u) * swing / 2 : std::pow(2, -10 * u) * swing / 2 + 1;
       }},
      {"interval", std::make_shared<Interval>(0.25, 0.75, Curves::decelerate),
       [](double t) {
         // t = 0.3 gives u = 0.1 and a result of 0.19. The samples 0.1 and 0.9 lie outside the
         // interval and clamp to 0 and 1.
         const double u = std::clamp((t - 0.25) / 0.5, 0.0, 1.0);
         return 1 - std::pow(1 - u, 2);
       }},
      {"flipped decelerate", flipped(Curves::decelerate), [](double t) { return t * t; }},
      {"threshold", std::make_shared<Threshold>(0.5), [](double t) { return t < 0.5 ? 0.0 : 1.0; }},
  };
  for (const auto& c : cases) {
    for (double t : {0.1, 0.3, 0.5, 0.62, 0.9})
      EXPECT_NEAR(c.curve->transform(t), c.expected(t), 1e-9) << c.name << " at " << t;
    // The ends are exact even where the closed form only approaches them.
    EXPECT_EQ(c.curve->transform(0.0), 0.0) << c.name;
    // At t = 1 the elasticOut formula gives 1 + 2^-10, about 1.00098, so `expected` cannot serve
    // as the reference here.
    EXPECT_EQ(c.curve->transform(1.0), 1.0) << c.name;
  }
}

TEST(Curves, ThreePointCubicIsContinuousAtItsMidpoint) {
  // The samples lie on either side of 1/6, where the two segments meet at height 0.4; a jump at
  // the join would throw one of them off.
  const double below = Easing::emphasized->transform(0.166665);
  const double above = Easing::emphasized->transform(0.166667);
  EXPECT_NEAR(below, 0.4, 1e-3);
  EXPECT_NEAR(above, 0.4, 1e-3);
}

// The sign of c^2 - 4mk sets the type: 400 - 400 = 0 is critical, 100 - 400 is negative and
// under-damped, 625 - 400 is positive and over-damped.
TEST(Springs, MatchClosedForms) {
  struct Case {
    const char* name;
    SpringDescription spring;
    SpringType type;
    std::function<double(double)> x;  // offset from the end, start 0 end 1, velocity 0
  };
  const Case cases[] = {
      // m=1 k=100 c=20: double root r = -10; x = -(1 + 10 t) e^{-10t}.
      {"critical", {1, 100, 20}, SpringType::criticallyDamped,
       [](double t) { return -(1 + 10 * t) * std::exp(-10 * t); }},
      // m=1 k=100 c=10: r = -5, w = sqrt(75); x = -e^{-5t}(cos wt + 5/w sin wt).
      {"under", {1, 100, 10}, SpringType::underDamped,
       [](double t) {
         const double w = std::sqrt(75.0);
         return -std::exp(-5 * t) * (std::cos(w * t) + 5 / w * std::sin(w * t));
       }},
      // m=1 k=100 c=25: roots -5 and -20; x = -(4/3 e^{-5t} - 1/3 e^{-20t}).
      {"over", {1, 100, 25}, SpringType::overDamped,
       [](double t) { return -(4.0 / 3.0 * std::exp(-5 * t) - 1.0 / 3.0 * std::exp(-20 * t)); }},
  };
  for (const auto& c : cases) {
    SpringSimulation sim(c.spring, 0.0, 1.0, 0.0);
    EXPECT_EQ(sim.type(), c.type) << c.name;
    for (double t : {0.0, 0.05, 0.1, 0.2, 0.4, 0.8}) {
      EXPECT_NEAR(sim.x(t), 1.0 + c.x(t), 1e-9) << c.name << " at " << t;
      // The velocity is checked against a central difference of the closed form, hence the looser
      // tolerance. At t = 0 this needs a negative time, which only the formula is given, not the
      // simulation.
      const double h = 1e-6;
      EXPECT_NEAR(sim.dx(t), (c.x(t + h) - c.x(t - h)) / (2 * h), 1e-4) << c.name << " dx at " << t;
    }
  }
}

TEST(Springs, ToleranceAndSnapping) {
  Tolerance tol{0.01, 1e-3, 0.01};
  SpringSimulation loose({1, 100, 20}, 0, 1, 0, tol, false);
  SpringSimulation snapping({1, 100, 20}, 0, 1, 0, tol, true);
  EXPECT_FALSE(loose.isDone(0.1));
  double t = 0;
  while (!loose.isDone(t)) t += 0.001;
  // Done means within tolerance, so the plain spring has not landed on 1 yet, while the snapping
  // one reports the end and no motion at the same t.
  EXPECT_NE(loose.x(t), 1.0);
  EXPECT_EQ(snapping.x(t), 1.0);
  EXPECT_EQ(snapping.dx(t), 0.0);
  // An initial velocity is honoured.
  SpringSimulation pushed({1, 100, 20}, 0, 1, 5.0);
  EXPECT_NEAR(pushed.dx(0), 5.0, 1e-12);
  EXPECT_NEAR(SpringDescription::withDampingRatio(2, 50, 0.5).damping, 0.5 * 2 * std::sqrt(100.0), 1e-12);
}

TEST(Simulations, FrictionAndClamping) {
  // x(t) = x0 + v0 (d^t - 1) / ln d.
  FrictionSimulation f(0.135, 100, 500);
  for (double t : {0.0, 0.5, 1.0, 2.0}) {
    EXPECT_NEAR(f.x(t), 100 + 500 * (std::pow(0.135, t) - 1) / std::log(0.135), 1e-9);
    EXPECT_NEAR(f.dx(t), 500 * std::pow(0.135, t), 1e-9);
  }
  // 0.135^t goes to 0 as time grows, which leaves about 349.7. The position 200 asked for next
  // lies on the way there, so a time for it exists.
  EXPECT_NEAR(f.finalX(), 100 - 500 / std::log(0.135), 1e-9);
  EXPECT_NEAR(f.x(f.timeAtX(200)), 200, 1e-6);
  auto through = FrictionSimulation::through(0, 100, 400, 50);
  const double tEnd = through->timeAtX(100);
  EXPECT_NEAR(through->dx(tEnd), 50, 1e-6);

  // Unclamped, x(5) would be about 499 and dx(0) would be 1000, so both upper bounds come into
  // play.
  ClampedSimulation clamped(std::make_shared<FrictionSimulation>(0.135, 0, 1000), 0, 50, -10, 10);
  EXPECT_EQ(clamped.x(5), 50);
  EXPECT_EQ(clamped.dx(0), 10);
}

TEST(SpringCurve, EndsExactlyAtOneAndFollowsTheSpring) {
  const SpringDescription spring{1, 200, 15};
  SpringCurve curve(spring, 0.5);
  SpringSimulation sim(spring, 0, 1, 0);
  EXPECT_EQ(curve.transform(1.0), 1.0);
  // The spring is not exactly at 1 after 0.5 s. The remaining gap, 1 - sim.x(0.5), is added in
  // proportion to t, so the formula itself arrives at 1 up to rounding.
  EXPECT_NEAR(curve.transformInternal(1.0), 1.0, 1e-12);
  for (double t : {0.1, 0.3, 0.7})
    EXPECT_NEAR(curve.transform(t), sim.x(0.5 * t) + (1 - sim.x(0.5)) * t, 1e-12);
}
