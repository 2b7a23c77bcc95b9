#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <functional>
#include <memory>
#include <optional>

namespace tavik {

// Whether the routes carrying a context move: their animations and secondary animations (the
// context's own route first, then outward through sheet navigators), the cover of a sheet over
// them, and their navigators' user-gesture flags. Owned by the view state that made it.
class _RouteMotion final {
 public:
  explicit _RouteMotion(tk::BuildContext& context);
  ~_RouteMotion();
  _RouteMotion(const _RouteMotion&) = delete;
  _RouteMotion& operator=(const _RouteMotion&) = delete;

  // True while a tracked animation runs (either way) or a user gesture is in progress.
  bool isMoving() const;
  // `onStatus` goes on every tracked animation, `onGesture` on every gesture flag; one pair at
  // a time, removed by removeListener() or when the tracker goes.
  void addListener(std::function<void(tk::AnimationStatus)> onStatus, std::function<void()> onGesture);
  void removeListener();

 private:
  struct Flag {
    std::weak_ptr<tk::Route> route;  // the flag belongs to its navigator while the route has it
    tk::NavigatorState* navigator;
    tk::ListenerId id = 0;
  };
  std::vector<tk::AnimationRef<double>> _animations;
  std::vector<tk::ListenerId> _statusIds;
  std::vector<Flag> _flags;
  std::shared_ptr<bool> _listening = std::make_shared<bool>(false);
};

// Whether a route carrying `context` is moving now (see _RouteMotion).
bool isRouteMoving(tk::BuildContext& context);

// Completes at the first end of a frame at which at most `besides` animation frame callbacks are
// registered, or 500 ms after the call; at once when that holds already.
tk::Future<tk::Unit> whenNothingAnimates(int besides = 0);

// Shared by the state mixins below: a flag cleared when the state goes, for their waits.
class _StateWaits {
 protected:
  ViewGuard::Token aliveToken() const { return _guard.token(); }
  void endWaits() { _guard.close(); }

 private:
  ViewGuard _guard;
};

// The hold behind RouteMotionHoldMixin, kept apart from the state's type.
class _RouteMotionHold : protected _StateWaits {
 public:
  // Runs `update` now when the hold is not settling and no route carrying the state moves;
  // otherwise keeps it (replacing one kept before) until the motion and every frame animation
  // have ended.
  void updateWhenRouteSettled(std::function<void()> update);
  bool holdsUpdate() const { return bool(_held); }

 protected:
  void attachHold(tk::StateBase& state);
  void detachHold();

 private:
  void releaseHeld();
  void settle();
  void applyHeld();
  tk::StateBase* _state = nullptr;
  tk::ModalRoute* _route = nullptr;
  std::unique_ptr<_RouteMotion> _motion;
  std::function<void()> _held;
  int _generation = 0;
  bool _settling = false;
};

// Mixed into a view state (after what it must follow, such as polling): updates asked for
// through updateWhenRouteSettled() wait while the page moves.
template <class Base>
class RouteMotionHoldMixin : public Base, public _RouteMotionHold {
 public:
  void didChangeDependencies() override {
    Base::didChangeDependencies();
    attachHold(*this);
  }
  void dispose() override {
    detachHold();
    Base::dispose();
  }
};

// The cache extent a scroll view under a route gets while the route arrives: 0 until it has
// settled and nothing animates, then 120 for one frame, then the scroll view's default (none).
class _ArrivalCacheExtent : protected _StateWaits {
 public:
  std::optional<double> cacheExtent() const;
  int wideningStep() const { return _step; }
  static constexpr double kFirstStep = 120;

 protected:
  void startWidening(tk::StateBase& state);

 private:
  bool _started = false;
  int _step = 0;
};

template <class Base>
class ArrivalCacheExtentMixin : public Base, public _ArrivalCacheExtent {
 public:
  void didChangeDependencies() override {
    Base::didChangeDependencies();
    startWidening(*this);
  }
};

// Builds `builder(cacheExtent)` with the widening cache extent of its route's arrival.
class ArrivalCacheExtentBuilder final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(std::optional<double> cacheExtent)>;
  explicit ArrivalCacheExtentBuilder(Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), builder(std::move(builder)) {}
  Builder builder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Shows `placeholder` in its first frame and `child` from the next one on.
class NextFrame final : public tk::StatefulWidget {
 public:
  NextFrame(tk::WidgetRef child, tk::WidgetRef placeholder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)), placeholder(std::move(placeholder)) {}
  tk::WidgetRef child, placeholder;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tavik
