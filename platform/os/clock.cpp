#include "platform/os/clock.h"

#include <thread>

namespace ovplat {

Clock::TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleepFor(Duration d) { std::this_thread::sleep_for(d); }

SystemClock& SystemClock::instance() {
  static SystemClock clock;
  return clock;
}

Clock::TimePoint FakeClock::now() const {
  std::lock_guard lock(_mutex);
  return _now;
}

void FakeClock::sleepFor(Duration d) { advance(d); }

void FakeClock::advance(Duration d) {
  std::lock_guard lock(_mutex);
  _now += d;
}

}  // namespace ovplat
