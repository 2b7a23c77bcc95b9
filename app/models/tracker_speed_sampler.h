#pragma once

// Speeds of polled connections. The core's connection list carries byte counters but no speeds;
// each poll derives them from the previous poll's samples and separates the few connections that
// the connection log must read record by record (new ones, and those that changed in anything
// but their counters) from the many whose counters alone moved, which the log takes from flat
// integer arrays.

#include <QList>
#include <functional>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/tracker_info.h"

namespace ov {

// The state of one poll: one place (seven in `values`) per connection of that poll, in the order
// of the core's list. Plain arrays, cheap to copy between threads.
struct TrackerSamples {
  QList<qint64> idHashes;     // FNV-1a 64 of each id, over its UTF-16 units
  QList<qint64> shapeHashes;  // trackerShapeHash of each connection
  // Per connection k at 7k..7k+6: upload, download, upload speed, download speed (bytes per
  // second), base upload, base download, base time (µs since the epoch).
  QList<qint64> values;
  QList<qint32> slots;        // the connection's slot in the connection log, or -1
  QList<qint32> generations;  // that slot's generation when the connection was matched to it

  OV_RECORD(TrackerSamples, field("idHashes", &TrackerSamples::idHashes, kNoJson),
            field("shapeHashes", &TrackerSamples::shapeHashes, kNoJson),
            field("values", &TrackerSamples::values, kNoJson),
            field("slots", &TrackerSamples::slots, kNoJson),
            field("generations", &TrackerSamples::generations, kNoJson))

  static constexpr qsizetype kValuesPerConnection = 7;

  static TrackerSamples empty() { return {}; }
  qsizetype size() const { return idHashes.size(); }
};

// What one poll hands to ConnectionLog::poll.
struct TrackerPollBatch {
  QList<TrackerInfo> fresh;  // connections the log must read, with their speeds
  QList<qint32> freshAt;     // each fresh connection's position in the core's list and samples
  TrackerSamples samples;    // the log fills in slots and generations of the fresh ones

  OV_RECORD(TrackerPollBatch, field("fresh", &TrackerPollBatch::fresh, kNoJson),
            field("freshAt", &TrackerPollBatch::freshAt, kNoJson),
            field("samples", &TrackerPollBatch::samples, kNoJson))
};

// `previous` is the samples of the last batch the log accepted (or their shapes alone, without
// values: connections matched to slots, every speed starting afresh), `now` the sampling time and
// `generations` the log's slot generations read when the poll began. Pure: it reads nothing but
// its arguments, so it runs unchanged in a background worker.
TrackerPollBatch pollTrackerInfos(const QList<TrackerInfo>& connections, const TrackerSamples& previous,
                                  const DateTime& now, const QList<qint32>& generations);

// The model function of a "connection.list" call: samples the list at the present time.
std::function<TrackerPollBatch(const QList<TrackerInfo>&)> pollAfter(TrackerSamples previous,
                                                                     QList<qint32> generations);

// The value hash of the connection with both counters 0 and both speeds none (over every field,
// lists element by element; equal shapes hash alike), computed without making that copy.
qint64 trackerShapeHash(const TrackerInfo& info);

}  // namespace ov
