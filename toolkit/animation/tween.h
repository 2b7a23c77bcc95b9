/*
 * Turns a progress number, usually 0 to 1, into values of other types. Animatables are plain
 * functions of t that can be chained, put in sequence or bound to a parent animation by drive(). A
 * bound animation stores no value: each read takes the parent's current value and maps it again,
 * while listeners are registered directly on the parent.
 */
#pragma once
#include "toolkit/animation/animation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace tk {

// t is not clamped, so values outside 0..1 extrapolate: from 0 to 10 at 1.2 gives 12.
inline double lerpValue(double a, double b, double t) { return a + (b - a) * t; }
inline QPointF lerpValue(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
inline QSizeF lerpValue(QSizeF a, QSizeF b, double t) { return a + (b - a) * t; }
inline QRectF lerpValue(const QRectF& a, const QRectF& b, double t) {
  return QRectF(lerpValue(a.left(), b.left(), t), lerpValue(a.top(), b.top(), t),
                lerpValue(a.width(), b.width(), t), lerpValue(a.height(), b.height(), t));
}
// Colours interpolate per channel in straight (not premultiplied) sRGB, as designers expect.
QColor lerpValue(const QColor& a, const QColor& b, double t);
// Rounds to the nearest integer, halves away from zero: from 0 to 5 at 0.5 is 2.5, which gives 3.
inline int lerpValue(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }

// Maps an animation's double to a value.
template <class T>
class Animatable {
 public:
  virtual ~Animatable() = default;
  virtual T transform(double t) const = 0;
  T evaluate(const Animation<double>& animation) const { return transform(animation.value()); }
};

template <class T>
using AnimatableRef = std::shared_ptr<const Animatable<T>>;

// A linear interpolation between begin and end. The ends may be set after construction (an
// implicit animation sets them when its target changes); with one end missing the tween
// yields the other.
template <class T>
class Tween : public Animatable<T> {
 public:
  Tween() = default;
  Tween(std::optional<T> begin, std::optional<T> end) : begin(std::move(begin)), end(std::move(end)) {}
  // Changing an end notifies no listener; the new value shows at the next transform().
  std::optional<T> begin;
  std::optional<T> end;
  // Needs both ends set, which transform() checks before calling it. The lerpValue overload is
  // chosen by T.
  virtual T lerp(double t) const {
    using tk::lerpValue;
    return lerpValue(*begin, *end, t);
  }
  T transform(double t) const override {
    if (!begin) return end ? *end : T{};
    if (!end) return *begin;
    // The ends are returned as stored, since the formula can miss them by rounding: from 1e17 to 1
    // at t = 1 it gives 0 in doubles.
    if (t == 0.0) return *begin;
    if (t == 1.0) return *end;
    return lerp(t);
  }
};

// A tween whose value comes from a function of t (for types without lerpValue).
template <class T>
class FunctionTween final : public Tween<T> {
 public:
  FunctionTween(std::optional<T> b, std::optional<T> e, std::function<T(const T&, const T&, double)> f)
      : Tween<T>(std::move(b), std::move(e)), _f(std::move(f)) {}
  // Through transform(), the function is not called at exactly 0 or 1, so it cannot alter the end
  // values.
  T lerp(double t) const override { return _f(*this->begin, *this->end, t); }

 private:
  std::function<T(const T&, const T&, double)> _f;
};

template <class T>
class ConstantTween final : public Tween<T> {
 public:
  explicit ConstantTween(T v) : Tween<T>(v, v) {}
  T lerp(double) const override { return *this->begin; }
};

class CurveTween final : public Animatable<double> {
 public:
  explicit CurveTween(CurveRef curve) : curve(std::move(curve)) {}
  double transform(double t) const override {
    // Pins both ends whatever the curve returns there, so a chained tween starts and finishes
    // exactly on its own ends.
    if (t == 0.0 || t == 1.0) return t;
    return curve->transform(t);
  }
  CurveRef curve;
};

// `outer` applied after `inner`.
template <class T>
class ChainedAnimatable final : public Animatable<T> {
 public:
  ChainedAnimatable(AnimatableRef<T> outer, AnimatableRef<double> inner)
      : _outer(std::move(outer)), _inner(std::move(inner)) {}
  // If the inner curve turns 0.5 into 0.8, an outer tween from 0 to 200 gives 160.
  T transform(double t) const override { return _outer->transform(_inner->transform(t)); }

 private:
  AnimatableRef<T> _outer;
  AnimatableRef<double> _inner;
};

template <class T>
AnimatableRef<T> chain(AnimatableRef<T> outer, AnimatableRef<double> inner) {
  return std::make_shared<ChainedAnimatable<T>>(std::move(outer), std::move(inner));
}

// Consecutive tweens each taking a weighted share of the unit interval.
template <class T>
class TweenSequence final : public Animatable<T> {
 public:
  struct Item {
    AnimatableRef<T> tween;
    double weight;
  };
  // Needs at least one item and a positive total weight. Weights 1 and 3 give the ranges 0 to 0.25
  // and 0.25 to 1.
  explicit TweenSequence(std::vector<Item> items) : _items(std::move(items)) {
    double total = 0;
    for (auto& i : _items) total += i.weight;
    double start = 0;
    for (auto& i : _items) {
      _ranges.push_back({start / total, (start + i.weight) / total});
      start += i.weight;
    }
  }
  T transform(double t) const override {
    // Ranges exclude their upper edge, so 1 would match none of them; later values also hold at
    // the last tween's end.
    if (t >= 1.0) return _items.back().tween->transform(1.0);
    for (size_t i = 0; i < _items.size(); ++i) {
      auto [b, e] = _ranges[i];
      // With those weights, t = 0.4 falls in the second range and becomes 0.15 / 0.75 = 0.2 of its
      // tween. An item of zero weight has an empty range, so it never divides by zero here.
      if (t >= b && t < e) return _items[i].tween->transform((t - b) / (e - b));
    }
    // Reached for t below 0, which holds at the first tween's start instead of extrapolating.
    return _items.front().tween->transform(0.0);
  }

 private:
  std::vector<Item> _items;
  std::vector<std::pair<double, double>> _ranges;
};

// An animation whose value is an animatable applied to a parent animation.
template <class T>
class AnimatedEvaluation final : public Animation<T> {
 public:
  AnimatedEvaluation(AnimationRef<double> parent, AnimatableRef<T> animatable)
      : _parent(std::move(parent)), _animatable(std::move(animatable)) {}
  T value() const override { return _animatable->evaluate(*_parent); }
  AnimationStatus status() const override { return _parent->status(); }
  // The id belongs to the parent, and the listener stays there until removed, even if this object
  // goes first. It hears what the parent reports, whether or not the mapped value changed.
  ListenerId addListener(std::function<void()> l) override { return _parent->addListener(std::move(l)); }
  void removeListener(ListenerId id) override { _parent->removeListener(id); }
  ListenerId addStatusListener(StatusListener l) override { return _parent->addStatusListener(std::move(l)); }
  void removeStatusListener(ListenerId id) override { _parent->removeStatusListener(id); }

 private:
  AnimationRef<double> _parent;
  AnimatableRef<T> _animatable;
};

// The result shares ownership of both arguments, so the caller need not keep either alive.
template <class T>
AnimationRef<T> drive(AnimationRef<double> parent, AnimatableRef<T> animatable) {
  return std::make_shared<AnimatedEvaluation<T>>(std::move(parent), std::move(animatable));
}

inline AnimationRef<double> curved(AnimationRef<double> parent, CurveRef curve, CurveRef reverse = nullptr) {
  return std::make_shared<CurvedAnimation>(std::move(parent), std::move(curve), std::move(reverse));
}

}  // namespace tk
