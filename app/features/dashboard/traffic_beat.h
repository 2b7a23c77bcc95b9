#pragma once

// The dashboard's beat: traffic samples arrive once a second while the proxy runs, and cards that
// read figures on timers of their own hold each new value until the next sample, so that every
// figure on the dashboard changes together with the chart.

#include <chrono>
#include <functional>

#include "app/common/clock.h"

namespace ov {

class TrafficBeat final {
 public:
  using Update = std::function<void()>;  // applies one value to its card and rebuilds it
  // The longest a held value waits for a sample, from the first value held.
  static constexpr std::chrono::milliseconds kFallback{1500};

  // `alive` is false once the card is gone: a value due then is dropped. The clock is not owned.
  TrafficBeat(Clock& clock, std::function<bool()> alive) : _clock(clock), _alive(std::move(alive)) {}
  TrafficBeat(const TrafficBeat&) = delete;
  TrafficBeat& operator=(const TrafficBeat&) = delete;
  ~TrafficBeat() { cancel(); }

  // The first value, and every value while the proxy is stopped, shows at once; later ones are
  // held (the last wins) until the next beat or the fallback, whichever comes first.
  void showOnBeat(Update update, bool running);
  // A sample arrived, or the proxy stopped (no beat will come): the held value shows.
  void showPending();
  // Drops the held value and its timer (the card's disposal).
  void cancel();
  bool holding() const { return bool(_held); }

 private:
  void show(Update update);
  Clock& _clock;
  std::function<bool()> _alive;
  bool _shownOnce = false;
  Update _held;
  TimerHandle _fallback;
};

}  // namespace ov
