#include "app/features/dashboard/live_status_deck_model.h"

#include <algorithm>
#include <cmath>

namespace ov {

int LiveStatusDeckModel::indexOf(int i) const {
  const int n = count();
  if (n == 0) return 0;
  return ((i % n) + n) % n;
}

std::optional<LiveStatusSlot> LiveStatusDeckModel::reflowSlotOf(const LiveStatusKey& key) const {
  for (const auto& [k, slot] : *_reflowFrom)
    if (k == key) return slot;
  return std::nullopt;
}

QList<LiveStatusLayoutEntry> LiveStatusDeckModel::layout(double position, double reflowProgress) const {
  QList<LiveStatusLayoutEntry> entries;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    LiveStatusSlot slot = _slotOf(i - position, n);
    if (_reflowFrom) {
      LiveStatusSlot from = slot;
      if (auto was = reflowSlotOf(LiveStatusExt::keyOf(_statuses[i])))
        from = *was;
      else
        from.pose.opacity = 0;  // a new card fades in where it belongs
      slot = _lerpSlot(from, slot, reflowProgress);
    }
    entries.append({false, slot, _statuses[i]});
  }
  for (const LiveStatusLeaving& gone : _leaving)
    entries.append({true, _lerpSlot(gone.from, _exitOf(gone.from), reflowProgress), gone.status});
  return entries;
}

QList<LiveStatusLayoutEntry> LiveStatusDeckModel::paintOrder(double position, double reflowProgress) const {
  QList<LiveStatusLayoutEntry> entries = layout(position, reflowProgress);
  entries.removeIf([](const LiveStatusLayoutEntry& e) { return !isDrawnDepth(e.slot.depth); });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LiveStatusLayoutEntry& a, const LiveStatusLayoutEntry& b) { return a.slot.depth > b.slot.depth; });
  return entries;
}

void LiveStatusDeckModel::startReflow(const QList<LiveStatus>& next, double position, double reflowProgress) {
  const QList<LiveStatusLayoutEntry> now = layout(position, reflowProgress);
  QList<std::pair<LiveStatusKey, LiveStatusSlot>> from;
  QList<LiveStatusLeaving> leaving;
  for (const LiveStatusLayoutEntry& e : now) {
    const LiveStatusKey key = LiveStatusExt::keyOf(e.status);
    from.append({key, e.slot});
    const bool stays = std::any_of(next.begin(), next.end(), [&](const LiveStatus& s) { return LiveStatusExt::keyOf(s) == key; });
    if (!stays) leaving.append({e.slot, e.status});
  }
  _reflowFrom = std::move(from);
  _leaving = std::move(leaving);
}

void LiveStatusDeckModel::endReflow() {
  _reflowFrom.reset();
  _leaving.clear();
}

LiveStatusDeckModel::Followed LiveStatusDeckModel::follow(const QList<LiveStatus>& next, double position, double reflowProgress,
                                                          bool animationsDisabled) {
  Followed result;
  if (!_statuses.isEmpty() && !next.isEmpty() && !LiveStatusExt::sameKeys(_statuses, next) && !animationsDisabled) {
    startReflow(next, position, reflowProgress);
    result.startsReflow = true;
  }
  _statuses = next;
  if (next.isEmpty()) {
    result.closes = true;
    return result;
  }
  if (_askingKey) {
    const bool stillAsks = std::any_of(next.begin(), next.end(), [&](const LiveStatus& s) {
      return LiveStatusExt::keyOf(s) == *_askingKey && liveStatusConfirmOf(s).has_value();
    });
    if (!stillAsks) {
      _askingKey.reset();
      result.dropsQuestion = true;
    }
  }
  int front = -1;
  if (_frontKey)
    for (int i = 0; i < count() && front < 0; ++i)
      if (LiveStatusExt::keyOf(_statuses[i]) == *_frontKey) front = i;
  if (front < 0) front = indexOf(_page);
  _frontKey = LiveStatusExt::keyOf(_statuses[front]);
  const int previousCount = _count;
  _count = count();
  if (_dragging || (front == indexOf(_page) && previousCount == _count)) return result;
  _page = front;
  result.jumpTo = front;
  return result;
}

std::optional<int> LiveStatusDeckModel::settle(int target) {
  if (_statuses.isEmpty()) return std::nullopt;
  _page = int(settleTarget(target, count()));
  _frontKey = LiveStatusExt::keyOf(_statuses[indexOf(_page)]);
  return _page;
}

void LiveStatusDeckModel::startDrag() {
  _dragging = true;
  _dragStart = _page;
  _dragDy = 0;
}

double LiveStatusDeckModel::updateDrag(double dy) {
  _dragDy += dy;
  return dragPosition(_dragStart, _dragDy, count());
}

std::optional<int> LiveStatusDeckModel::endDrag(double velocity) {
  if (!_dragging) return std::nullopt;
  _dragging = false;
  return settle(int(dragSettleTarget(_dragStart, _dragDy, velocity)));
}

}  // namespace ov
