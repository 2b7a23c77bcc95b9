#pragma once

// The run time shown while the proxy runs: advanced by exactly one second per tick while the
// ticker keeps pace, and set to the true elapsed time (rounded to a second) after a pause.

#include <QtGlobal>
#include <optional>

#include "app/common/clock.h"
#include "app/providers/state/container.h"

namespace ov {

// `previous`: the run time shown so far (ms) or none; `elapsedMicros`: since the proxy started.
// The elapsed time in whole milliseconds rounded to the nearest second (halves up); with a
// previous value, previous + 1000 when that is within 1000 ms of the elapsed time.
qint64 nextRunTime(std::optional<qint64> previous, qint64 elapsedMicros);

// Ticks once a second on the app clock while running and writes `runTimeProvider`, recomputing
// only when more than half a second passed since its last update; stopping clears the run time.
class RunTimeTicker final {
 public:
  static constexpr std::chrono::milliseconds kInterval{1000};
  static constexpr qint64 kMinimumStepMicros = 499999;  // recompute only beyond this

  explicit RunTimeTicker(ProviderContainer& container) : _container(container) {}
  ~RunTimeTicker() { _timer.cancel(); }
  RunTimeTicker(const RunTimeTicker&) = delete;
  RunTimeTicker& operator=(const RunTimeTicker&) = delete;

  // `startedMicros`: the monotonic reading when the proxy started.
  void start(qint64 startedMicros);
  void stop();
  bool isRunning() const { return _startedMicros.has_value(); }

 private:
  void tick();
  void arm();

  ProviderContainer& _container;
  std::optional<qint64> _startedMicros;
  std::optional<qint64> _lastUpdateMicros;
  TimerHandle _timer;
};

}  // namespace ov
