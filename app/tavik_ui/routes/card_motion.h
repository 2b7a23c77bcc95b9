#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/foundation/time.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

#include <memory>
#include <optional>

// The motion pieces shared by the kit's card-like routes (pages, paged sheets, open containers):
// the push spring, the settle that stops on arrival, settling times and the recede geometry.
namespace tavik {

// 300 ms without bounce: mass 1, stiffness (2π / 0.3 s)², critically damped. Made once.
const tk::SpringDescription& pushSpring();
// Distance 0.001, time 0.001, velocity 0.01 per second.
tk::Tolerance cardMotionTolerance();
// A settle without a given velocity starts at this many values per second per unit of distance.
inline constexpr double kSettleSpeedFactor = 9;

// A spring motion that ends as soon as it reaches or passes its target, so no settling tail or
// overshoot is ever shown. `lead` (seconds) starts the motion that far into its course, so the
// first drawn frame already shows progress.
class ArrivingSimulation final : public tk::Simulation {
 public:
  ArrivingSimulation(std::shared_ptr<tk::SpringSimulation> spring, double target, double lead = 0);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  double target() const { return _target; }
  double start() const { return _start; }

 private:
  std::shared_ptr<tk::SpringSimulation> _spring;
  double _target, _start, _lead;
};

// The first whole millisecond at which `spring`, run from 0 to 1 starting at `velocity`, is
// within 0.001 of 1 and slower than 0.01 per second.
tk::Duration _settlingTimeOf(const tk::SpringDescription& spring, double velocity);

// How much a page of `size` shrinks when fully receded: min(34.667 / width, 1 − 0.8).
double recedeShrink(QSizeF size);
// Where `rect` is drawn on a page of `size` receded by t (0 at rest, 1 fully receded): scaled
// toward the page's centre.
QRectF recededRect(const QRectF& rect, QSizeF size, double t);
// The inverse of recededRect.
QRectF unrecededRect(const QRectF& rect, QSizeF size, double t);
// The display's corner radii; zero where the display tells none (every desktop display).
tk::BorderRadius displayRadiusOf(tk::BuildContext& context);

// Whether an animation has arrived, by its status: dismissed never, forward once above 0,
// reverse only while still exactly 1, completed always.
bool hasCome(const tk::Animation<double>& animation);

// What the navigation chrome reads of a card route to move its bar items with it.
struct BarItems {
  bool lifted = false;  // covered by a next route that makes it recede
  bool moving = false;  // its own or its secondary animation runs, or it is dragged back
  bool shown = true;    // the route on show
  std::optional<double> tracking;  // while lifted: the next route's uncovering progress
  bool operator==(const BarItems&) const = default;
};

}  // namespace tavik
