#pragma once

// Every connection the app has seen from the core between polls: the open ones and the most
// recent 2000 closed ones, each with its latest value, plus the last values of the 2000 most
// recently evicted ones. Every change is written down as a numbered change record, so that a view
// can update itself from the changes since the version it last saw.
//
// A log value is immutable to its users: an operation that changes something returns a new value
// with the next version, one that changes nothing returns the same value. Successive values share
// one mutable store, changed in place, so only the newest value of a store is meant to be read.
// Everything runs on the UI event loop; nothing here is thread-safe.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/tracker_info.h"
#include "app/models/tracker_speed_sampler.h"

namespace ov {

enum class ConnectionChangeKind {
  opened,   // an entry was appended, also one that arrived closed
  changed,  // its connection changed in more than counters and speeds, or got DNS query ids
  closed,   // the log closed an open entry
  removed,  // a closed entry was evicted
};

template <>
struct EnumTraits<ConnectionChangeKind> {
  static constexpr std::string_view typeName = "ConnectionChangeKind";
  static constexpr std::array<EnumEntry<ConnectionChangeKind>, 4> entries{{
      {ConnectionChangeKind::opened, "opened", "opened"},
      {ConnectionChangeKind::changed, "changed", "changed"},
      {ConnectionChangeKind::closed, "closed", "closed"},
      {ConnectionChangeKind::removed, "removed", "removed"}}};
};

// Where a poll's speeds come from: the sampler of the batch, or the log itself, which keeps what
// it holds (a reader that shows no speeds leaves them to the sampling reader).
enum class PollSpeeds { sampled, kept };

struct ConnectionChange {
  QString id;
  ConnectionChangeKind kind = ConnectionChangeKind::opened;
  OV_RECORD(ConnectionChange, field("id", &ConnectionChange::id), field("kind", &ConnectionChange::kind))
};

// A connection's byte counts from a request-traffic event.
struct TrafficFigures {
  qint64 download = 0;
  qint64 upload = 0;
  OV_RECORD(TrafficFigures, field("download", &TrafficFigures::download), field("upload", &TrafficFigures::upload))
};

// A connection the core closed: its whole record when the core sent one, else only its id.
struct ClosedRequest {
  QString id;
  std::optional<TrackerInfo> record;
  OV_RECORD(ClosedRequest, field("id", &ClosedRequest::id), field("record", &ClosedRequest::record))
};

namespace detail {
class ConnectionStore;
}

class ConnectionLog final {
 public:
  static constexpr qsizetype kMaxClosed = 2000;
  static constexpr qsizetype kMaxForgotten = 2000;
  static constexpr qsizetype kMaxChanges = 8192;

  // A new log: an empty store of its own, version 0.
  ConnectionLog();

  qsizetype maxClosed() const { return kMaxClosed; }
  qint64 version() const { return _version; }
  // Whether both values are over the same store (the holder drops a poll begun on another).
  bool sharesStoreWith(const ConnectionLog& other) const { return _store == other._store; }

  // ---- operations: the next value, or this one when nothing changed ----

  // Merges one batch of the speed sampler; fills in the log slot and generation of each fresh
  // connection in `batch.samples`. Open connections missing from the batch that started more
  // than a second before `now` (when the poll began) are closed at `now`. With speeds kept, the
  // batch's speeds are dropped (its fresh connections lose theirs) and the merge is that of
  // `sync` over the same list, counters alone taken from the samples.
  ConnectionLog poll(TrackerPollBatch& batch, const DateTime& now, PollSpeeds speeds = PollSpeeds::sampled) const;
  // Merges a complete list of the core's live connections, closing the missing ones as `poll`;
  // speeds the list does not carry are kept.
  ConnectionLog sync(const QList<TrackerInfo>& connections, const DateTime& now) const;
  // Adds connections from request events; an evicted connection comes back as a new entry, a
  // known one only takes DNS query ids and a failure, each when it has none.
  ConnectionLog open(const QList<TrackerInfo>& connections) const;
  ConnectionLog close(const QList<QString>& ids, const DateTime& at) const;
  // Closes with the core's records: an open entry takes the record's close time, end, failure
  // and timing; one a poll closed already takes them as a change, keeping its DNS query ids. An
  // item without a record closes at `at`.
  ConnectionLog close(const QList<ClosedRequest>& closed, const DateTime& at) const;
  ConnectionLog closeAll(const DateTime& at) const;
  // Byte counts by connection id; no change record is made.
  ConnectionLog updateTraffic(const QHash<QString, TrafficFigures>& figures) const;

  // ---- queries ----

  // The connection with its current counters and speeds, or none when the log does not hold it.
  std::optional<TrackerInfo> operator[](const QString& id) const;
  // As the index operator, else the last value of an evicted connection still remembered.
  std::optional<TrackerInfo> lastOf(const QString& id) const;
  std::optional<qint64> seqOf(const QString& id) const;
  qsizetype activeCount() const;
  // Counts the whole lists merged into the store by `poll` and `sync` (wrapping), whether they
  // changed anything or not: a reader whose own last poll no longer holds the count knows that
  // another reader merged a list since.
  qint32 pollCount() const;
  // The samples of the last whole list merged when `poll` merged it, without their values (empty
  // otherwise): a new reader that starts from them reads whole only the connections that changed
  // in more than their counters since.
  TrackerSamples lastPollShapes() const;
  // The generation of each slot taken so far.
  QList<qint32> slotGenerations() const;
  // Every entry's connection in log order (by start, then sequence number); built once per value.
  QList<TrackerInfo> list() const;
  // Hands `visit` each open entry's connection, newest first (the reverse of log order), without
  // a copy, until it returns false; the reference lasts until the log's next operation.
  void visitOpenNewestFirst(const std::function<bool(const TrackerInfo&)>& visit) const;
  // As `visitOpenNewestFirst`, with each entry's shared record beside its connection.
  void visitOpenRecordsNewestFirst(
      const std::function<bool(const std::shared_ptr<const TrackerInfo>&, const TrackerInfo&)>& visit) const;
  // The connection as of the last change record written for it, one object shared by every
  // reader until the next change record of its id; its counters and speeds are those of when it
  // was first asked for since. None when the log does not hold it.
  std::shared_ptr<const TrackerInfo> recordOf(const QString& id) const;
  // Hands `visit` every entry's shared record and sequence number, in log order.
  void visitRecords(const std::function<void(const std::shared_ptr<const TrackerInfo>&, qint64 seq)>& visit) const;
  // The changes after `version`, oldest first; none when records after it may have been dropped
  // or `version` is newer than this value's, and the caller rebuilds from `list`.
  std::optional<QList<ConnectionChange>> changesSince(qint64 version) const;
  // Ids of the connections resolved by the DNS query, newest first. Memoised until the next
  // change record; an unchanged answer is the same list object (QList::isSharedWith).
  QList<QString> resolvedBy(qint64 queryId) const;
  // The close time of the oldest remembered evicted connection, or none.
  std::optional<DateTime> forgottenBy() const;

  friend bool operator==(const ConnectionLog& a, const ConnectionLog& b) {
    return a._store == b._store && a._version == b._version;
  }
  friend size_t qHash(const ConnectionLog& log, size_t seed = 0) {
    return qHashMulti(seed, static_cast<const void*>(log._store.get()), log._version);
  }
  QString toText() const;

 private:
  ConnectionLog(std::shared_ptr<detail::ConnectionStore> store, qint64 version);
  ConnectionLog next() const { return ConnectionLog(_store, _version + 1); }

  std::shared_ptr<detail::ConnectionStore> _store;
  qint64 _version = 0;
  mutable std::optional<QList<TrackerInfo>> _list;
};

}  // namespace ov
