#include "app/providers/actions/run_time.h"

#include <cmath>

#include "app/providers/app_state.h"

namespace ov {

qint64 nextRunTime(std::optional<qint64> previous, qint64 elapsedMicros) {
  const qint64 elapsedMs = elapsedMicros / 1000;
  const qint64 rounded = qint64(std::llround(double(elapsedMs) / 1000.0)) * 1000;
  if (!previous) return rounded;
  const qint64 candidate = *previous + 1000;
  return std::llabs(candidate - elapsedMs) <= 1000 ? candidate : rounded;
}

void RunTimeTicker::start(qint64 startedMicros) {
  _startedMicros = startedMicros;
  _lastUpdateMicros.reset();
  tick();
}

void RunTimeTicker::stop() {
  _timer.cancel();
  _startedMicros.reset();
  _lastUpdateMicros.reset();
  _container.notifier(runTimeProvider).setValue(std::nullopt);
}

void RunTimeTicker::tick() {
  if (!_startedMicros) return;
  const qint64 now = appClock().monotonicMicros();
  if (!_lastUpdateMicros || now - *_lastUpdateMicros > kMinimumStepMicros) {
    _lastUpdateMicros = now;
    auto& runTime = _container.notifier(runTimeProvider);
    runTime.setValue(nextRunTime(runTime.value(), now - *_startedMicros));
  }
  arm();
}

void RunTimeTicker::arm() {
  _timer.cancel();
  _timer = appClock().startTimer(kInterval, [this] { tick(); });
}

}  // namespace ov
