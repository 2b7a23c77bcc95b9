/*
 * Caches one lookup result per address and serves it only while its time lies inside a window
 * ending now. Reading and writing both take that window from `freshBounds`, so a row the read
 * would ignore is one the next write deletes. Nothing is purged on a read.
 */
#include "app/database/ip_qualities_dao.h"

#include "app/common/clock.h"
#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

namespace {

// The bounds of the freshness test, in whole seconds, taken when the statement is built.
std::pair<qint64, qint64> freshBounds(std::chrono::milliseconds maxAge) {
  const qint64 nowMs = appClock().nowMillis();
  // Integer division truncates toward zero, so negative values need their own branch to round
  // down: -1500 ms gives -(2499 / 1000) = -2. For a clock at 100900 ms and an age of 60000 ms the
  // bounds are 40 and 100.
  const auto floorSeconds = [](qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); };
  return {floorSeconds(nowMs - maxAge.count()), floorSeconds(nowMs)};
}

}  // namespace

std::optional<IpQualityRecord> IpQualitiesDao::fresh(SqliteConnection& c, const QString& ip,
                                                     std::chrono::milliseconds maxAge) {
  const auto [from, to] = freshBounds(maxAge);
  const auto rows = readableRows<IpQualityRecord>(
      c, QStringLiteral("ip_qualities"),
      QStringLiteral("SELECT \"ip\", \"quality\", \"checked_at\" FROM \"ip_qualities\" WHERE \"ip\" = ? AND "
                     "\"checked_at\" BETWEEN ? AND ?"),
      {sqlValue(ip), sqlValue(from), sqlValue(to)}, [](const SqlRow& row) {
        return IpQualityRecord{row.text(0), IpQualityConverter::fromSql(row.text(1)), dateTimeOfSeconds(row.integer(2))};
      });
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

void IpQualitiesDao::put(SqliteConnection& c, const IpQuality& quality, const DateTime& checkedAt,
                         std::chrono::milliseconds maxAge) {
  static const QString upsert =
      upsertSql(QStringLiteral("ip_qualities"),
                {QStringLiteral("ip"), QStringLiteral("quality"), QStringLiteral("checked_at")}, {QStringLiteral("ip")});
  const auto [from, to] = freshBounds(maxAge);
  // Copied in: clang 14 does not let a lambda name a structured binding.
  c.transaction([&, from = from, to = to] {
    // The purge runs before the upsert, so the new row is stored even if `checkedAt` lies outside
    // the window.
    c.run(QStringLiteral("DELETE FROM \"ip_qualities\" WHERE \"checked_at\" NOT BETWEEN ? AND ?"),
          {sqlValue(from), sqlValue(to)});
    c.run(upsert, {sqlValue(quality.ip), sqlValue(IpQualityConverter::toSql(quality)), sqlValue(epochSeconds(checkedAt))});
  });
}

}  // namespace ov
