/*
 * Builds connection records with fixed texts and times counted from one base instant, so that a
 * test varies just the id, the start and the two counters.
 */
#pragma once

// Connections for the tests of the connection log and the speed sampler.

#include <QString>

#include "app/models/common/date_time_field.h"
#include "app/models/common/tracker_info.h"

namespace ov::testing {

// 2024-05-06 07:08:09 UTC.
inline constexpr qint64 kT0 = 1714979289000000;

inline DateTime at(qint64 micros) { return DateTime::fromMicrosecondsSinceEpoch(micros, true); }
// The offset is cut to whole microseconds: 0.5 gives kT0 + 500000, and a negative offset lies
// before the base.
inline DateTime atSeconds(double seconds) { return at(kT0 + qint64(seconds * 1e6)); }

inline TrackerInfo connection(const QString& id, double startSeconds = 0, qint64 upload = 0, qint64 download = 0) {
  TrackerInfo c;
  c.id = id;
  c.start = atSeconds(startSeconds);
  c.upload = upload;
  c.download = download;
  c.metadata.host = id + QStringLiteral(".example");
  c.metadata.network = QStringLiteral("tcp");
  c.chains = {QStringLiteral("node"), QStringLiteral("Proxy")};
  c.rule = QStringLiteral("MATCH");
  return c;
}

inline QString idOf(int i) { return QStringLiteral("c%1").arg(i); }

}  // namespace ov::testing
