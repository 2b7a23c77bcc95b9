#pragma once
#include <QPointF>
#include <memory>

namespace tk {

// Maps a unit interval onto itself (overshoot allowed), with transform(0) == 0 and
// transform(1) == 1.
class Curve {
 public:
  virtual ~Curve() = default;
  double transform(double t) const;
  virtual double transformInternal(double t) const = 0;
};

using CurveRef = std::shared_ptr<const Curve>;

class Linear final : public Curve {
 public:
  double transformInternal(double t) const override { return t; }
};

// A cubic Bezier from (0,0) to (1,1) with control points (a,b) and (c,d).
class Cubic final : public Curve {
 public:
  Cubic(double a, double b, double c, double d) : _a(a), _b(b), _c(c), _d(d) {}
  double transformInternal(double t) const override;

 private:
  double _a, _b, _c, _d;
};

// Two cubics joined at a midpoint: (0,0)-a1-b1-mid and mid-a2-b2-(1,1).
class ThreePointCubic final : public Curve {
 public:
  ThreePointCubic(QPointF a1, QPointF b1, QPointF midpoint, QPointF a2, QPointF b2)
      : _a1(a1), _b1(b1), _mid(midpoint), _a2(a2), _b2(b2) {}
  double transformInternal(double t) const override;

 private:
  QPointF _a1, _b1, _mid, _a2, _b2;
};

// 0 before `begin`, 1 after `end`, the inner curve stretched in between.
class Interval final : public Curve {
 public:
  Interval(double begin, double end, CurveRef curve = nullptr)
      : _begin(begin), _end(end), _curve(std::move(curve)) {}
  double transformInternal(double t) const override;

 private:
  double _begin, _end;
  CurveRef _curve;
};

class Threshold final : public Curve {
 public:
  explicit Threshold(double threshold) : _threshold(threshold) {}
  double transformInternal(double t) const override { return t < _threshold ? 0 : 1; }

 private:
  double _threshold;
};

class FlippedCurve final : public Curve {
 public:
  explicit FlippedCurve(CurveRef curve) : _curve(std::move(curve)) {}
  double transformInternal(double t) const override { return 1.0 - _curve->transform(1.0 - t); }

 private:
  CurveRef _curve;
};

// The curve run backwards: 1 - f(1 - t).
inline CurveRef flipped(CurveRef curve) { return std::make_shared<FlippedCurve>(std::move(curve)); }

class SawTooth final : public Curve {
 public:
  explicit SawTooth(int count) : _count(count) {}
  double transformInternal(double t) const override;

 private:
  int _count;
};

// Which part of the unit interval an in/out family of curves shapes: the start, the end, or
// both (each half a scaled copy).
enum class EaseDirection { in, out, inOut };

namespace detail {
double elasticTransform(EaseDirection direction, double period, double t);
double bounceTransform(EaseDirection direction, double t);
}  // namespace detail

// An oscillation whose amplitude grows or decays by 2^(10 t); `period` is the length of one
// swing in units of t.
template <EaseDirection D>
class ElasticCurve final : public Curve {
 public:
  explicit ElasticCurve(double period = 0.4) : _period(period) {}
  double transformInternal(double t) const override { return detail::elasticTransform(D, _period, t); }

 private:
  double _period;
};
using ElasticInCurve = ElasticCurve<EaseDirection::in>;
using ElasticOutCurve = ElasticCurve<EaseDirection::out>;
using ElasticInOutCurve = ElasticCurve<EaseDirection::inOut>;

// Bounces of falling amplitude, as of a dropped ball.
template <EaseDirection D>
class BounceCurve final : public Curve {
 public:
  double transformInternal(double t) const override { return detail::bounceTransform(D, t); }
};
using BounceInCurve = BounceCurve<EaseDirection::in>;
using BounceOutCurve = BounceCurve<EaseDirection::out>;
using BounceInOutCurve = BounceCurve<EaseDirection::inOut>;

class DecelerateCurve final : public Curve {
 public:
  double transformInternal(double t) const override { return 1.0 - (1.0 - t) * (1.0 - t); }
};

// The standard named curves.
struct Curves {
  static const CurveRef linear, decelerate, fastLinearToSlowEaseIn, fastEaseInToSlowEaseOut, ease,
      easeIn, easeInToLinear, easeInSine, easeInQuad, easeInCubic, easeInQuart, easeInQuint,
      easeInExpo, easeInCirc, easeInBack, easeOut, linearToEaseOut, easeOutSine, easeOutQuad,
      easeOutCubic, easeOutQuart, easeOutQuint, easeOutExpo, easeOutCirc, easeOutBack, easeInOut,
      easeInOutSine, easeInOutQuad, easeInOutCubic, easeInOutCubicEmphasized, easeInOutQuart,
      easeInOutQuint, easeInOutExpo, easeInOutCirc, easeInOutBack, fastOutSlowIn, slowMiddle,
      bounceIn, bounceOut, bounceInOut, elasticIn, elasticOut, elasticInOut;
};

// The motion-system easings.
struct Easing {
  static const CurveRef emphasized, emphasizedAccelerate, emphasizedDecelerate, linear, standard,
      standardAccelerate, standardDecelerate, legacy, legacyAccelerate, legacyDecelerate;
};

}  // namespace tk
