#pragma once
#include "toolkit/animation/simulation.h"
#include "toolkit/animation/ticker.h"
#include "toolkit/foundation/listenable.h"

#include <memory>
#include <optional>

namespace tavik {

// A real value that follows a damped spring toward a target on the frame clock, telling its
// listeners after every change. Its clock runs only while a motion runs.
class _Spring final : public tk::ChangeNotifier {
 public:
  // `rest` is the distance tolerance of its motions.
  _Spring(tk::TickerProvider& vsync, double value, double rest = 0.001);
  ~_Spring() override;

  double value() const { return _value; }
  double target() const { return _target; }
  double velocity() const;
  // 0 at rest; else the spring's force on the value over its mass.
  double acceleration() const;
  bool isMoving() const { return _motion != nullptr; }

  // Moves toward `target`, keeping the current velocity: a retarget continues without a jump in
  // speed, its time 0 being the last frame.
  void springTo(const tk::SpringDescription& description, double target);
  // Stops any motion and sets the value at once.
  void jumpTo(double value);
  void dispose();

 private:
  void _tick(tk::Duration sinceStart);

  double _rest;
  std::unique_ptr<tk::Ticker> _clock;
  double _value;
  double _target = 0;
  std::unique_ptr<tk::SpringSimulation> _motion;
  std::optional<tk::SpringDescription> _description;
  double _elapsed = 0;  // seconds, clock time of the last frame
  double _start = 0;    // seconds, clock time at which the running motion began
};

// The elastic limit curve: small pulls follow at 0.55 of the travel, large ones approach
// `limit` without reaching it.
double _rubberBand(double d, double limit);

}  // namespace tavik
