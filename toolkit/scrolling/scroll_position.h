#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/widgets/framework.h"

#include <map>
#include <optional>
#include <vector>

namespace tk {

class ScrollContext;
enum class ScrollDirection { idle, forward, reverse };

// ---- notifications, bubbling from the scrollable that moved
class ScrollNotification : public Notification {
 public:
  explicit ScrollNotification(ScrollMetrics m, int depth = 0) : metrics(m), depth(depth) {}
  ScrollMetrics metrics;
  // Scrollables between the one that moved and the listener: 0 for a listener with no other
  // scrollable in between, 1 for one outside the next enclosing scrollable, and so on.
  int depth;
  // The scrollable that sent it; it does not count itself when the notification starts below
  // its decorations (a scrollbar inside it hears depth 0, as do listeners just above it).
  const ScrollContext* origin = nullptr;
  bool visitAncestor(Element& ancestor) override;
};
struct ScrollStartNotification : ScrollNotification {
  using ScrollNotification::ScrollNotification;
  bool byUser = false;
};
struct ScrollUpdateNotification : ScrollNotification {
  ScrollUpdateNotification(ScrollMetrics m, double delta, bool byUser) : ScrollNotification(m), scrollDelta(delta), byUser(byUser) {}
  double scrollDelta;
  bool byUser;
};
struct OverscrollNotification : ScrollNotification {
  OverscrollNotification(ScrollMetrics m, double over, double velocity) : ScrollNotification(m), overscroll(over), velocity(velocity) {}
  double overscroll, velocity;
};
struct ScrollEndNotification : ScrollNotification {
  using ScrollNotification::ScrollNotification;
};
struct UserScrollNotification : ScrollNotification {
  UserScrollNotification(ScrollMetrics m, ScrollDirection d) : ScrollNotification(m), direction(d) {}
  ScrollDirection direction;
};
// The content or viewport changed size without scrolling.
struct ScrollMetricsNotification : ScrollNotification {
  using ScrollNotification::ScrollNotification;
};

// What a position needs from the scrollable that hosts it.
class ScrollContext {
 public:
  virtual ~ScrollContext() = default;
  virtual TickerProvider& vsync() = 0;
  virtual AxisDirection axisDirection() const = 0;
  virtual void dispatchScrollNotification(ScrollNotification& n) = 0;
  virtual void setIgnorePointer(bool) {}
  virtual void setCanDrag(bool) {}
  virtual double devicePixelRatio() const { return 1.0; }
};

class ScrollPosition;

// What the position is doing: resting, following a finger, or moving on its own.
class ScrollActivity {
 public:
  explicit ScrollActivity(ScrollPosition& p) : _position(p) {}
  virtual ~ScrollActivity() = default;
  virtual bool isScrolling() const = 0;
  virtual bool shouldIgnorePointer() const { return false; }
  virtual double velocity() const { return 0; }
  virtual const char* name() const = 0;
  // The position's size changed; ballistic motions restart from where they are.
  virtual void applyNewDimensions() {}
  virtual void resetActivity() {}
  void dispatchStart();
  void dispatchUpdate(double delta);
  void dispatchOverscroll(double overscroll);
  void dispatchEnd();
  ScrollPosition& position() const { return _position; }

 protected:
  virtual bool byUser() const { return false; }
  ScrollPosition& _position;
};

class IdleScrollActivity final : public ScrollActivity {
 public:
  using ScrollActivity::ScrollActivity;
  bool isScrolling() const override { return false; }
  const char* name() const override { return "idle"; }
  void applyNewDimensions() override;
};

// A drag in progress. update() takes the pointer's movement along the axis in pixels
// (positive toward the axis direction's screen end); end() the release velocity likewise.
class ScrollDrag {
 public:
  virtual ~ScrollDrag() = default;
  virtual void update(double primaryDelta) = 0;
  virtual void end(double primaryVelocity) = 0;
  virtual void cancel() = 0;
};

class DragScrollActivity final : public ScrollActivity, public ScrollDrag {
 public:
  explicit DragScrollActivity(ScrollPosition& p);
  ~DragScrollActivity() override;
  bool isScrolling() const override { return true; }
  const char* name() const override { return "drag"; }
  void update(double primaryDelta) override;
  void end(double primaryVelocity) override;
  void cancel() override;
  double velocity() const override { return _lastVelocity; }

 protected:
  bool byUser() const override { return true; }

 private:
  bool _ended = false;
  double _lastVelocity = 0;
};

// Motion along a simulation (a fling or a spring back), ending in idle.
class BallisticScrollActivity final : public ScrollActivity {
 public:
  BallisticScrollActivity(ScrollPosition& p, SimulationRef sim);
  bool isScrolling() const override { return true; }
  bool shouldIgnorePointer() const override { return true; }
  const char* name() const override { return "ballistic"; }
  double velocity() const override { return _controller->velocity(); }
  void applyNewDimensions() override;

 private:
  void tick();
  AnimationControllerRef _controller;
};

// A programmatic animation to a target offset.
class DrivenScrollActivity final : public ScrollActivity {
 public:
  DrivenScrollActivity(ScrollPosition& p, double from, double to, Duration duration, CurveRef curve);
  bool isScrolling() const override { return true; }
  bool shouldIgnorePointer() const override { return true; }
  const char* name() const override { return "driven"; }
  double velocity() const override { return _controller->velocity(); }
  TickerFuture done() const { return _done; }

 private:
  AnimationControllerRef _controller;
  TickerFuture _done;
};

// One scrollable's offset with its extents, physics and current activity. Listeners hear
// every change of pixels. Subclass to override how drags, wheel steps and dimension changes
// are handled.
class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(ScrollPhysicsRef physics, ScrollContext& context, double initialPixels = 0,
                 const ScrollPosition* oldPosition = nullptr);
  ~ScrollPosition() override;

  ScrollMetrics metrics() const;
  double pixels() const { return _pixels.value_or(0.0); }
  bool hasPixels() const { return _pixels.has_value(); }
  double minScrollExtent() const { return _min.value_or(0.0); }
  double maxScrollExtent() const { return _max.value_or(0.0); }
  bool hasContentDimensions() const { return _min.has_value(); }
  double viewportDimension() const { return _viewport.value_or(0.0); }
  bool outOfRange() const { return metrics().outOfRange(); }
  const ScrollPhysicsRef& physics() const { return _physics; }
  void setPhysics(ScrollPhysicsRef p) { _physics = std::move(p); }
  ScrollContext& context() const { return _context; }
  ScrollActivity* activity() const { return _activity.get(); }
  ScrollDirection userScrollDirection() const { return _userDirection; }
  // True while the position moves (drag, fling, animation); screens listen to it.
  ValueNotifier<bool>& isScrollingNotifier() { return _isScrolling; }
  bool isScrolling() const { return _isScrolling.value(); }

  // ---- from the viewport during layout. Each returns true when the dimensions were
  // accepted as they are; false when pixels moved and layout must run again.
  virtual bool applyViewportDimension(double dimension);
  virtual bool applyContentDimensions(double minExtent, double maxExtent);
  // Sets pixels without notifying (layout-time corrections).
  void correctPixels(double value) { _pixels = value; }
  // Asks for pixels to move by `delta` at the next content-dimension pass; the viewport lays
  // out again with the corrected offset.
  void correctBy(double delta);

  // ---- moving
  // Moves to `value`, holding back what the physics refuse; returns the overscroll.
  double setPixels(double value);
  void jumpTo(double value);
  TickerFuture animateTo(double to, Duration duration, CurveRef curve = nullptr);
  // A wheel or trackpad step of `delta` pixels, clamped to the content.
  virtual void pointerScroll(double delta);
  // Starts a drag; the returned drag lives as long as the activity does.
  virtual ScrollDrag* drag();
  // Applies a user offset from a drag (already in pixel terms: positive scrolls forward).
  virtual void applyUserOffset(double delta);
  void beginActivity(std::unique_ptr<ScrollActivity> a);
  void goIdle();
  // Flings with `velocity` (pixels per second), or springs back when out of range.
  virtual void goBallistic(double velocity);
  void didUpdateScrollDirection(ScrollDirection d);
  void notifyMetrics();
  // Told when the position is destroyed (viewports drop their pointer to it).
  int addDisposeListener(std::function<void()> fn) { _onDispose[++_disposeIds] = std::move(fn); return _disposeIds; }
  void removeDisposeListener(int id) { _onDispose.erase(id); }

 protected:
  friend class ScrollActivity;
  friend class DragScrollActivity;
  virtual void applyNewDimensions();
  ScrollPhysicsRef _physics;
  ScrollContext& _context;
  std::optional<double> _pixels, _min, _max, _viewport;
  std::optional<ScrollMetrics> _lastMetrics;  // at the last dimension pass
  double _pendingCorrection = 0;
  std::unique_ptr<ScrollActivity> _activity;
  ScrollDirection _userDirection = ScrollDirection::idle;
  ValueNotifier<bool> _isScrolling{false};
  bool _didChangeViewport = false, _haveDimensions = false;
  std::map<int, std::function<void()>> _onDispose;
  int _disposeIds = 0;

 private:
  // Sets the pixels with no physics and reports it as one whole scroll (start, update, end).
  void moveInOneStep(double target);
};

// Hands out positions to the scrollables it controls and reads or moves them.
class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialScrollOffset = 0, bool keepScrollOffset = true)
      : initialScrollOffset(initialScrollOffset), keepScrollOffset(keepScrollOffset) {}
  ~ScrollController() override;
  const double initialScrollOffset;
  const bool keepScrollOffset;
  bool hasClients() const { return !_positions.empty(); }
  const std::vector<ScrollPosition*>& positions() const { return _positions; }
  ScrollPosition& position() const;  // exactly one client
  double offset() const { return position().pixels(); }
  void jumpTo(double v);
  TickerFuture animateTo(double to, Duration duration, CurveRef curve = nullptr);
  virtual std::unique_ptr<ScrollPosition> createScrollPosition(ScrollPhysicsRef physics, ScrollContext& context,
                                                               const ScrollPosition* oldPosition);
  void attach(ScrollPosition& p);
  void detach(ScrollPosition& p);

 private:
  std::vector<std::pair<ScrollPosition*, ListenerId>> _ids;
  std::vector<ScrollPosition*> _positions;
};

using ScrollControllerRef = std::shared_ptr<ScrollController>;

}  // namespace tk
