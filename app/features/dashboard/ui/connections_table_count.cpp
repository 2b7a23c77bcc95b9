/*
 * Keeps the value last heard apart from the value on screen and lets a timer copy one to the
 * other. The listener always updates _latest, but starts a timer only in the tree and when none
 * runs.
 */
#include "app/features/dashboard/ui/connections_table_count.h"

#include "app/common/clock.h"
#include "app/common/ui/state_scope.h"

namespace ov {

namespace {

class ThrottledCountState final : public tk::State<ThrottledCount> {
 public:
  void initState() override {
    ProviderContainer& container = StateScope::containerOf(context());
    _count = _latest = widget().read(container);
    _subscription = widget().listen(container, [this](qint64 value) {
      _latest = value;
      if (_active && !_timer.isActive()) _timer = appClock().startTimer(ThrottledCount::kThrottle, [this] { showLatest(); });
    });
  }
  // The subscription stays, so _latest goes on following the provider while the widget is out of
  // the tree.
  void deactivate() override {
    _active = false;
    _timer.cancel();
    tk::State<ThrottledCount>::deactivate();
  }
  void activate() override {
    tk::State<ThrottledCount>::activate();
    _active = true;
    // Makes up for the timer that deactivate cancelled.
    _count = _latest;
  }
  void dispose() override {
    _timer.cancel();
    _subscription = {};
    tk::State<ThrottledCount>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext& context) override { return widget().builder(context, _count); }

 private:
  // Clearing the handle first lets the next change start a new delay.
  void showLatest() {
    _timer = {};
    if (mounted()) setState([&] { _count = _latest; });
  }

  qint64 _count = 0, _latest = 0;
  bool _active = true;
  TimerHandle _timer;
  ProviderSubscription _subscription;
};

}  // namespace

std::unique_ptr<tk::StateBase> ThrottledCount::createState() const { return std::make_unique<ThrottledCountState>(); }

}  // namespace ov
