#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/animation/ticker.h"
#include "toolkit/foundation/future.h"
#include "toolkit/gestures/gesture_settings.h"
#include "toolkit/navigation/navigator.h"

#include <memory>
#include <optional>

namespace tk {
class FocusNode;
}

namespace tavik {

// Follows a target with a pair of springs (x and y) on the navigator's frame clock, starting two
// display frames ahead. Positions are logical offsets (x toward the end side, y downward).
class _DragFollower {
 public:
  _DragFollower(tk::NavigatorState& navigator, std::function<void()> onTick);
  ~_DragFollower();
  QPointF position() const { return _position; }
  QPointF velocity() const { return _velocity; }
  bool moving() const { return _ticker->isActive(); }
  // Springs toward `target` from the current velocity (or `velocity`); with `endsOnArrival`
  // the move ends as soon as x reaches or passes the target's x. Completes when it ends.
  tk::Future<tk::Unit> moveTo(QPointF target, const tk::SpringDescription& spring,
                              std::optional<QPointF> velocity = std::nullopt, bool endsOnArrival = false);
  void stop();
  void reset();

 private:
  void tick(tk::Duration elapsed);
  void complete();
  tk::NavigatorState& _navigator;
  std::function<void()> _onTick;
  std::unique_ptr<tk::Ticker> _ticker;
  QPointF _position, _velocity;
  std::unique_ptr<tk::SpringSimulation> _x, _y;
  tk::Duration _lastElapsed{0}, _origin{0};
  std::optional<double> _arrivalX;
  std::optional<tk::Completer<tk::Unit>> _pending;
};

// A route the user can close by dragging it toward the end side. The route wraps its content in
// dragBackDetector(); a drag moves it with the finger through a spring follower, and the release
// either closes it (keeping the finger's speed) or springs it back. Routes override the hooks.
class DragBackRoute {
 public:
  DragBackRoute();
  virtual ~DragBackRoute();
  DragBackRoute(const DragBackRoute&) = delete;
  DragBackRoute& operator=(const DragBackRoute&) = delete;

  // ---- state
  bool dragBackActive() const { return _active; }
  bool dragBackHeld() const { return _held; }
  QPointF dragBackOrigin() const { return _origin; }
  QSizeF dragBackSize() const { return _size; }
  QPointF dragBackOffset() const { return _offset; }
  // The axis the drag was accepted on (always horizontal unless the route locks an axis).
  tk::Axis dragBackAxis() const { return _axis; }
  // How far the route is pulled past rest toward the start side, in widths; 0 unless dragged.
  const ObservableDouble& dragBackOverdrag() const { return _overdrag; }
  QPointF dragBackFollowVelocity() const { return _follower ? _follower->velocity() : QPointF(); }
  tk::AnimationController* dragBackController() { return dragBackRoute().controller(); }

  // ---- hooks
  // False: only a drag toward the end side starts; true: the drag locks onto the horizontal
  // axis (toward the end) or the vertical one (downward), whichever it first leans to.
  virtual bool dragBackLocksAxis() const { return false; }
  virtual double dragBackSlopOf(tk::PointerDeviceKind kind, const std::optional<tk::DeviceGestureSettings>& s) const {
    return tk::computePanSlop(kind, s);
  }
  // Where the route follows for a logical drag offset: along x, with a rubber band past rest.
  virtual QPointF dragBackTargetOf(QPointF offset) const;
  virtual tk::SpringDescription dragBackFollowSpring(bool firstMove) const;
  virtual void didStartDragBack() {}
  // Sets the route's animation and the overdrag from the follower's position.
  virtual void didFollowDragBack(QPointF position);
  // Whether a release at `offset` with `velocity` (logical) closes the route.
  virtual bool dragBackPops(QPointF offset, QPointF velocity) const;
  // Settles the route after a release; none when nothing is left to wait for.
  virtual std::optional<tk::Future<tk::Unit>> settleDragBack(bool pops, QPointF velocity);
  virtual void didEndDragBack() {}

  // ---- services
  // The detector routes put outermost around their transitions.
  tk::WidgetRef dragBackDetector(tk::WidgetRef child);
  // The child slid by `animation` (0 one width toward the end, 1 at rest) while dragging.
  tk::WidgetRef dragBackSlide(tk::BuildContext& context, tk::AnimationRef<double> animation, tk::WidgetRef child);
  // Moves the follower to rest with `spring`, keeping its velocity; none without a follower.
  std::optional<tk::Future<tk::Unit>> followDragBackTo(const tk::SpringDescription& spring);
  // None when the route's controller rests; else completes at its next completed or dismissed
  // status.
  std::optional<tk::Future<tk::Unit>> whenStopped(tk::AnimationController& controller);

  // 300 ms, bounce 0.15: the settle after a release.
  static const tk::SpringDescription& releaseSpring();
  // 80 ms, bounce 0.15: following the finger.
  static const tk::SpringDescription& followSpring();
  // A release speed in widths per second, quickened above one width per second.
  static double releaseSpeedOf(double widthsPerSecond);
  // The axis a drag of `d` (screen pixels from the press) locks onto, none when it leans
  // upward, toward the start or along a diagonal; `towardEnd` is +1 in left-to-right text.
  static std::optional<tk::Axis> lockOf(QPointF d, double towardEnd);

  // ---- steps, in order (called by the detector)
  bool canDragBack() const;
  void startDragBack(QPointF origin, QSizeF size, tk::Axis axis = tk::Axis::horizontal);
  void updateDragBack(QPointF delta);
  void endDragBack(QPointF velocity);
  void abortDragBack();

 protected:
  virtual tk::ModalRoute& dragBackRoute() = 0;
  const tk::ModalRoute& dragBackRoute() const { return const_cast<DragBackRoute*>(this)->dragBackRoute(); }
  // Called by the mixin when the route is disposed.
  void disposeDragBack();

 private:
  void finishDragBack();
  void refocusAfterDragBack();
  void gestureChanged();

  bool _active = false, _held = false;
  QPointF _origin;
  QSizeF _size;
  tk::Axis _axis = tk::Axis::horizontal;
  QPointF _offset;
  std::unique_ptr<_DragFollower> _follower;
  tk::FocusNode* _focusNode = nullptr;  // had the focus inside the route when the drag began
  bool _hadFocus = false;
  ObservableDouble _overdrag = std::make_shared<tk::ValueNotifier<double>>(0);
  ViewGuard _guard;
};

// Adds the drag back to a page, modal or popup route.
template <class Base>
class DragBackRouteMixin : public Base, public DragBackRoute {
 public:
  template <class... A>
  explicit DragBackRouteMixin(A&&... args) : Base(std::forward<A>(args)...) {}
  void dispose() override {
    disposeDragBack();
    Base::dispose();
  }

 protected:
  tk::ModalRoute& dragBackRoute() override { return *this; }
};

}  // namespace tavik
