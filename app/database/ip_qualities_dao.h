#pragma once

// The ip_qualities table: the cache of IP-quality verdicts, at most one per address, with the
// time of the lookup (whole seconds). A record is fresh while its lookup time lies between the
// app clock's present minus the maximum age and the present, both ends included.

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/database/sqlite.h"
#include "app/models/common/date_time_field.h"
#include "app/models/ip_quality.h"

#include <chrono>
#include <optional>

namespace ov {

struct IpQualityRecord {
  QString ip;
  IpQuality quality;
  DateTime checkedAt;
  OV_RECORD(IpQualityRecord, field("ip", &IpQualityRecord::ip), field("quality", &IpQualityRecord::quality),
            field("checkedAt", &IpQualityRecord::checkedAt))
};

struct IpQualitiesDao {
  // The fresh record of the address; none when there is none or it cannot be read.
  static std::optional<IpQualityRecord> fresh(SqliteConnection& c, const QString& ip, std::chrono::milliseconds maxAge);
  // In one transaction: deletes every record that is not fresh, then upserts this one under
  // `quality.ip`.
  static void put(SqliteConnection& c, const IpQuality& quality, const DateTime& checkedAt,
                  std::chrono::milliseconds maxAge);
};

}  // namespace ov
