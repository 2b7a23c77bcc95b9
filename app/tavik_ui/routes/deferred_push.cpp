/*
 * Keeps a pushed route resting at its first animation value until its first frame is drawn, then
 * lets it move once the holds taken by then are released or the limit runs out. The waiting is
 * done by muting the ticker that _TickerCapture made for the route's controller, so
 * makeCapturedController has to run before deferPush; without a ticker the push runs at once.
 * ArrivalHold widgets register while takesHolds is true, endDeferral waits for them, and resume
 * unmutes the ticker.
 */
#include "app/tavik_ui/routes/deferred_push.h"

#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/ticker_mode.h"

namespace tavik {

// ---- ticker capture

_TickerCapture::_TickerCapture(tk::NavigatorState& navigator) : _ticks(std::make_shared<Ticks>(Ticks{&navigator})) {}

_TickerCapture::~_TickerCapture() = default;

// With a 16 ms frame interval, ticks at 0, 16 and 32 ms reach the animation as 16, 32 and 48 ms.
std::unique_ptr<tk::Ticker> _TickerCapture::createTicker(tk::TickerCallback onTick) {
  std::shared_ptr<Ticks> ticks = _ticks;
  auto t = ticks->navigator->createTicker([ticks, onTick = std::move(onTick)](tk::Duration e) {
    if (e.count() == 0) {
      tk::NavigatorState* nav = ticks->navigator;
      ticks->lead = nav && nav->mounted() ? frameIntervalOf(nav->context()) : tk::Duration(0);
    } else if (ticks->lastElapsed && *ticks->lastElapsed >= e) {
      // Elapsed time that fails to grow, without a tick at zero, belongs to a new run, so the old
      // run's lead is dropped.
      ticks->lead = tk::Duration(0);
    }
    ticks->lastElapsed = e;
    onTick(e + ticks->lead);
  });
  ticks->ticker = t.get();
  t->onDestroyed = [ticks, before = std::move(t->onDestroyed)](tk::Ticker* gone) {
    // A newer ticker may already have taken the slot, so only the recorded one clears it.
    if (ticks->ticker == gone) ticks->ticker = nullptr;
    if (before) before(gone);
  };
  return t;
}

// ---- deferred push

tk::AnimationControllerRef DeferredPushRoute::makeCapturedController(tk::TransitionRoute& route) {
  _capture = std::make_unique<_TickerCapture>(*route.navigator());
  return std::make_shared<tk::AnimationController>(*_capture, route.transitionDuration,
                                                   route.reverseTransitionDuration);
}

tk::TickerFuture DeferredPushRoute::deferPush(tk::TransitionRoute& route,
                                              const std::function<tk::TickerFuture()>& push) {
  tk::Ticker* ticker = _capture ? _capture->ticker() : nullptr;
  // A ticker muted by something else is left alone, and the push is not deferred.
  if (!ticker || ticker->muted()) return push();
  // The push animation starts on the muted ticker, so the route rests at its first value.
  ticker->setMuted(true);
  _takesHolds = true;
  _arrivalHolds.emplace();
  tk::TickerFuture arrived = push();
  std::weak_ptr<tk::Route> weak = route.weak_from_this();
  tk::Scheduler::instance().addPostFrameCallback([this, weak](tk::Duration) {
    if (auto r = weak.lock()) endDeferral(*r);
  });
  tk::Scheduler::instance().scheduleFrame();
  return arrived;
}

void DeferredPushRoute::endDeferral(tk::Route& self) {
  _takesHolds = false;
  if (_arrivalHolds->empty()) return resume(self);
  std::weak_ptr<tk::Route> route = self.weak_from_this();
  // Whichever comes first: every hold released, or the limit.
  struct Wait {
    int left = 0;
    bool over = false;
    tk::TimerId timer = 0;
    std::function<void()> finish;
  };
  // The hold callbacks and the timer own the wait; finish is stored inside it and so holds it
  // weakly, since a strong pointer would form a cycle.
  auto wait = std::make_shared<Wait>();
  wait->left = int(_arrivalHolds->size());
  std::weak_ptr<Wait> weakWait = wait;
  wait->finish = [this, route, weakWait] {
    auto w = weakWait.lock();
    if (!w || std::exchange(w->over, true)) return;
    tk::Scheduler::instance().cancelTimer(w->timer);
    auto r = route.lock();
    if (!r || !r->navigator() || !r->navigator()->mounted()) return;  // left muted: the push is void
    resume(*r);
  };
  const std::vector<tk::Completer<tk::Unit>> holds = *_arrivalHolds;  // the last release ends the deferral
  for (const tk::Completer<tk::Unit>& hold : holds)
    hold.future().then([wait](const tk::Unit&) {
      if (--wait->left == 0) wait->finish();
    });
  // Holds completed earlier may have ended the wait within the loop; then no timer is needed.
  if (wait->over) return;
  wait->timer = tk::Scheduler::instance().startTimer(kHoldLimit, [wait] { wait->finish(); });
}

// Clearing the holds first makes deferring() false even when the ticker has gone and nothing is
// left to unmute.
void DeferredPushRoute::resume(tk::Route& route) {
  _arrivalHolds.reset();
  tk::Ticker* ticker = _capture ? _capture->ticker() : nullptr;
  if (!ticker) return;
  // Tickers turned off meanwhile keep it muted; the ticker mode unmutes it when they come on.
  bool tickersOn = true;
  if (tk::NavigatorState* nav = route.navigator(); nav && nav->mounted())
    if (tk::ValueListenable<bool>* mode = tk::TickerMode::getNotifier(nav->context())) tickersOn = mode->value();
  if (tickersOn) ticker->setMuted(false);
}

// ---- arrival hold

namespace {

class ArrivalHoldState final : public tk::State<ArrivalHold> {
 public:
  void didChangeDependencies() override {
    // Only the first call counts: a widget that starts ready and turns unready later does not hold
    // the push.
    if (std::exchange(_handled, true) || widget().ready) return;
    std::vector<DeferredPushRoute*> holding;
    for (tk::ModalRoute* r : routesCarrying(context()))
      if (auto* d = dynamic_cast<DeferredPushRoute*>(r); d && d->takesHolds()) holding.push_back(d);
    if (holding.empty()) return;
    _hold.emplace();
    for (DeferredPushRoute* d : holding) d->addArrivalHold(*_hold);
  }
  void didUpdateWidget(const tk::Widget&) override {
    if (widget().ready) release();
  }
  void dispose() override { release(); }
  tk::WidgetRef build(tk::BuildContext&) override { return widget().child; }

 private:
  // Taking the hold out first lets it complete only once, though a ready rebuild and dispose both
  // come here. Releasing on dispose keeps a removed child from delaying the push up to the limit.
  void release() {
    std::optional<tk::Completer<tk::Unit>> hold = std::exchange(_hold, std::nullopt);
    if (hold) hold->complete();
  }
  bool _handled = false;
  std::optional<tk::Completer<tk::Unit>> _hold;
};

}  // namespace

std::unique_ptr<tk::StateBase> ArrivalHold::createState() const { return std::make_unique<ArrivalHoldState>(); }

}  // namespace tavik
