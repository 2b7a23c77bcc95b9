/*
 * Picks which waiting label switches font next: `schedule` claims the single pending step, and
 * `showNext` either keeps that claim for a retry or releases it and names one label.
 */
#include "app/features/font_family/font_label_queue.h"

#include <algorithm>

namespace ov {

void FontLabelQueue::request(Id id, const QString& family) {
  if (_shown.contains(family)) return;
  const auto it = std::find_if(_waiting.begin(), _waiting.end(), [id](const Waiting& w) { return w.id == id; });
  if (it != _waiting.end()) {
    it->family = family;
    return;
  }
  _waiting.push_back({id, family});
}

void FontLabelQueue::remove(Id id) {
  std::erase_if(_waiting, [id](const Waiting& w) { return w.id == id; });
}

bool FontLabelQueue::schedule() {
  if (_scheduled || _waiting.empty()) return false;
  _scheduled = true;
  return true;
}

FontLabelQueue::Step FontLabelQueue::showNext(const std::function<bool(Id)>& mounted, const std::function<Busy(Id)>& busy) {
  if (!_waiting.empty() && mounted(_waiting.front().id)) {
    switch (busy(_waiting.front().id)) {
      case Busy::routeMoving: return {Next::retry, std::nullopt};
      case Busy::scrolling: return {Next::retryWithFrame, std::nullopt};
      case Busy::no: break;
    }
  }
  // Both retries return above with `_scheduled` still true, so `schedule` refuses a second step
  // until this one ends.
  _scheduled = false;
  while (!_waiting.empty()) {
    const Waiting first = _waiting.front();
    _waiting.pop_front();
    // Dropped entries cost no frame: with an unmounted label ahead of a live one, this loop pops
    // both and returns the second.
    if (!mounted(first.id) || _shown.contains(first.family)) continue;
    _shown.insert(first.family);
    return {Next::done, first.id};
  }
  return {Next::done, std::nullopt};
}

}  // namespace ov
