#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/animation/ticker.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/time.h"
#include "toolkit/painting/geometry.h"

#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tk {
class RenderBox;
}

namespace tavik {

// What a snap sheet's model asks of the route that shows it. The presentation runs 0 (fully
// below the bottom edge) to 1 (presented); it runs in reverse while the route closes.
class SheetPresentation {
 public:
  virtual ~SheetPresentation() = default;
  virtual tk::AnimationRef<double> presentation() const = 0;
  // Sets the presentation value directly; returns it.
  virtual double _drag(double value) = 0;
  // Springs the presentation back to 1 (velocity in presentation units per second).
  virtual void _restore(double velocity) = 0;
  // Springs back, keeps the fling velocity for the exit and asks to be dismissed.
  virtual void _close(double velocity) = 0;
};

// The corner radii of a sheet that floats by `t` (0 docked, 1 fully inset) on a display whose
// own corner radii are `display` (zero on a square display).
tk::BorderRadius floatingSheetRadius(const tk::BorderRadius& display, double t);

// The spring every sheet motion uses: stiffness 1000/3 per unit mass, damped by `dampingRatio`,
// relative to `target` (seconds, units per second).
class _SheetSpring final : public tk::Simulation {
 public:
  static constexpr double _omega = 18.257418583505537;
  static constexpr tk::Tolerance kSettleTolerance{0.5, 0.001, 10.0};
  static constexpr tk::Tolerance kPresentationTolerance{0.001, 0.001, 0.02};
  _SheetSpring(double target, double dampingRatio, double initialOffset, double initialVelocity, tk::Tolerance tolerance);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double offsetAt(double t) const;

  const double target, dampingRatio, initialOffset, initialVelocity;

 private:
  double _damped() const;
};

// (damping ratio, start velocity) of a spring over `distance` released at `v`: a velocity away
// from the target is dropped; settling the sheet (`bounce`) keeps up to 0.75 of the critical
// launch speed and softens to a ratio of 0.8; the presentation keeps up to all of it, critically
// damped.
std::pair<double, double> _launch(bool bounce, double distance, double v);

struct _Resting {
  int index = 0;
  bool operator==(const _Resting&) const = default;
};
struct _Settling {
  int index = 0;
  double offset = 0, velocity = 0, dampingRatio = 1;  // offset = height − stop height
  bool operator==(const _Settling&) const = default;
};
struct _Holding {
  double position = 0, stretch = 0;
  bool byUser = false;
  bool operator==(const _Holding&) const = default;
};
using _Activity = std::variant<_Resting, _Settling, _Holding>;

// The brain of a snap sheet: its height between detents, its settling spring, the choice of a
// stop on release, the hand-off to the route's presentation below the first stop, and the layout
// hand-shake that tells the viewport how tall to draw the sheet and how much room the content
// gets. Lengths are logical pixels, upward positive; velocities pixels per second.
class _SheetModel final : public tk::ChangeNotifier {
 public:
  _SheetModel(SheetPresentation& route, std::vector<double> detents, bool fitsContent, tk::TickerProvider& vsync);
  ~_SheetModel() override;
  _SheetModel(const _SheetModel&) = delete;
  _SheetModel& operator=(const _SheetModel&) = delete;

  SheetPresentation& route;
  const std::vector<double> detents;  // fractions of the viewport height, ascending
  const bool fitsContent;

  // Shared with the scopes that pass them on, which may outlive the model by a frame.
  const std::shared_ptr<tk::ValueNotifier<bool>> settling = std::make_shared<tk::ValueNotifier<bool>>(false);
  const std::shared_ptr<tk::ValueNotifier<bool>> open = std::make_shared<tk::ValueNotifier<bool>>(false);
  const std::shared_ptr<tk::ValueNotifier<double>> lift = std::make_shared<tk::ValueNotifier<double>>(0.0);
  const std::shared_ptr<tk::ValueNotifier<tk::BorderRadius>> corners =
      std::make_shared<tk::ValueNotifier<tk::BorderRadius>>(tk::BorderRadius{});

  // ---- read by the viewport, scopes and content
  double height() const;
  double minHeight() const;
  double reach() const;
  double floatFactor() const;  // `float`: 1 floating at the first detent, 0 docked
  bool isOpen() const;
  double scale() const;  // the floating sheet's width ratio
  double slackFor(double room) const;
  double toContent(double value) const;
  const _Activity& activity() const { return _activity; }
  std::vector<double> stops() const { return _stops(); }
  double top() const { return _top(); }
  double viewportHeight() const { return _H; }
  double viewportWidth() const { return _W; }
  double keyboardInset() const { return _K; }
  double contentHeight() const { return _contentHeight; }
  bool liftFollowsPresentation() const { return _liftFollowsPresentation; }

  double contentRoom = 0;
  std::optional<double> pendingMeasure;
  double laidOutContentHeight = 0;
  tk::RenderBox* content = nullptr;

  // ---- gestures
  double fingerDown();
  double dragBy(double delta, bool stretches = false);
  void dragEnd(double velocity);
  void settleTowards(double delta);
  void stop();

  // ---- layout hand-shake, in this order within one layout pass
  double beginLayout(double H, double W, double K);
  void _measured(double h, double room);
  bool releaseLimit();
  void fitContent();
  void endLayout(const tk::BorderRadius& displayRadii);

 private:
  double _top() const;
  std::vector<double> _stops() const;
  double _stretchExtent(double lastStop) const;
  double _heightIn(const std::vector<double>& stops) const;
  double _tallestRoom() const;
  bool _closing() const;
  double _p() const;
  void _hold(bool byUser);
  double _dragBy(double delta, bool stretches);
  void _dragEnd(double v);
  void _closeAt(double v, double base);
  void _settleTo(int i, double v);
  void _tick();
  void _rest(int i);
  void _stopTicker();
  void _changed();
  void _syncOpen();
  void _syncLift();
  void _syncCorners(const tk::BorderRadius& display);
  bool _refit(double c);
  void _keepSettlingFrom(double old);
  void _measureBeforeMoving();

  std::unique_ptr<tk::Ticker> _ticker;
  std::optional<tk::Duration> _lastTick;
  bool _disposed = false;
  bool _openSyncPending = false, _cornersSyncPending = false;
  bool _liftFollowsPresentation = false;
  double _H = 0, _W = 0, _K = 0;
  double _contentHeight = std::numeric_limits<double>::infinity();
  double _measuredRoom = 0;
  double _targetRoom = 0;
  _Activity _activity = _Resting{0};
  std::optional<double> _fingerDownScale;
  tk::ListenerId _presentationListener = 0;
  tk::AnimationRef<double> _presentation;
  // Voids the after-frame updates once the model is gone.
  ViewGuard _guard;
};

}  // namespace tavik
