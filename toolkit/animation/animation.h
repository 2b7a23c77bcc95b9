/*
 * Models values that vary over time and report two separate things: the value itself and a
 * direction status, each with its own listeners. Values are pulled: a value listener is only told
 * that something changed and reads value() itself, while a status listener receives the new
 * status. Some classes here keep their own listener lists and notify from them; others hand
 * registrations straight to a parent, so the ids they return belong to that parent. The wrappers
 * hold their sources by shared pointer, which keeps those sources alive and lets wrappers be
 * stacked.
 */
#pragma once
#include "toolkit/animation/curves.h"
#include "toolkit/foundation/listenable.h"

#include <memory>
#include <optional>

namespace tk {

enum class AnimationStatus { dismissed, forward, reverse, completed };

inline bool isAnimatingStatus(AnimationStatus s) {
  return s == AnimationStatus::forward || s == AnimationStatus::reverse;
}

using StatusListener = std::function<void(AnimationStatus)>;

// A value that changes over time, with a direction status.
template <class T>
class Animation : public virtual Listenable {
 public:
  virtual T value() const = 0;
  virtual AnimationStatus status() const = 0;
  virtual ListenerId addStatusListener(StatusListener l) = 0;
  virtual void removeStatusListener(ListenerId id) = 0;
  bool isDismissed() const { return status() == AnimationStatus::dismissed; }
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  // Judged from the status alone and not virtual: a controller set to 0.5 while at rest has status
  // forward, so a call through this base yields true although the controller's own isAnimating(),
  // which asks the ticker, yields false.
  bool isAnimating() const { return isAnimatingStatus(status()); }
  bool isForwardOrCompleted() const {
    return status() == AnimationStatus::forward || status() == AnimationStatus::completed;
  }
};

template <class T>
using AnimationRef = std::shared_ptr<Animation<T>>;

// Owns its own listener lists; the base of animations that produce values themselves.
template <class T>
class LocalListenersAnimation : public Animation<T> {
 public:
  // Value and status ids come from separate lists, so an id must go back to the remove method that
  // matches the add method it came from.
  ListenerId addListener(std::function<void()> l) override { return _listeners.add(std::move(l)); }
  void removeListener(ListenerId id) override { _listeners.remove(id); }
  ListenerId addStatusListener(StatusListener l) override { return _status.add(std::move(l)); }
  void removeStatusListener(ListenerId id) override { _status.remove(id); }

 protected:
  // Protected, so that only a deriving class can announce a change; it must update its state
  // first, because listeners read value() during the call.
  void notifyListeners() { _listeners.call(); }
  void notifyStatusListeners(AnimationStatus s) { _status.call(s); }

 private:
  CallbackList<> _listeners;
  CallbackList<AnimationStatus> _status;
};

// A fixed value that never notifies (the "constant" animation).
template <class T>
class AlwaysStoppedAnimation final : public Animation<T> {
 public:
  explicit AlwaysStoppedAnimation(T value, AnimationStatus status = AnimationStatus::forward)
      : _value(std::move(value)), _status(status) {}
  T value() const override { return _value; }
  AnimationStatus status() const override { return _status; }
  // The callback is dropped, since neither value nor status can change after construction; the id
  // 0 is a dummy that the empty remove methods accept.
  ListenerId addListener(std::function<void()>) override { return 0; }
  void removeListener(ListenerId) override {}
  ListenerId addStatusListener(StatusListener) override { return 0; }
  void removeStatusListener(ListenerId) override {}

 private:
  T _value;
  AnimationStatus _status;
};

template <class T>
AnimationRef<T> constantAnimation(T v, AnimationStatus s = AnimationStatus::forward) {
  return std::make_shared<AlwaysStoppedAnimation<T>>(std::move(v), s);
}
inline AnimationRef<double> kAlwaysComplete() {
  return constantAnimation(1.0, AnimationStatus::completed);
}
inline AnimationRef<double> kAlwaysDismissed() {
  return constantAnimation(0.0, AnimationStatus::dismissed);
}

// Forwards to a parent that can be replaced; listeners stay registered across replacements.
class ProxyAnimation final : public LocalListenersAnimation<double> {
 public:
  explicit ProxyAnimation(AnimationRef<double> parent = nullptr);
  ~ProxyAnimation() override;
  void setParent(AnimationRef<double> parent);
  const AnimationRef<double>& parent() const { return _parent; }
  // Without a parent the stored pair is reported, which starts as 0 and dismissed.
  double value() const override { return _parent ? _parent->value() : _value; }
  AnimationStatus status() const override { return _parent ? _parent->status() : _status; }

 private:
  void subscribe();
  void unsubscribe();
  AnimationRef<double> _parent;
  double _value = 0;
  AnimationStatus _status = AnimationStatus::dismissed;
  ListenerId _l = 0, _s = 0;
};

// 1 - parent, with the status mirrored.
class ReverseAnimation final : public Animation<double> {
 public:
  // The parent must not be null: the inline methods use it without a check.
  explicit ReverseAnimation(AnimationRef<double> parent) : _parent(std::move(parent)) {}
  // 0.25 in the parent reads as 0.75 here; this mirrors around 0.5, so it fits a parent that runs
  // from 0 to 1.
  double value() const override { return 1.0 - _parent->value(); }
  AnimationStatus status() const override;
  // Value listeners go to the parent unchanged, because their callback carries nothing that would
  // need reversing. A status callback does carry a direction, so it is not simply passed on inline
  // here.
  ListenerId addListener(std::function<void()> l) override { return _parent->addListener(std::move(l)); }
  void removeListener(ListenerId id) override { _parent->removeListener(id); }
  ListenerId addStatusListener(StatusListener l) override;
  void removeStatusListener(ListenerId id) override { _parent->removeStatusListener(id); }

 private:
  AnimationRef<double> _parent;
};

// The parent through a curve; with a reverse curve, that one is used while the parent runs
// in reverse (kept until the parent next settles, so a direction change does not jump).
class CurvedAnimation final : public Animation<double> {
 public:
  CurvedAnimation(AnimationRef<double> parent, CurveRef curve, CurveRef reverseCurve = nullptr);
  ~CurvedAnimation() override;
  double value() const override;
  AnimationStatus status() const override { return _parent->status(); }
  // The listener lives in the parent's list and can outlast this object, so remove it before
  // dropping the last reference here.
  ListenerId addListener(std::function<void()> l) override { return _parent->addListener(std::move(l)); }
  void removeListener(ListenerId id) override { _parent->removeListener(id); }
  ListenerId addStatusListener(StatusListener l) override { return _parent->addStatusListener(std::move(l)); }
  void removeStatusListener(ListenerId id) override { _parent->removeStatusListener(id); }
  const AnimationRef<double>& parent() const { return _parent; }
  CurveRef curve;
  CurveRef reverseCurve;

 private:
  void updateDirection(AnimationStatus s);
  AnimationRef<double> _parent;
  ListenerId _statusId = 0;
  std::optional<AnimationStatus> _curveDirection;
};

// Combines two animations (the "merged" animations); notifies when either changes.
class CompoundAnimation : public LocalListenersAnimation<double> {
 public:
  CompoundAnimation(AnimationRef<double> first, AnimationRef<double> next);
  ~CompoundAnimation() override;
  AnimationStatus status() const override;

 protected:
  // Protected because the derived classes read both directly in value(); this base has no value()
  // of its own and stays abstract.
  AnimationRef<double> _first, _next;

 private:
  ListenerId _l1, _l2, _s1, _s2;
  AnimationStatus _last;
};

class AnimationMax final : public CompoundAnimation {
 public:
  using CompoundAnimation::CompoundAnimation;
  // Compared anew on each read, so the leading source can change during a run: 0.3 and 0.8 give
  // 0.8.
  double value() const override { return std::max(_first->value(), _next->value()); }
};
class AnimationMin final : public CompoundAnimation {
 public:
  using CompoundAnimation::CompoundAnimation;
  double value() const override { return std::min(_first->value(), _next->value()); }
};
class AnimationMean final : public CompoundAnimation {
 public:
  using CompoundAnimation::CompoundAnimation;
  double value() const override { return 0.5 * (_first->value() + _next->value()); }
};

}  // namespace tk
