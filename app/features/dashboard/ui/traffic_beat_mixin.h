#pragma once

// TrafficBeat mixed into a card's state (after the active polling): the state follows the
// traffic samples and the proxy's stop, and shows each freshly read value through showOnBeat.

#include <optional>

#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/traffic_beat.h"
#include "app/providers/app_state.h"

namespace ov {

template <class Base>
class TrafficBeatMixin : public Base {
 public:
  // Shows `update` now or on the next beat (TrafficBeat::showOnBeat), as the proxy runs.
  void showOnBeat(TrafficBeat::Update update) {
    const bool running = StateScope::containerOf(this->context()).read(runTimeProvider).has_value();
    _beat.showOnBeat(std::move(update), running);
  }

  void initState() override {
    Base::initState();
    ProviderContainer& container = StateScope::containerOf(this->context());
    _samples = container.listen(trafficsProvider, [this](const auto&, const auto&) { _beat.showPending(); });
    _runs = container.listen(runTimeProvider, [this](const auto& previous, const std::optional<qint64>& next) {
      // No beat comes once the proxy stops.
      if (!next && (!previous || previous->has_value())) _beat.showPending();
    });
  }
  void dispose() override {
    _beat.cancel();
    _samples = {};
    _runs = {};
    Base::dispose();
  }

 private:
  TrafficBeat _beat{appClock(), [this] { return this->mounted(); }};
  ProviderSubscription _samples, _runs;
};

}  // namespace ov
