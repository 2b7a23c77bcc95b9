#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/animation/ticker.h"
#include "toolkit/foundation/time.h"

#include <optional>

namespace tk {

// Drives a double from lowerBound to upperBound on a ticker: over a duration with a curve, or
// along a simulation. Reports velocity in units per second. Not copyable; share it by pointer.
class AnimationController final : public LocalListenersAnimation<double> {
 public:
  explicit AnimationController(TickerProvider& vsync, Duration duration = Duration(0),
                               std::optional<Duration> reverseDuration = std::nullopt,
                               std::optional<double> value = std::nullopt, double lowerBound = 0.0,
                               double upperBound = 1.0);
  // No bounds: value and targets are free, durations apply as given.
  static std::shared_ptr<AnimationController> unbounded(TickerProvider& vsync, double value = 0.0,
                                                        Duration duration = Duration(0));
  ~AnimationController() override;

  double value() const override { return _value; }
  // Stops the animation and jumps to `v` (clamped to the bounds).
  void setValue(double v);
  AnimationStatus status() const override { return _status; }
  // Units per second; 0 when not animating.
  double velocity() const;
  bool isAnimating() const { return _ticker && _ticker->isActive(); }
  double lowerBound() const { return _lower; }
  double upperBound() const { return _upper; }
  Duration duration;
  std::optional<Duration> reverseDuration;
  std::optional<Duration> lastElapsedDuration() const { return _lastElapsed; }

  TickerFuture forward(std::optional<double> from = std::nullopt);
  TickerFuture reverse(std::optional<double> from = std::nullopt);
  TickerFuture animateTo(double target, std::optional<Duration> duration = std::nullopt,
                         CurveRef curve = nullptr);
  TickerFuture animateBack(double target, std::optional<Duration> duration = std::nullopt,
                           CurveRef curve = nullptr);
  // Runs min → max (→ min when reversing) repeatedly; forever without a count.
  TickerFuture repeat(std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                      bool reverse = false, std::optional<Duration> period = std::nullopt,
                      std::optional<int> count = std::nullopt);
  // Springs toward a bound in the direction of `velocity`.
  TickerFuture fling(double velocity = 1.0, std::optional<SpringDescription> spring = std::nullopt);
  TickerFuture animateWith(SimulationRef simulation);
  TickerFuture animateBackWith(SimulationRef simulation);
  // Stops where it is; a canceled stop settles the run's future as cancelled.
  void stop(bool canceled = true);
  // Jumps to the lower bound.
  void reset() { setValue(_lower); }
  // Moves the ticker to another provider (when a widget's ticker mode source changes).
  void resync(TickerProvider& vsync);

 private:
  TickerFuture animateToInternal(double target, std::optional<Duration> duration, CurveRef curve);
  TickerFuture startSimulation(SimulationRef simulation);
  void internalSetValue(double v);
  void tick(Duration elapsed);
  void checkStatusChanged();
  double clampValue(double v) const;

  std::unique_ptr<Ticker> _ticker;
  SimulationRef _simulation;
  double _value = 0;
  double _lower, _upper;
  AnimationStatus _status = AnimationStatus::dismissed;
  AnimationStatus _lastReported = AnimationStatus::dismissed;
  enum class Direction { forward, reverse } _direction = Direction::forward;
  std::optional<Duration> _lastElapsed;
};

using AnimationControllerRef = std::shared_ptr<AnimationController>;

// A curve following a spring from rest at 0 toward 1 over `seconds`, corrected so that it
// ends exactly at 1: f(t) = x(seconds * t) + (1 - x(seconds)) * t.
class SpringCurve final : public Curve {
 public:
  SpringCurve(SpringDescription spring, double seconds);
  double transformInternal(double t) const override;

 private:
  SpringSimulation _sim;
  double _seconds;
  double _endError;
};

}  // namespace tk
