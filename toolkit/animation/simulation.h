#pragma once
#include <memory>

namespace tk {

// How close counts as arrived (logical pixels, seconds, pixels per second).
struct Tolerance {
  double distance = 1e-3;
  double time = 1e-3;
  double velocity = 1e-3;
};

inline bool nearEqual(double a, double b, double epsilon) {
  return (a > b - epsilon) && (a < b + epsilon);
}
inline bool nearZero(double a, double epsilon) { return nearEqual(a, 0.0, epsilon); }

// A position over time (seconds) with its velocity and an end.
class Simulation {
 public:
  explicit Simulation(Tolerance tolerance = {}) : _tolerance(tolerance) {}
  virtual ~Simulation() = default;
  virtual double x(double time) const = 0;
  virtual double dx(double time) const = 0;
  virtual bool isDone(double time) const = 0;
  const Tolerance& tolerance() const { return _tolerance; }
  void setTolerance(Tolerance t) { _tolerance = t; }

 private:
  Tolerance _tolerance;
};

using SimulationRef = std::shared_ptr<Simulation>;

struct SpringDescription {
  double mass = 1;
  double stiffness = 100;
  double damping = 20;
  // A spring whose damping is `ratio` times critical damping (1 is critically damped).
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio = 1.0);
  bool operator==(const SpringDescription&) const = default;
};

enum class SpringType { criticallyDamped, underDamped, overDamped };

// A damped spring pulling from `start` toward `end` with an initial velocity. With `snapToEnd`
// the position and velocity are reported as exactly the end once within tolerance.
class SpringSimulation : public Simulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                   Tolerance tolerance = {}, bool snapToEnd = false);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  SpringType type() const { return _type; }

 private:
  double rawX(double t) const;
  double rawDx(double t) const;
  double _end;
  bool _snap;
  SpringType _type;
  double _r = 0, _r2 = 0, _w = 0, _c1 = 0, _c2 = 0;
};

// Motion slowed by fluid drag: velocity(t) = v0 * drag^t, with an optional constant
// deceleration on top.
class FrictionSimulation : public Simulation {
 public:
  FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance = {},
                     double constantDeceleration = 0);
  // The drag that takes `startPosition` at `startVelocity` to `endPosition` at `endVelocity`.
  static std::shared_ptr<FrictionSimulation> through(double startPosition, double endPosition,
                                                     double startVelocity, double endVelocity);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override;
  double finalX() const;
  // Time at which x reaches `x`, infinity when it never does.
  double timeAtX(double x) const;

 private:
  double _drag, _dragLog, _x, _v, _decel;
  double _finalTime;
};

// Another simulation with its position and velocity clamped.
class ClampedSimulation : public Simulation {
 public:
  ClampedSimulation(SimulationRef simulation, double xMin, double xMax, double dxMin, double dxMax);
  double x(double time) const override;
  double dx(double time) const override;
  bool isDone(double time) const override { return _sim->isDone(time); }

 private:
  SimulationRef _sim;
  double _xMin, _xMax, _dxMin, _dxMax;
};

class GravitySimulation : public Simulation {
 public:
  GravitySimulation(double acceleration, double distance, double endDistance, double velocity);
  double x(double time) const override { return _x + _v * time + 0.5 * _a * time * time; }
  double dx(double time) const override { return _v + time * _a; }
  bool isDone(double time) const override;

 private:
  double _a, _x, _end, _v;
};

}  // namespace tk
