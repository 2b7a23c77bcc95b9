#pragma once
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

#include <memory>
#include <optional>

namespace tavik {

// A ticker provider over the navigator that runs every animation of a route two display frames
// ahead: a run's first tick (elapsed zero) is passed on as elapsed + the frame interval, and the
// lead holds for the rest of the run. Tickers come from the navigator, so they follow its ticker
// mode.
class _TickerCapture final : public tk::TickerProvider {
 public:
  explicit _TickerCapture(tk::NavigatorState& navigator);
  ~_TickerCapture() override;
  _TickerCapture(const _TickerCapture&) = delete;
  _TickerCapture& operator=(const _TickerCapture&) = delete;

  std::unique_ptr<tk::Ticker> createTicker(tk::TickerCallback onTick) override;
  // The ticker made last (none once it has gone).
  tk::Ticker* ticker() const { return _ticks->ticker; }
  tk::Duration lead() const { return _ticks->lead; }

 private:
  struct Ticks {
    tk::NavigatorState* navigator;
    tk::Ticker* ticker = nullptr;
    tk::Duration lead{0};
    std::optional<tk::Duration> lastElapsed{};
  };
  // Shared with the tickers' callbacks, which may outlive the capture.
  std::shared_ptr<Ticks> _ticks;
};

// The deferral state of a route with DeferredPushRouteMixin, read by ArrivalHold.
class DeferredPushRoute {
 public:
  virtual ~DeferredPushRoute() = default;
  // True from the push until the frame that first built the route has been drawn.
  bool takesHolds() const { return _takesHolds; }
  // Adds a hold the push waits for (ignored outside a deferred push).
  void addArrivalHold(const tk::Completer<tk::Unit>& hold) {
    if (_arrivalHolds) _arrivalHolds->push_back(hold);
  }
  // Whether the push is still waiting for the first frame or for holds.
  bool deferring() const { return _arrivalHolds.has_value(); }
  _TickerCapture* tickerCapture() const { return _capture.get(); }

  // The longest a hold keeps the push waiting after the first frame.
  static constexpr tk::Duration kHoldLimit = tk::Duration(50'000);

 protected:
  tk::AnimationControllerRef makeCapturedController(tk::TransitionRoute& route);
  // Runs `push` (the route's own push handling) deferred: its animation starts once the first
  // frame of the route has been drawn and the holds registered in it are released.
  tk::TickerFuture deferPush(tk::TransitionRoute& route, const std::function<tk::TickerFuture()>& push);

 private:
  void endDeferral(tk::Route& self);
  void resume(tk::Route& self);
  std::unique_ptr<_TickerCapture> _capture;
  bool _takesHolds = false;
  std::optional<std::vector<tk::Completer<tk::Unit>>> _arrivalHolds;
};

// Makes a route's push wait for its first frame (and the ArrivalHolds built in it, at most
// 50 ms) before it moves, and runs each of its animations two frames ahead.
template <class Base>
class DeferredPushRouteMixin : public Base, public DeferredPushRoute {
 public:
  template <class... A>
  explicit DeferredPushRouteMixin(A&&... args) : Base(std::forward<A>(args)...) {}

  tk::TickerFuture didPush() override {
    return deferPush(*this, [this] { return Base::didPush(); });
  }

 protected:
  tk::AnimationControllerRef createAnimationController() override { return makeCapturedController(*this); }
};

// Holds the push of every route carrying it that is still taking holds, while `ready` is false
// at its first build; released when rebuilt ready or disposed. Shows `child` unchanged.
class ArrivalHold final : public tk::StatefulWidget {
 public:
  ArrivalHold(bool ready, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), ready(ready), child(std::move(child)) {}
  bool ready;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tavik
