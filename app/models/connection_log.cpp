/*
 * Keeps a log of open and closed connections in one mutable store that successive ConnectionLog
 * values share. An updating call merges its input under version `_version + 1`, puts late arrivals
 * into start order, evicts surplus closed entries, and returns the next value, or the same one
 * when nothing moved. Older values therefore read the store's present entries, so updates must be
 * applied to the newest value, and no lock is taken here. Counters and speeds live in arrays
 * indexed by slot, which polls write directly; the rest of an entry changes through `replace`,
 * paired with a change record.
 */
#include "app/models/connection_log.h"

#include <QSet>
#include <algorithm>
#include <deque>
#include <vector>

namespace ov {

namespace {

// A speed of exactly -1 cannot be told from a missing one, because speedOf turns it into none.
constexpr qint64 kNone = -1;  // a speed of none in the slot arrays
constexpr qint64 kOpenGraceMicros = 1'000'000;  // a connection this young may not be listed yet

qint64 speedValue(const std::optional<qint64>& speed) { return speed.value_or(kNone); }
std::optional<qint64> speedOf(qint64 value) {
  return value == kNone ? std::nullopt : std::optional<qint64>(value);
}

}  // namespace

namespace detail {

struct LogEntry {
  TrackerInfo info;  // latest materialised value; counters and speeds may lag the slot arrays
  // `info` as of the last change record, made when first asked for and shared with every reader
  // until the next; its counters and speeds are those of when it was made.
  std::shared_ptr<const TrackerInfo> record;
  // Taken from the first report and not refreshed by later merges, so an entry keeps its place in
  // the log even if a later report names another start.
  qint64 startMicros = 0;
  qint32 slot = 0;
  // Arrival number, never reused; it settles the order of entries with equal starts when a poll
  // closes several.
  qint64 seq = 0;
  LogEntry* prev = nullptr;  // log order
  LogEntry* next = nullptr;
};

struct ChangeRecord {
  qint64 version;
  QString id;
  ConnectionChangeKind kind;
};

struct ResolvedMemo {
  qint64 queryId;
  qint64 changeCount;
  QList<QString> ids;
};

// The store shared by successive values of one log. Entries are owned by their slots; `byId`
// and the intrusive list give lookup and log order; `closedOrder` holds exactly the closed
// entries, in the order they were closed or appended closed.
class ConnectionStore final {
 public:
  ConnectionStore() = default;
  ConnectionStore(const ConnectionStore&) = delete;
  ConnectionStore& operator=(const ConnectionStore&) = delete;

  // ---- lookup ----

  LogEntry* find(const QString& id) const { return _byId.value(id, nullptr); }
  bool isOpen(const LogEntry& e) const { return _states[size_t(e.slot)] == 1; }
  qsizetype size() const { return _byId.size(); }
  // Relies on `_closedOrder` holding each closed entry once: 10 entries with 3 closed give 7. A
  // second booking of one entry would make this too small, and poll would then overlook
  // connections that are gone.
  qsizetype activeCount() const { return _byId.size() - qsizetype(_closedOrder.size()); }
  bool isForgotten(const QString& id) const { return _forgotten.contains(id); }
  const TrackerInfo* forgottenValue(const QString& id) const {
    auto it = _forgotten.constFind(id);
    return it == _forgotten.cend() ? nullptr : &*it;
  }
  std::optional<DateTime> forgottenBy() const {
    if (_forgottenOrder.empty()) return std::nullopt;
    return _forgotten.value(_forgottenOrder.front()).closedAt;
  }
  LogEntry* head() const { return _head; }
  LogEntry* tail() const { return _tail; }

  // Only the slots handed out so far are copied, since the arrays grow ahead of use: with 65 slots
  // taken they are 128 long.
  QList<qint32> slotGenerations() const {
    return QList<qint32>(_generations.begin(), _generations.begin() + _slotCount);
  }

  // The entry's value with the counters and speeds of its slot, stored back when they moved.
  const TrackerInfo& infoOf(LogEntry& e) {
    // The slot arrays are the authority for these four figures, and the entry catches up when it
    // is read. The shared record is not dropped here, as moved figures alone do not count as a
    // change record. The returned reference points into the entry and changes with the next merge,
    // so callers that edit the value copy it first.
    const size_t s = size_t(e.slot);
    TrackerInfo& info = e.info;
    if (_uploads[s] != info.upload || _downloads[s] != info.download ||
        _uploadSpeeds[s] != speedValue(info.uploadSpeed) || _downloadSpeeds[s] != speedValue(info.downloadSpeed)) {
      info.upload = _uploads[s];
      info.download = _downloads[s];
      info.uploadSpeed = speedOf(_uploadSpeeds[s]);
      info.downloadSpeed = speedOf(_downloadSpeeds[s]);
    }
    return info;
  }

  const std::shared_ptr<const TrackerInfo>& recordOf(LogEntry& e) {
    if (!e.record) e.record = std::make_shared<const TrackerInfo>(infoOf(e));
    return e.record;
  }

  // ---- change records ----

  void record(qint64 version, ConnectionChangeKind kind, const QString& id) {
    // Counts records ever made, dropped ones included, so it differs after any further record;
    // resolvedBy uses it to tell whether its memo still holds.
    ++_changeCount;
    _changes.push_back({version, id, kind});
    while (qsizetype(_changes.size()) > ConnectionLog::kMaxChanges) {
      // Remembers how far the history is incomplete. After a record of version 7 is dropped, a
      // reader at 6 can no longer be answered, while one at 7 has seen that version and still can.
      _droppedVersion = _changes.front().version;
      _changes.pop_front();
    }
  }

  std::optional<QList<ConnectionChange>> changesSince(qint64 since, qint64 version) const {
    if (since < _droppedVersion || since > version) return std::nullopt;
    // The binary search needs the records in version order. With records of versions 5, 6, 6 and
    // 8, a reader at 5 asking a log value of version 7 gets the two of version 6.
    auto first = std::upper_bound(_changes.begin(), _changes.end(), since,
                                  [](qint64 v, const ChangeRecord& r) { return v < r.version; });
    // An empty list is a real answer, unlike none: versions in which only counters or speeds moved
    // leave no records.
    QList<ConnectionChange> out;
    for (auto it = first; it != _changes.end() && it->version <= version; ++it) out.append({it->id, it->kind});
    return out;
  }

  // ---- merging ----

  // Adds a connection that has no entry; `late` is set when it arrived out of start order.
  LogEntry* append(const TrackerInfo& c, qint64 version, bool& late) {
    const qint32 slot = takeSlot();
    auto entry = std::make_unique<LogEntry>();
    LogEntry* e = entry.get();
    e->info = c;
    e->startMicros = c.start.microsecondsSinceEpoch();
    e->slot = slot;
    e->seq = _nextSeq++;
    link(e);
    _byId.insert(c.id, e);
    // The slot takes ownership. `e` stays valid when `_slots` grows, since only the owning
    // pointers move, not the entry; the index, the list and `_closedOrder` depend on that.
    _slots[size_t(slot)] = std::move(entry);
    const size_t s = size_t(slot);
    _states[s] = c.closedAt ? 0 : 1;
    // A reused slot still holds the figures of its former entry, so all four are overwritten.
    writeCounters(s, c);
    if (c.closedAt) _closedOrder.push_back(e);
    record(version, ConnectionChangeKind::opened, c.id);
    // With a latest start of 100, a connection started at 90 is late and the mark stays at 100;
    // one started at 100 or later is in order and moves the mark to its own start.
    if (_latestStart && e->startMicros < *_latestStart)
      late = true;
    else
      _latestStart = e->startMicros;
    return e;
  }

  // Merges a fresh report of an open entry. A report that carries a close time closes the entry
  // here too, so that it is counted, ordered and evicted as closed.
  bool takeSnapshot(LogEntry& e, const TrackerInfo& c, qint64 version) {
    const size_t s = size_t(e.slot);
    bool changed = false;
    // Figures go into the slot before the comparison below, so that a report differing only in
    // them returns true without replacing the entry or making a change record.
    if (_uploads[s] != c.upload || _downloads[s] != c.download) {
      _uploads[s] = c.upload;
      _downloads[s] = c.download;
      changed = true;
    }
    // One speed is enough to replace both, the missing one becoming none. A report with neither
    // says nothing about speeds, and the known ones stay.
    if ((c.uploadSpeed || c.downloadSpeed) &&
        (_uploadSpeeds[s] != speedValue(c.uploadSpeed) || _downloadSpeeds[s] != speedValue(c.downloadSpeed))) {
      _uploadSpeeds[s] = speedValue(c.uploadSpeed);
      _downloadSpeeds[s] = speedValue(c.downloadSpeed);
      changed = true;
    }
    const TrackerInfo& current = infoOf(e);
    const bool keepSpeeds = !c.uploadSpeed && !c.downloadSpeed;
    // A report without lookups does not erase the ones already known.
    const bool keepQueries = c.dnsQueries.isEmpty() && !current.dnsQueries.isEmpty();
    if (!keepSpeeds && !keepQueries) {
      if (c == current) return changed;
      if (c.closedAt) return closeWith(e, c, version);
      replace(e, c);
    } else {
      TrackerInfo merged = c;
      if (keepSpeeds) {
        merged.uploadSpeed = current.uploadSpeed;
        merged.downloadSpeed = current.downloadSpeed;
      }
      if (keepQueries) merged.dnsQueries = current.dnsQueries;
      if (merged == current) return changed;
      if (merged.closedAt) return closeWith(e, std::move(merged), version);
      replace(e, std::move(merged));
    }
    record(version, ConnectionChangeKind::changed, e.info.id);
    return true;
  }

  // A failure the core found after it told of the connection (a failed dial, an upstream that
  // refused it once carried).
  bool takeFailure(LogEntry& e, const std::optional<ConnectionFailure>& failure, qint64 version) {
    // The first failure stays: a later one is ignored here, while closeWithRecord sets the field
    // outright. Closed entries are accepted too.
    if (!failure || e.info.failure) return false;
    TrackerInfo value = infoOf(e);
    value.failure = failure;
    replace(e, std::move(value));
    record(version, ConnectionChangeKind::changed, e.info.id);
    return true;
  }

  bool takeQueries(LogEntry& e, const QList<qint64>& ids, qint64 version) {
    if (ids.isEmpty() || !e.info.dnsQueries.isEmpty()) return false;
    TrackerInfo value = infoOf(e);
    value.dnsQueries = ids;
    replace(e, std::move(value));
    record(version, ConnectionChangeKind::changed, e.info.id);
    return true;
  }

  // Closes an open entry at `at`, clearing its speeds.
  bool close(LogEntry& e, const DateTime& at, qint64 version) {
    // A closed entry keeps its first close time. This also makes a repeated id harmless and keeps
    // the entry from being booked in `_closedOrder` twice.
    if (e.info.closedAt) return false;
    TrackerInfo value = infoOf(e);
    value.closedAt = at;
    return closeWith(e, std::move(value), version);
  }

  // Takes the core's account of how the connection ended. An open entry closes with it; one
  // already closed at the app's clock (a poll missed it before the core's close arrived) has
  // its close time replaced by the core's, a change.
  bool closeWithRecord(LogEntry& e, const TrackerInfo& core, const DateTime& fallback, qint64 version) {
    TrackerInfo value = infoOf(e);
    const bool wasOpen = !value.closedAt;
    // The core's time is preferred in both cases. Without one, an open entry takes `fallback`, and
    // an entry closed earlier keeps the time it has.
    if (core.closedAt)
      value.closedAt = core.closedAt;
    else if (wasOpen)
      value.closedAt = fallback;
    value.end = core.end;
    value.failure = core.failure;
    value.timing = core.timing;
    if (value.dnsQueries.isEmpty()) value.dnsQueries = core.dnsQueries;
    if (wasOpen) return closeWith(e, std::move(value), version);
    // An entry closed before is replaced in place and does not go through closeWith, which would
    // add it to `_closedOrder` a second time.
    if (value == e.info) return false;
    replace(e, std::move(value));
    record(version, ConnectionChangeKind::changed, e.info.id);
    return true;
  }

  // Copies the first four values of a sample (counters and speeds) into the slot; the counters
  // alone when speeds are kept.
  bool takeSample(qint32 slot, const qint64* values, PollSpeeds speeds) {
    const size_t s = size_t(slot);
    // The values are ordered upload, download, upload speed, download speed, with -1 for a missing
    // speed as in the arrays. Only the slot is written: no change record is made, and infoOf
    // carries the figures into the entry later.
    const bool countersMoved = _uploads[s] != values[0] || _downloads[s] != values[1];
    if (speeds == PollSpeeds::kept) {
      if (!countersMoved) return false;
      _uploads[s] = values[0];
      _downloads[s] = values[1];
      return true;
    }
    if (!countersMoved && _uploadSpeeds[s] == values[2] && _downloadSpeeds[s] == values[3]) return false;
    _uploads[s] = values[0];
    _downloads[s] = values[1];
    _uploadSpeeds[s] = values[2];
    _downloadSpeeds[s] = values[3];
    return true;
  }

  bool writeTraffic(const LogEntry& e, const TrafficFigures& figures) {
    const size_t s = size_t(e.slot);
    if (_uploads[s] == figures.upload && _downloads[s] == figures.download) return false;
    _uploads[s] = figures.upload;
    _downloads[s] = figures.download;
    return true;
  }

  // ---- polls ----

  qint32 nextPollNumber() { return _pollNumber = qint32(quint32(_pollNumber) + 1); }
  qint32 pollNumber() const { return _pollNumber; }
  qint32 slotCount() const { return _slotCount; }
  qint32 generationOf(qint32 slot) const { return _generations[size_t(slot)]; }
  bool slotIsOpen(qint32 slot) const { return _states[size_t(slot)] == 1; }
  // Stamps the slot with the poll number; false when it was stamped already.
  bool stamp(qint32 slot, qint32 pollNumber) {
    if (_pollStamps[size_t(slot)] == pollNumber) return false;
    _pollStamps[size_t(slot)] = pollNumber;
    return true;
  }
  bool stampedBy(qint32 slot, qint32 pollNumber) const { return _pollStamps[size_t(slot)] == pollNumber; }
  LogEntry* entryAt(qint32 slot) const { return _slots[size_t(slot)].get(); }
  // The shapes of the list the poll numbered `pollNumber` merged: its samples without values.
  void keepShapes(const TrackerSamples& samples, qint32 pollNumber) {
    _shapes = samples;
    _shapes.values = {};
    _shapesPoll = pollNumber;
  }
  // The numbers differ after a sync, or after a poll whose sample arrays did not match in length;
  // both advance the poll number without keeping shapes, and the answer is then empty.
  TrackerSamples shapesOfLastPoll() const { return _shapesPoll == _pollNumber ? _shapes : TrackerSamples::empty(); }

  // ---- order and eviction ----

  // Puts the entries appended since the log held `earlierSize` entries into start order.
  void placeLate(qsizetype earlierSize) {
    // Must run before trim: the appended entries are found by the growth in size and taken from
    // the tail, and an eviction in between would make that count too small.
    const qsizetype appended = size() - earlierSize;
    if (appended <= 0) return;
    std::vector<LogEntry*> tail(static_cast<size_t>(appended));
    LogEntry* cursor = _tail;
    for (qsizetype i = appended - 1; i >= 0; --i) {
      tail[size_t(i)] = cursor;
      cursor = cursor->prev;
    }
    const auto byStart = [](const LogEntry* a, const LogEntry* b) { return a->startMicros < b->startMicros; };
    std::stable_sort(tail.begin(), tail.end(), byStart);
    const qint64 earliest = tail.front()->startMicros;
    // `cursor` is the last older entry; step back over those that started after the earliest
    // new one.
    std::vector<LogEntry*> joined;
    // Only the part of the log that overlaps the new entries is sorted again. For starts 10, 20,
    // 30 with 25 and 15 appended, the walk passes 30 and 20 and stops at 10; the joined part
    // becomes 15, 20, 25, 30 and is linked in after 10.
    while (cursor && cursor->startMicros > earliest) {
      joined.push_back(cursor);
      cursor = cursor->prev;
    }
    std::reverse(joined.begin(), joined.end());
    joined.insert(joined.end(), tail.begin(), tail.end());
    // Older entries come first in `joined`, so for equal starts they stay before the new ones.
    std::stable_sort(joined.begin(), joined.end(), byStart);
    // A null `cursor` means that the earliest new entry goes before the whole older log, and the
    // first link then sets `_head`.
    LogEntry* prev = cursor;
    for (LogEntry* e : joined) {
      e->prev = prev;
      (prev ? prev->next : _head) = e;
      prev = e;
    }
    prev->next = nullptr;
    _tail = prev;
  }

  // Evicts the earliest closed entries beyond the bound, remembering their last values.
  void trim(qint64 version) {
    while (qsizetype(_closedOrder.size()) > ConnectionLog::kMaxClosed) {
      LogEntry* e = _closedOrder.front();
      _closedOrder.pop_front();
      // A copy, because the id is still needed for the change record after the entry is destroyed.
      const QString id = e->info.id;
      _byId.remove(id);
      unlink(e);
      // Has to happen before the slot is given up, since infoOf reads the last figures from it.
      remember(id, infoOf(*e));
      const size_t s = size_t(e->slot);
      _freeSlots.push_back(e->slot);
      // A sample that names this slot with its former generation no longer matches, so the figures
      // of the evicted connection cannot reach the slot's next entry.
      _generations[s] = qint32(quint32(_generations[s]) + 1);
      _states[s] = 0;
      _slots[s].reset();
      record(version, ConnectionChangeKind::removed, id);
    }
  }

  // ---- DNS lookups ----

  QList<QString> resolvedBy(qint64 queryId) {
    // The memo holds as long as no record was made, because adding, removing or replacing an entry
    // always makes one. Moved counters do not disturb it, as they cannot alter the lookups.
    if (_resolvedMemo && _resolvedMemo->queryId == queryId && _resolvedMemo->changeCount == _changeCount)
      return _resolvedMemo->ids;
    QList<QString> ids;
    for (LogEntry* e = _tail; e; e = e->prev)
      if (e->info.dnsQueries.contains(queryId)) ids.append(e->info.id);
    // If other changes left the answer the same, the earlier list is handed out again, whose data
    // Qt shares between copies.
    if (_resolvedMemo && _resolvedMemo->queryId == queryId && _resolvedMemo->ids == ids) ids = _resolvedMemo->ids;
    _resolvedMemo = ResolvedMemo{queryId, _changeCount, ids};
    return ids;
  }

 private:
  qint32 takeSlot() {
    // Freed slots are used first, which keeps the arrays no longer than the largest number of
    // entries held at one time.
    if (!_freeSlots.empty()) {
      const qint32 slot = _freeSlots.back();
      _freeSlots.pop_back();
      return slot;
    }
    const qint32 slot = _slotCount++;
    // The seven arrays grow together, 64 slots at first and then doubling, with zeros in the new
    // part. `_slots` grows by one at a time and so matches `_slotCount`.
    if (size_t(slot) == _uploads.size()) {
      const size_t capacity = _uploads.empty() ? 64 : _uploads.size() * 2;
      _uploads.resize(capacity);
      _downloads.resize(capacity);
      _uploadSpeeds.resize(capacity);
      _downloadSpeeds.resize(capacity);
      _states.resize(capacity);
      _generations.resize(capacity);
      _pollStamps.resize(capacity);
    }
    _slots.emplace_back();
    return slot;
  }

  void writeCounters(size_t s, const TrackerInfo& c) {
    _uploads[s] = c.upload;
    _downloads[s] = c.download;
    _uploadSpeeds[s] = speedValue(c.uploadSpeed);
    _downloadSpeeds[s] = speedValue(c.downloadSpeed);
  }

  void replace(LogEntry& e, TrackerInfo value) {
    // The slot must follow the new value, or the next infoOf would put the old figures back.
    // Dropping the record makes recordOf build a fresh one, while readers who hold the old one
    // keep it unchanged.
    writeCounters(size_t(e.slot), value);
    e.info = std::move(value);
    e.record.reset();
  }

  // Stores `value` (which has a close time) without speeds and books the entry as closed.
  bool closeWith(LogEntry& e, TrackerInfo value, qint64 version) {
    // The entry must still be open when this is called; the callers check it, and a second call
    // would book it as closed twice.
    value.uploadSpeed.reset();
    value.downloadSpeed.reset();
    replace(e, std::move(value));
    _closedOrder.push_back(&e);
    _states[size_t(e.slot)] = 0;
    record(version, ConnectionChangeKind::closed, e.info.id);
    return true;
  }

  void remember(const QString& id, const TrackerInfo& value) {
    auto it = _forgotten.find(id);
    // An evicted id can enter the log again through `open` and be evicted once more. Its value is
    // then renewed, but it is not queued twice, so the queue and the hash stay the same size.
    if (it != _forgotten.end()) {
      *it = value;  // keeps its place
      return;
    }
    _forgotten.insert(id, value);
    _forgottenOrder.push_back(id);
    if (qsizetype(_forgottenOrder.size()) > ConnectionLog::kMaxForgotten) {
      _forgotten.remove(_forgottenOrder.front());
      _forgottenOrder.pop_front();
    }
  }

  void link(LogEntry* e) {
    e->prev = _tail;
    e->next = nullptr;
    (_tail ? _tail->next : _head) = e;
    _tail = e;
  }

  void unlink(LogEntry* e) {
    (e->prev ? e->prev->next : _head) = e->next;
    (e->next ? e->next->prev : _tail) = e->prev;
    e->prev = e->next = nullptr;
  }

  QHash<QString, LogEntry*> _byId;
  LogEntry* _head = nullptr;
  LogEntry* _tail = nullptr;
  std::deque<LogEntry*> _closedOrder;
  std::optional<qint64> _latestStart;  // µs since the epoch
  QHash<QString, TrackerInfo> _forgotten;
  std::deque<QString> _forgottenOrder;  // oldest first
  // Parallel arrays with one element per slot, so a poll can compare and store figures without
  // touching the entries.
  std::vector<qint64> _uploads, _downloads, _uploadSpeeds, _downloadSpeeds;
  std::vector<quint8> _states;  // 1 while the slot's entry is open
  std::vector<qint32> _generations, _pollStamps;
  qint32 _pollNumber = 0;
  TrackerSamples _shapes;
  std::optional<qint32> _shapesPoll;  // the poll number `_shapes` belong to
  std::vector<std::unique_ptr<LogEntry>> _slots;
  std::vector<qint32> _freeSlots;  // the last freed on top
  qint32 _slotCount = 0;
  qint64 _nextSeq = 0;
  std::deque<ChangeRecord> _changes;
  qint64 _droppedVersion = 0;
  qint64 _changeCount = 0;
  std::optional<ResolvedMemo> _resolvedMemo;
};

}  // namespace detail

using detail::ConnectionStore;
using detail::LogEntry;

ConnectionLog::ConnectionLog() : _store(std::make_shared<ConnectionStore>()) {}

ConnectionLog::ConnectionLog(std::shared_ptr<ConnectionStore> store, qint64 version)
    : _store(std::move(store)), _version(version) {}

ConnectionLog ConnectionLog::poll(TrackerPollBatch& batch, const DateTime& now, PollSpeeds speeds) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  const qsizetype earlierSize = store.size();
  TrackerSamples& samples = batch.samples;
  const qsizetype sampleCount = samples.size();
  // The three arrays describe the same connections index by index. If their lengths disagree, none
  // of the samples is read.
  const bool samplesWhole = samples.slots.size() == sampleCount && samples.generations.size() == sampleCount &&
                            samples.values.size() == sampleCount * TrackerSamples::kValuesPerConnection;
  bool changed = false;
  bool late = false;

  for (qsizetype i = 0; i < batch.fresh.size(); ++i) {
    TrackerInfo& f = batch.fresh[i];
    // Without speeds of its own, a fresh report leaves the entry's known speeds alone in
    // takeSnapshot.
    if (speeds == PollSpeeds::kept) {
      f.uploadSpeed.reset();
      f.downloadSpeed.reset();
    }
    LogEntry* e = store.find(f.id);
    if (!e) {
      // A connection evicted after closing is not logged again just because a poll still lists it.
      if (store.isForgotten(f.id)) continue;
      e = store.append(f, version, late);
      changed = true;
    } else if (store.isOpen(*e)) {
      changed |= store.takeSnapshot(*e, f, version);
    }
    const qint32 at = i < batch.freshAt.size() ? batch.freshAt[i] : -1;
    if (samplesWhole && at >= 0 && at < sampleCount) {
      // Tells the sample which slot its connection received, so that the loop below finds and
      // stamps it in this same poll. The batch is changed in place.
      samples.slots[at] = e->slot;
      samples.generations[at] = store.generationOf(e->slot);
    }
  }

  const qint32 pollNumber = store.nextPollNumber();
  qsizetype seen = 0;
  if (samplesWhole) {
    // These pointers are taken after the writes above, because a non-const access to a shared
    // QList can move its data to a new buffer.
    const qint32* slots = samples.slots.constData();
    const qint32* generations = samples.generations.constData();
    const qint64* values = samples.values.constData();
    const qint32 slotCount = store.slotCount();
    for (qsizetype j = 0; j < sampleCount; ++j) {
      const qint32 s = slots[j];
      // Skips samples that point outside the slots, at an earlier holder of the slot, or at an
      // entry already closed.
      if (s < 0 || s >= slotCount || store.generationOf(s) != generations[j] || !store.slotIsOpen(s)) continue;
      // A slot listed twice keeps the first figures and counts once, so that `seen` is the number
      // of distinct open entries found.
      if (!store.stamp(s, pollNumber)) continue;
      changed |= store.takeSample(s, values + j * TrackerSamples::kValuesPerConnection, speeds);
      ++seen;
    }
    store.keepShapes(samples, pollNumber);
  }

  // With 5 open entries and 5 seen nothing can be missing, and the walk over the slots is spared;
  // with 4 seen it is needed.
  if (seen < store.activeCount()) {
    // With `now` at 10.0 s the cutoff is 9.0 s: a missing connection started at 8.5 s is closed,
    // one started at 9.4 s stays open for a later poll to decide.
    const qint64 cutoff = now.microsecondsSinceEpoch() - kOpenGraceMicros;
    std::vector<LogEntry*> missing;
    for (qint32 s = 0; s < store.slotCount(); ++s) {
      if (!store.slotIsOpen(s) || store.stampedBy(s, pollNumber)) continue;
      LogEntry* e = store.entryAt(s);
      if (e->startMicros < cutoff) missing.push_back(e);
    }
    // Slots are reused, so their order says nothing about age. Sorting makes the entries enter
    // `_closedOrder` by start, and that is the order in which trim evicts them.
    std::sort(missing.begin(), missing.end(), [](const LogEntry* a, const LogEntry* b) {
      return a->startMicros != b->startMicros ? a->startMicros < b->startMicros : a->seq < b->seq;
    });
    for (LogEntry* e : missing) changed |= store.close(*e, now, version);
  }

  if (!changed) return *this;
  if (late) store.placeLate(earlierSize);
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::sync(const QList<TrackerInfo>& connections, const DateTime& now) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  const qsizetype earlierSize = store.size();
  store.nextPollNumber();
  QSet<QString> ids;
  ids.reserve(connections.size());
  bool changed = false;
  bool late = false;
  for (const TrackerInfo& c : connections) {
    ids.insert(c.id);
    LogEntry* e = store.find(c.id);
    if (!e) {
      if (store.isForgotten(c.id)) continue;
      store.append(c, version, late);
      changed = true;
    } else if (store.isOpen(*e)) {
      changed |= store.takeSnapshot(*e, c, version);
    }
  }
  const qint64 cutoff = now.microsecondsSinceEpoch() - kOpenGraceMicros;
  std::vector<LogEntry*> missing;
  // The log is already in start order, so the missing entries need no sort as they do in poll.
  for (LogEntry* e = store.head(); e; e = e->next)
    if (store.isOpen(*e) && e->startMicros < cutoff && !ids.contains(e->info.id)) missing.push_back(e);
  for (LogEntry* e : missing) changed |= store.close(*e, now, version);

  if (!changed) return *this;
  if (late) store.placeLate(earlierSize);
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::open(const QList<TrackerInfo>& connections) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  const qsizetype earlierSize = store.size();
  bool changed = false;
  bool late = false;
  for (const TrackerInfo& c : connections) {
    // A known entry only gains lookups or a failure it lacks. An unknown id is appended even if it
    // was evicted before, unlike in poll and sync.
    if (LogEntry* e = store.find(c.id)) {
      changed |= store.takeQueries(*e, c.dnsQueries, version);
      changed |= store.takeFailure(*e, c.failure, version);
    } else {
      store.append(c, version, late);
      changed = true;
    }
  }
  if (!changed) return *this;
  if (late) store.placeLate(earlierSize);
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::close(const QList<QString>& ids, const DateTime& at) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  bool changed = false;
  // Ids without an entry are passed over, and entries already closed do not count as a change.
  for (const QString& id : ids)
    if (LogEntry* e = store.find(id)) changed |= store.close(*e, at, version);
  if (!changed) return *this;
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::close(const QList<ClosedRequest>& closed, const DateTime& at) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  bool changed = false;
  for (const ClosedRequest& c : closed) {
    LogEntry* e = store.find(c.id);
    if (!e) continue;
    // The core's account is used when the request carries one; otherwise the entry is simply
    // closed at `at`.
    changed |= c.record ? store.closeWithRecord(*e, *c.record, at, version) : store.close(*e, at, version);
  }
  if (!changed) return *this;
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::closeAll(const DateTime& at) const {
  ConnectionStore& store = *_store;
  const qint64 version = _version + 1;
  std::vector<LogEntry*> open;
  for (LogEntry* e = store.head(); e; e = e->next)
    if (store.isOpen(*e)) open.push_back(e);
  bool changed = false;
  // Closing in log order means that the earliest started are also the first of these to be
  // evicted.
  for (LogEntry* e : open) changed |= store.close(*e, at, version);
  if (!changed) return *this;
  store.trim(version);
  return next();
}

ConnectionLog ConnectionLog::updateTraffic(const QHash<QString, TrafficFigures>& figures) const {
  ConnectionStore& store = *_store;
  bool changed = false;
  // Closed entries are updated as well. No change record is made and nothing closes, so trim is
  // not needed, and changesSince reports nothing for the new version.
  for (auto it = figures.cbegin(); it != figures.cend(); ++it)
    if (const LogEntry* e = store.find(it.key())) changed |= store.writeTraffic(*e, it.value());
  return changed ? next() : *this;
}

std::optional<TrackerInfo> ConnectionLog::operator[](const QString& id) const {
  LogEntry* e = _store->find(id);
  if (!e) return std::nullopt;
  return _store->infoOf(*e);
}

std::optional<TrackerInfo> ConnectionLog::lastOf(const QString& id) const {
  // The log comes first: an id that was evicted and then opened again has values in both places,
  // and the remembered one is the older.
  if (auto info = (*this)[id]) return info;
  if (const TrackerInfo* value = _store->forgottenValue(id)) return *value;
  return std::nullopt;
}

std::optional<qint64> ConnectionLog::seqOf(const QString& id) const {
  const LogEntry* e = _store->find(id);
  return e ? std::optional<qint64>(e->seq) : std::nullopt;
}

qsizetype ConnectionLog::activeCount() const { return _store->activeCount(); }

qint32 ConnectionLog::pollCount() const { return _store->pollNumber(); }

TrackerSamples ConnectionLog::lastPollShapes() const { return _store->shapesOfLastPoll(); }

QList<qint32> ConnectionLog::slotGenerations() const { return _store->slotGenerations(); }

QList<TrackerInfo> ConnectionLog::list() const {
  // Built once for each log value, from the store as it is at the first call. Later updates to the
  // shared store do not show in a list already built.
  if (!_list) {
    QList<TrackerInfo> out;
    out.reserve(_store->size());
    for (LogEntry* e = _store->head(); e; e = e->next) out.append(_store->infoOf(*e));
    _list = std::move(out);
  }
  return *_list;
}

void ConnectionLog::visitOpenNewestFirst(const std::function<bool(const TrackerInfo&)>& visit) const {
  // The visitor returns false to stop. It must not update the log, since an eviction could destroy
  // the entry the loop is standing on.
  for (LogEntry* e = _store->tail(); e; e = e->prev)
    if (_store->isOpen(*e) && !visit(_store->infoOf(*e))) return;
}

void ConnectionLog::visitOpenRecordsNewestFirst(
    const std::function<bool(const std::shared_ptr<const TrackerInfo>&, const TrackerInfo&)>& visit) const {
  // The visitor gets two views of an entry: if the record was made at upload 100 and a poll has
  // since moved it to 250, the record still says 100 and the second argument 250.
  for (LogEntry* e = _store->tail(); e; e = e->prev)
    if (_store->isOpen(*e) && !visit(_store->recordOf(*e), _store->infoOf(*e))) return;
}

std::shared_ptr<const TrackerInfo> ConnectionLog::recordOf(const QString& id) const {
  LogEntry* e = _store->find(id);
  return e ? _store->recordOf(*e) : nullptr;
}

void ConnectionLog::visitRecords(const std::function<void(const std::shared_ptr<const TrackerInfo>&, qint64)>& visit) const {
  for (LogEntry* e = _store->head(); e; e = e->next) visit(_store->recordOf(*e), e->seq);
}

std::optional<QList<ConnectionChange>> ConnectionLog::changesSince(qint64 version) const {
  // This value's own version is the upper bound, so an older value does not report changes made
  // after it.
  return _store->changesSince(version, _version);
}

QList<QString> ConnectionLog::resolvedBy(qint64 queryId) const { return _store->resolvedBy(queryId); }

std::optional<DateTime> ConnectionLog::forgottenBy() const { return _store->forgottenBy(); }

QString ConnectionLog::toText() const {
  return QStringLiteral("ConnectionLog(maxClosed: %1, version: %2, size: %3, activeCount: %4)")
      .arg(kMaxClosed)
      .arg(_version)
      .arg(_store->size())
      .arg(_store->activeCount());
}

}  // namespace ov
