#include "app/features/connection/ui/tracker_clock.h"

#include "toolkit/widgets/inherited.h"

namespace ov {

_SecondClock::Id _SecondClock::addListener(StaggeredNotifier::Callback listener) {
  const Id id = _listeners.addListener(std::move(listener));
  sync();
  return id;
}

void _SecondClock::removeListener(Id id) {
  _listeners.removeListener(id);
  sync();
}

namespace {

class _TrackerClockScope final : public tk::InheritedWidget {
 public:
  _TrackerClockScope(_SecondClock* clock, tk::WidgetRef child) : tk::InheritedWidget(std::move(child)), clock(clock) {}
  _SecondClock* clock;
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
};

// The poll loop is the timer: a poll is a tick. Polling starts with a poll at once (the catch-up
// notice), and listeners are part of the condition, so with none no timer exists.
class _TrackerClockState final : public ActivePollingMixin<tk::State<TrackerClock>>, public _SecondClock {
 public:
  QCoro::Task<void> poll(PollLoop::IsCurrent) override {
    _listeners.notify();
    co_return;
  }
  bool ownCanPoll() const override { return _listeners.hasListeners(); }
  Clock* pollClock() const override { return widget().clock; }
  bool running() const override { return pollLoop() && pollLoop()->polling(); }
  void dispose() override {
    ActivePollingMixin<tk::State<TrackerClock>>::dispose();
    _listeners.dispose();
  }
  tk::WidgetRef build(tk::BuildContext&) override {
    return tk::make<_TrackerClockScope>(static_cast<_SecondClock*>(this), widget().child);
  }

 protected:
  void sync() override {
    if (!mounted() || _listeners.disposed()) return;
    if (canPoll())
      startPolling();
    else
      stopPolling();
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerClock::createState() const { return std::make_unique<_TrackerClockState>(); }

_SecondClock* TrackerClock::of(const tk::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<_TrackerClockScope>();
  return scope ? scope->clock : nullptr;
}

}  // namespace ov
