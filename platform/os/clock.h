#pragma once

#include <chrono>
#include <mutex>

namespace ovplat {

// Time for the polling waits of the service and process code, so tests run on fake time.
class Clock {
public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleepFor(Duration d) = 0;
};

class SystemClock final : public Clock {
public:
  TimePoint now() const override;
  void sleepFor(Duration d) override;

  static SystemClock& instance();
};

// Starts at an arbitrary point; sleeping advances it at once.
class FakeClock final : public Clock {
public:
  TimePoint now() const override;
  void sleepFor(Duration d) override;
  void advance(Duration d);

private:
  mutable std::mutex _mutex;
  TimePoint _now{std::chrono::hours(1)};
};

}  // namespace ovplat
