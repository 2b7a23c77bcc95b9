/*
 * Keeps the connections copied from a ConnectionLog and derives from them an ordered, filtered
 * list of rows cut into minutes. Log changes come in through update, which replays the changes
 * since the last version it saw, or starts afresh when the log has another store. Held records,
 * the shown order, the minute counts and the repeat groups are parallel views of one set, so a
 * change to one has to reach the others. Small batches adjust them in place, while larger ones
 * change the held records and rebuild the rest once. Readers turn a row index into a record or a
 * minute header through cached row starts.
 */
#include "app/features/connection/connection_rows.h"

#include <algorithm>
#include <cmath>

namespace ov {

// Two records with equal keys count as repeats of each other. A missing failure becomes "-", so it
// differs from any numbered kind, and the separator keeps neighbouring fields from running
// together.
QString trackerRepeatKeyOf(const TrackerInfo& info) {
  const QChar sep(0x1f);
  const QString failure = info.failure ? QString::number(int(info.failure->kind)) : QStringLiteral("-");
  const Metadata& m = info.metadata;
  const QString title = m.host.isEmpty() ? m.destinationIP : m.host;
  return failure + sep + m.network + sep + title + sep + m.destinationPort + sep + m.process;
}

ConnectionRows::ConnectionRows() : ConnectionRows(Hooks{}) {}
ConnectionRows::ConnectionRows(Hooks hooks) : _hooks(std::move(hooks)) {}

int ConnectionRows::addListener(std::function<void()> listener) {
  _listeners.emplace(_nextListener, std::move(listener));
  return _nextListener++;
}

void ConnectionRows::removeListener(int id) { _listeners.erase(id); }

// Since the round runs over a copy, a listener that another one removes is still called this time,
// and one added meanwhile waits for the next round.
void ConnectionRows::notify() {
  const auto listeners = _listeners;  // a listener may remove itself
  for (const auto& [id, listener] : listeners) listener();
}

// ---- positions ----

ConnectionRows::Place ConnectionRows::placeOf(const QString& id) const {
  // The id must be held: the result of find is used without a check.
  const Held& h = *_held.find(id);
  return {h.start, h.seq, id};
}

qsizetype ConnectionRows::lowerBound(const QList<Place>& list, const Place& p) {
  return std::lower_bound(list.begin(), list.end(), p, before) - list.begin();
}

// Gives the index of the first minute not earlier than the one asked for, which is also where a
// missing minute belongs; callers compare the minute found before trusting it.
qsizetype ConnectionRows::minuteIndexOf(qint64 minute) const {
  return std::lower_bound(_minutes.begin(), _minutes.end(), minute,
                          [](const Minute& m, qint64 value) { return m.minute < value; }) -
         _minutes.begin();
}

// ---- holding ----

void ConnectionRows::count(const TrackerInfo& info, int sign) {
  if (!info.closedAt) _active += sign;
  if (info.failure) _failed += sign;
}

// The id must not be held yet, or its record would be counted twice. The start is stored apart
// from the record, so a later record for the same id does not move its place.
void ConnectionRows::hold(const QString& id, Record info, qint64 seq) {
  const qint64 start = info->start.microsecondsSinceEpoch();
  count(*info, +1);
  _held.insert(id, Held{std::move(info), start, seq, _nextOrder++});
}

void ConnectionRows::open(const QString& id, bool small) {
  Record info = _log->recordOf(id);
  if (!info || _held.contains(id)) return;
  // While following there is no limit here; once stopped, new connections are dropped as soon as
  // kRowLimit are held.
  if (!_following && _held.size() >= kRowLimit) return;
  // The filter is asked before the record is moved into hold. In a large batch nothing is shown
  // here, as update rebuilds the rows afterwards.
  const bool shows = small && passes(*info);
  hold(id, std::move(info), _log->seqOf(id).value_or(0));
  if (shows) show(id);
}

bool ConnectionRows::placedAlike(const TrackerInfo& a, const TrackerInfo& b) const {
  if (passes(a) != passes(b)) return false;
  return !_repeatKey || _repeatKey(a) == _repeatKey(b);
}

// Swaps the record of a held connection. The rows are touched only if the filter's answer or the
// repeat key differs, and hide must run before the swap because it finds the group by the old
// record's key.
void ConnectionRows::retake(const QString& id, Record info, bool small) {
  Held& held = *_held.find(id);
  const bool moves = small && !placedAlike(*held.info, *info);
  if (moves) hide(id);
  count(*held.info, -1);
  count(*info, +1);
  _held.find(id)->info = std::move(info);
  if (moves && passes(*_held.find(id)->info)) show(id);
}

// Tries the log's current record, then its last known one. If the log has neither but reports when
// it forgot its records, a still open connection is closed at that time. Null means that the held
// record stays as it is.
ConnectionRows::Record ConnectionRows::lastRecordOf(const QString& id) const {
  if (Record live = _log->recordOf(id)) return live;
  if (std::optional<TrackerInfo> last = _log->lastOf(id)) return std::make_shared<const TrackerInfo>(std::move(*last));
  const Held& held = *_held.find(id);
  if (held.info->closedAt) return nullptr;
  const std::optional<DateTime> forgotten = _log->forgottenBy();
  if (!forgotten) return nullptr;
  TrackerInfo closed = *held.info;
  closed.closedAt = *forgotten;
  return std::make_shared<const TrackerInfo>(std::move(closed));
}

// ---- showing ----

void ConnectionRows::place(const Place& p) {
  _shown.insert(lowerBound(_shown, p), p);
  const qint64 minute = minuteOf(p.start);
  const qsizetype m = minuteIndexOf(minute);
  if (m < _minutes.size() && _minutes[m].minute == minute)
    ++_minutes[m].count;
  else
    _minutes.insert(m, Minute{minute, 1});
  _rowStarts.reset();
}

// Does nothing if the place is not shown. A minute whose count falls to zero is dropped, so no
// header is left without records.
void ConnectionRows::removeShown(const Place& p) {
  const qsizetype at = lowerBound(_shown, p);
  if (at >= _shown.size() || _shown[at].id != p.id) return;
  _shown.removeAt(at);
  _shownIds.remove(p.id);
  const qsizetype m = minuteIndexOf(minuteOf(p.start));
  if (--_minutes[m].count == 0) _minutes.removeAt(m);
  _rowStarts.reset();
}

// Writes a count for two or more members only; callers clear an older entry themselves.
void ConnectionRows::setGroupCount(const QString& key) {
  const auto group = _groups.constFind(key);
  if (group == _groups.cend()) return;
  if (group->size() >= 2)
    _repeatCounts.insert(group->back().id, group->size());
}

// With a repeat key, just the last place of a group is shown and carries the group's size. With
// members A and B, B is shown with 2; a later C replaces B and shows 3, while a member sorted
// before B leaves B shown and raises its count to 3.
void ConnectionRows::show(const QString& id) {
  const Place p = placeOf(id);
  if (!_repeatKey) {
    place(p);
    _shownIds.insert(id, QString());
    return;
  }
  const QString key = _repeatKey(*_held.find(id)->info);
  QList<Place>& group = _groups[key];
  const qsizetype at = lowerBound(group, p);
  group.insert(at, p);
  if (at == group.size() - 1) {
    if (group.size() > 1) {
      const Place previous = group[group.size() - 2];
      removeShown(previous);
      _repeatCounts.remove(previous.id);
    }
    place(p);
    _shownIds.insert(id, key);
  }
  setGroupCount(key);
}

// Needs the id still held with the record it was shown under. If the shown member of a group goes,
// the one before it takes over the row.
void ConnectionRows::hide(const QString& id) {
  const Place p = placeOf(id);
  if (!_repeatKey) {
    if (_shownIds.contains(id)) removeShown(p);
    return;
  }
  const QString key = _repeatKey(*_held.find(id)->info);
  const auto found = _groups.find(key);
  if (found == _groups.end()) return;
  QList<Place>& group = *found;
  const qsizetype at = lowerBound(group, p);
  if (at >= group.size() || group[at].id != id) return;
  group.removeAt(at);
  if (_shownIds.contains(id)) {
    removeShown(p);
    _repeatCounts.remove(id);
    if (group.isEmpty()) {
      _groups.erase(found);
      return;
    }
    place(group.back());
    _shownIds.insert(group.back().id, key);
  }
  _repeatCounts.remove(group.back().id);
  setGroupCount(key);
  if (group.isEmpty()) _groups.erase(found);
}

void ConnectionRows::reshow() {
  _shown.clear();
  _shownIds.clear();
  _minutes.clear();
  _rowStarts.reset();
  _groups.clear();
  _repeatCounts.clear();
  QList<Place> passing;
  passing.reserve(_held.size());
  for (auto it = _held.cbegin(); it != _held.cend(); ++it)
    if (passes(*it->info)) passing.append(Place{it->start, it->seq, it.key()});
  std::sort(passing.begin(), passing.end(), before);
  if (!_repeatKey) {
    // Already in order: appending keeps every search out of the rebuild.
    _shown = passing;
    for (const Place& p : passing) {
      _shownIds.insert(p.id, QString());
      const qint64 minute = minuteOf(p.start);
      if (!_minutes.isEmpty() && _minutes.back().minute == minute)
        ++_minutes.back().count;
      else
        _minutes.append(Minute{minute, 1});
    }
    return;
  }
  for (const Place& p : passing) show(p.id);
}

// ---- following ----

void ConnectionRows::follow(const ConnectionLog& log) {
  // Missed ids can be dropped here, since the whole log is read again.
  _following = true;
  _log = log;
  _seq = log.version();
  _missed.clear();
  _missedOverflow = false;
  _held.clear();
  _active = _failed = 0;
  log.visitRecords([this](const Record& info, qint64 seq) { hold(info->id, info, seq); });
  reshow();
  notify();
}

void ConnectionRows::update(const ConnectionLog& log) {
  if (!_log || !_log->sharesStoreWith(log)) {
    follow(log);
    return;
  }
  _log = log;
  // The changes are asked for with the old _seq, before it moves on to the new version.
  const std::optional<QList<ConnectionChange>> changes = log.changesSince(_seq);
  _seq = log.version();
  _hooks.prod();
  if (!changes) {
    rehold();
    return;
  }
  if (changes->isEmpty()) return;
  const bool small = changes->size() <= kSmallBatch;
  for (const ConnectionChange& change : *changes) {
    switch (change.kind) {
      case ConnectionChangeKind::opened:
        if (frozen()) {
          if (_missed.size() >= kRowLimit)
            _missedOverflow = true;
          else
            _missed.append(change.id);
        } else {
          open(change.id, small);
        }
        break;
      case ConnectionChangeKind::changed:
      case ConnectionChangeKind::closed:
        // Ids not held, such as those waiting in _missed, are skipped; open reads their current
        // record later.
        if (_held.contains(change.id)) {
          if (Record last = lastRecordOf(change.id)) retake(change.id, std::move(last), small);
        }
        break;
      case ConnectionChangeKind::removed:
        // After following has stopped, records that leave the log stay held. The row is hidden
        // before the record goes, as hide looks it up.
        if (_following && _held.contains(change.id)) {
          if (small) hide(change.id);
          count(*_held.find(change.id)->info, -1);
          _held.remove(change.id);
        }
        break;
    }
  }
  if (!small) reshow();
  notify();
}

void ConnectionRows::catchUp(const ConnectionLog& log) {
  _catchingUp = true;
  _hooks.afterFrame([this] { _catchingUp = false; });
  update(log);
}

void ConnectionRows::showWhere(Filter filter, RepeatKey repeatKey) {
  _filter = std::move(filter);
  _repeatKey = std::move(repeatKey);
  reshow();
  notify();
}

void ConnectionRows::stopFollowing() {
  if (!_following) return;
  _following = false;
  release();
  notify();
}

void ConnectionRows::setHovered(bool hovered) {
  if (hovered == _hovered) return;
  _hovered = hovered;
  release();
}

// Takes in what opened while frozen. Too many missed ids lead to a full rehold; otherwise they are
// opened one by one, and those the log no longer has are skipped.
void ConnectionRows::release() {
  if (frozen() || !_log) return;
  if (_missedOverflow) {
    _missedOverflow = false;
    _missed.clear();
    rehold();
    return;
  }
  if (_missed.isEmpty()) return;
  const QList<QString> missed = std::exchange(_missed, {});
  for (const QString& id : missed) open(id, true);
  notify();
}

// Used when single changes cannot be replayed. If frozen, it marks the overflow so that release
// comes back here, and still refreshes the held records.
void ConnectionRows::rehold() {
  if (frozen()) {
    _missedOverflow = true;
  } else if (_following) {
    follow(*_log);
    return;
  }
  for (auto it = _held.begin(); it != _held.end(); ++it) {
    if (Record last = lastRecordOf(it.key())) {
      count(*it->info, -1);
      count(*last, +1);
      it->info = std::move(last);
    }
  }
  if (!_following) {
    _log->visitRecords([this](const Record& info, qint64 seq) {
      if (_held.size() < kRowLimit && !_held.contains(info->id)) hold(info->id, info, seq);
    });
  }
  reshow();
  notify();
}

// ---- reading ----

std::optional<TrackerInfo> ConnectionRows::heldInfoOf(const QString& id) const {
  // The log's present values win over the held record, which serves for connections the log no
  // longer has.
  if (_log) {
    if (std::optional<TrackerInfo> live = (*_log)[id]) return live;
  }
  const auto it = _held.constFind(id);
  if (it == _held.cend()) return std::nullopt;
  return *it->info;
}

// Maps 0 to the first shown record and 1 to the last. With five shown, 0.6 gives 2.4, rounded to
// index 2; values outside the range are clamped.
std::optional<TrackerInfo> ConnectionRows::atFraction(double x) const {
  if (_shown.isEmpty()) return std::nullopt;
  const qsizetype i = qsizetype(std::round(x * double(_shown.size() - 1)));
  return heldInfoOf(_shown[std::clamp<qsizetype>(i, 0, _shown.size() - 1)].id);
}

// Returns records in the order they were taken in, as the hash has none of its own.
QList<TrackerInfo> ConnectionRows::held() const {
  QList<const Held*> order;
  order.reserve(_held.size());
  for (const Held& h : _held) order.append(&h);
  std::sort(order.begin(), order.end(), [](const Held* a, const Held* b) { return a->order < b->order; });
  QList<TrackerInfo> out;
  out.reserve(order.size());
  for (const Held* h : order) {
    std::optional<TrackerInfo> live = _log ? (*_log)[h->info->id] : std::nullopt;
    out.append(live ? *live : *h->info);
  }
  return out;
}

QList<QString> ConnectionRows::shownIds() const {
  QList<QString> out;
  out.reserve(_shown.size());
  for (const Place& p : _shown) out.append(p.id);
  return out;
}

// Built on demand and dropped whenever the minutes change. Each minute takes its records plus one
// header row, so counts 2 and 3 give starts 0 and 3.
const QList<qint32>& ConnectionRows::rowStarts() const {
  if (!_rowStarts) {
    QList<qint32> starts;
    starts.reserve(_minutes.size());
    qint32 at = 0;
    for (const Minute& m : _minutes) {
      starts.append(at);
      at += qint32(m.count + 1);
    }
    _rowStarts = std::move(starts);
  }
  return *_rowStarts;
}

// The header follows its minute's records. With counts 2 and 3, index 2 is the first header, and
// index 4 falls in the second minute, where taking off one earlier header gives _shown[3]. The
// index must lie within the rows.
MinuteRow<QString> ConnectionRows::rowAt(qsizetype index) const {
  const QList<qint32>& starts = rowStarts();
  const qsizetype j = (std::upper_bound(starts.begin(), starts.end(), qint32(index)) - starts.begin()) - 1;
  const qsizetype s = starts[j];
  const qsizetype c = _minutes[j].count;
  if (index - s == c) return MinuteHeader{_minutes[j].minute, recordMinuteLabel(_minutes[j].minute, _hooks.now()), c};
  return MinuteRecord<QString>{_shown[index - j].id, minutePositionOf(c - 1 - (index - s), c)};
}

// The inverse of rowAt: a record's row is its shown position plus the number of earlier minutes,
// one header for each.
std::optional<qsizetype> ConnectionRows::indexOfKey(const RowKey& key) const {
  if (key.headerMinute) {
    const qsizetype m = minuteIndexOf(*key.headerMinute);
    if (m >= _minutes.size() || _minutes[m].minute != *key.headerMinute) return std::nullopt;
    return rowStarts()[m] + _minutes[m].count;
  }
  if (!_shownIds.contains(key.record)) return std::nullopt;
  const Place p = placeOf(key.record);
  return lowerBound(_shown, p) + minuteIndexOf(minuteOf(p.start));
}

}  // namespace ov
