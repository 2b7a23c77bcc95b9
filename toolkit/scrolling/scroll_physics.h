#pragma once
#include "toolkit/animation/simulation.h"
#include "toolkit/painting/geometry.h"

#include <algorithm>
#include <cmath>

#include <memory>

namespace tk {

// The direction in which scroll offsets grow on screen.
enum class AxisDirection { up, right, down, left };
inline Axis axisOf(AxisDirection d) {
  return d == AxisDirection::up || d == AxisDirection::down ? Axis::vertical : Axis::horizontal;
}
inline bool axisIsReversed(AxisDirection d) { return d == AxisDirection::up || d == AxisDirection::left; }
inline AxisDirection flipped(AxisDirection d) {
  switch (d) {
    case AxisDirection::up: return AxisDirection::down;
    case AxisDirection::down: return AxisDirection::up;
    case AxisDirection::left: return AxisDirection::right;
    case AxisDirection::right: return AxisDirection::left;
  }
  return d;
}

// What a scroll position knows of its extent, in logical pixels along the axis.
struct ScrollMetrics {
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double pixels = 0;
  double viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::down;
  double devicePixelRatio = 1;
  bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
  bool atEdge() const { return pixels == minScrollExtent || pixels == maxScrollExtent; }
  double extentBefore() const { return std::max(pixels - minScrollExtent, 0.0); }
  double extentInside() const;
  double extentAfter() const { return std::max(maxScrollExtent - pixels, 0.0); }
};

class ScrollPhysics;
using ScrollPhysicsRef = std::shared_ptr<const ScrollPhysics>;

// Decides how a position answers user offsets, edges and flings. Physics form a chain: each
// asks its parent for what it does not decide itself; applyTo puts a chain on top of another.
class ScrollPhysics : public std::enable_shared_from_this<ScrollPhysics> {
 public:
  explicit ScrollPhysics(ScrollPhysicsRef parent = nullptr) : parent(std::move(parent)) {}
  virtual ~ScrollPhysics() = default;
  const ScrollPhysicsRef parent;

  // This chain with `ancestor` appended at its end.
  ScrollPhysicsRef applyTo(ScrollPhysicsRef ancestor) const;
  // The same physics over another parent.
  virtual ScrollPhysicsRef withParent(ScrollPhysicsRef parent) const;

  // The offset a drag of `offset` pixels moves the position by (resistance past the edges).
  virtual double applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const;
  // Whether user drags and wheels move this position at all.
  virtual bool shouldAcceptUserOffset(const ScrollMetrics& m) const;
  // The part of `value` that must not be applied (overscroll); 0 lets it all through.
  virtual double applyBoundaryConditions(const ScrollMetrics& m, double value) const;
  // The pixels to keep after the content or viewport changed size.
  virtual double adjustPositionForNewDimensions(const ScrollMetrics& oldM, const ScrollMetrics& newM,
                                                bool isScrolling, double velocity) const;
  // The motion after a drag ends with `velocity` (pixels per second); null to stay put.
  virtual SimulationRef createBallisticSimulation(const ScrollMetrics& m, double velocity) const;
  virtual bool allowImplicitScrolling() const { return parent ? parent->allowImplicitScrolling() : true; }
  virtual Tolerance tolerance(const ScrollMetrics& m) const;
  virtual double minFlingVelocity() const { return parent ? parent->minFlingVelocity() : 50.0; }
  virtual double maxFlingVelocity() const { return parent ? parent->maxFlingVelocity() : 8000.0; }
  virtual double minFlingDistance() const { return parent ? parent->minFlingDistance() : 18.0; }
  bool isFling(double velocity, double distance) const {
    return std::abs(velocity) >= minFlingVelocity() && std::abs(distance) >= minFlingDistance();
  }

 protected:
  // Builds a copy of this type over `parent`; subclasses override withParent.
  template <class P>
  static ScrollPhysicsRef make(ScrollPhysicsRef parent) { return std::make_shared<P>(std::move(parent)); }
};

// Stops at the edges; flings decelerate and stop at the edge.
class ClampingScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  ScrollPhysicsRef withParent(ScrollPhysicsRef p) const override { return make<ClampingScrollPhysics>(p); }
  double applyBoundaryConditions(const ScrollMetrics& m, double value) const override;
  SimulationRef createBallisticSimulation(const ScrollMetrics& m, double velocity) const override;
};

// Lets the content pass the edges with growing resistance and springs it back.
class BouncingScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  ScrollPhysicsRef withParent(ScrollPhysicsRef p) const override { return make<BouncingScrollPhysics>(p); }
  double applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const override;
  double applyBoundaryConditions(const ScrollMetrics&, double) const override { return 0; }
  SimulationRef createBallisticSimulation(const ScrollMetrics& m, double velocity) const override;
  // Resistance for a fraction of the viewport already overscrolled.
  static double frictionFactor(double overscrollFraction);
};

// Accepts user offsets even when the content fits.
class AlwaysScrollableScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  ScrollPhysicsRef withParent(ScrollPhysicsRef p) const override { return make<AlwaysScrollableScrollPhysics>(p); }
  bool shouldAcceptUserOffset(const ScrollMetrics&) const override { return true; }
};

// Never moves for the user (programmatic scrolling still works).
class NeverScrollableScrollPhysics : public ScrollPhysics {
 public:
  using ScrollPhysics::ScrollPhysics;
  ScrollPhysicsRef withParent(ScrollPhysicsRef p) const override { return make<NeverScrollableScrollPhysics>(p); }
  bool shouldAcceptUserOffset(const ScrollMetrics&) const override { return false; }
  bool allowImplicitScrolling() const override { return false; }
};

// The spring that brings an overscrolled position back.
SpringDescription scrollSpring();

// A fling that decelerates by friction and stops dead at `min`/`max`.
class ClampingScrollSimulation final : public Simulation {
 public:
  ClampingScrollSimulation(double position, double velocity, double min, double max, Tolerance tolerance);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;

 private:
  FrictionSimulation _friction;
  double _min, _max, _stopTime;
};

// A fling inside the range that hands over to a spring once it passes an edge; a start
// outside the range springs straight back.
class BouncingScrollSimulation final : public Simulation {
 public:
  BouncingScrollSimulation(SpringDescription spring, double position, double velocity, double leadingExtent,
                           double trailingExtent, Tolerance tolerance);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;

 private:
  const Simulation& at(double t, double& local) const;
  std::shared_ptr<FrictionSimulation> _friction;
  std::shared_ptr<SpringSimulation> _spring;
  double _handOver = 0;  // seconds at which the spring takes over (infinity: never)
};

// The drag factor of scroll flings: velocity falls to this fraction per second.
constexpr double kScrollFriction = 0.135;

}  // namespace tk
