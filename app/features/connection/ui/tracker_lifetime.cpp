/*
 * Rebuilds a lifetime text through the caller's builder whenever the clock above ticks. The state
 * holds at most one subscription, and `follow` brings it in line with the record and the clock
 * after each dependency or widget change.
 */
#include "app/features/connection/ui/tracker_lifetime.h"

#include "app/features/connection/connection_texts.h"
#include "app/features/connection/ui/tracker_clock.h"

namespace ov {
namespace {

class _TrackerLifetimeState final : public tk::State<TrackerLifetime> {
 public:
  void didChangeDependencies() override {
    tk::State<TrackerLifetime>::didChangeDependencies();
    follow();
  }
  void didUpdateWidget(const tk::Widget& old) override {
    tk::State<TrackerLifetime>::didUpdateWidget(old);
    follow();
  }
  void dispose() override {
    stop();
    tk::State<TrackerLifetime>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    return widget().builder(context, trackerLifetimeText(widget().info, DateTime::now()));
  }

 private:
  // Listens while the connection is open and a clock is above; a closed one stops listening.
  void follow() {
    _SecondClock* clock = widget().info.closedAt ? nullptr : TrackerClock::of(context());
    // Keeping the same subscription matters: removing a sole listener stops the clock, and adding
    // it again starts it with an immediate tick.
    if (clock == _clock) return;
    stop();
    _clock = clock;
    // The tick carries no time; build reads the current time itself, so a late tick still shows
    // the right text.
    if (_clock) _listener = _clock->addListener([this] { setState(); });
  }
  void stop() {
    if (_clock) _clock->removeListener(_listener);
    _clock = nullptr;
  }

  _SecondClock* _clock = nullptr;
  _SecondClock::Id _listener = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerLifetime::createState() const { return std::make_unique<_TrackerLifetimeState>(); }

}  // namespace ov
