#include "app/features/dashboard/traffic_beat.h"

namespace ov {

void TrafficBeat::showOnBeat(Update update, bool running) {
  if (!_shownOnce || !running) {
    show(std::move(update));
    return;
  }
  _held = std::move(update);
  // Counted from the first value held, never pushed back by later ones.
  if (!_fallback.isActive()) _fallback = _clock.startTimer(kFallback, [this] { showPending(); });
}

void TrafficBeat::showPending() {
  if (_held) show(std::move(_held));
}

void TrafficBeat::cancel() {
  _held = nullptr;
  _fallback.cancel();
}

void TrafficBeat::show(Update update) {
  _held = nullptr;
  _fallback.cancel();
  _fallback = {};
  if (_alive && !_alive()) return;
  _shownOnce = true;
  if (update) update();
}

}  // namespace ov
