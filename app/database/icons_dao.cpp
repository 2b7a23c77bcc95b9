/*
 * Reads and writes the two icon tables on a connection the caller passes in, keeping no state of
 * its own beyond upsert texts built once. Icon use goes in through an upsert followed by a trim,
 * and comes back newest first. Icon sets pass through converters both ways, so `put` and `query`
 * must agree on the icon encoding and on times being stored in whole seconds.
 */
#include "app/database/icons_dao.h"

#include "app/common/clock.h"
#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

QList<IconRecord> IconRecordsDao::query(SqliteConnection& c) {
  QList<IconRecord> out;
  c.select(QStringLiteral("SELECT \"url\", \"last_accessed\" FROM \"icon_records\" WHERE \"url\" LIKE '%%' ORDER BY "
                          "\"last_accessed\" DESC"),
           {}, [&](const SqlRow& row) { out.append(IconRecord{row.text(0), row.integer(1)}); });
  return out;
}

void IconRecordsDao::put(SqliteConnection& c, const QString& url, qint64 capacity) {
  static const QString upsert = upsertSql(QStringLiteral("icon_records"),
                                          {QStringLiteral("url"), QStringLiteral("last_accessed")}, {QStringLiteral("url")});
  const qint64 now = appClock().nowMillis();
  c.transaction([&] {
    c.run(upsert, {sqlValue(url), sqlValue(now)});
    const qint64 count = c.selectInteger(QStringLiteral("SELECT COUNT(*) FROM \"icon_records\"")).value_or(0);
    // This return also guards the LIMIT below: SQLite reads a negative LIMIT as no limit, so 998
    // rows against a capacity of 1000 would bind -2 and empty the table. With 1003 rows the
    // difference is 3, and the three rows with the smallest times go.
    if (count <= capacity) return;
    c.run(QStringLiteral("DELETE FROM \"icon_records\" WHERE \"url\" IN (SELECT \"url\" FROM \"icon_records\" ORDER BY "
                         "\"last_accessed\" LIMIT ?)"),
          {sqlValue(count - capacity)});
  });
}

qint64 IconRecordsDao::del(SqliteConnection& c, const QString& url) {
  return c.run(QStringLiteral("DELETE FROM \"icon_records\" WHERE \"url\" = ?"), {sqlValue(url)});
}

QList<IconSet> IconSetsDao::query(SqliteConnection& c) {
  // `"order" IS NULL` sorts as 0 or 1, which puts numbered sets before unnumbered ones; the id
  // settles ties.
  return readableRows<IconSet>(
      c, QStringLiteral("icon_sets"),
      QStringLiteral("SELECT \"id\", \"name\", \"url\", \"icons\", \"last_update_time\", \"order\" FROM \"icon_sets\" "
                     "ORDER BY \"order\" IS NULL, \"order\", \"id\""),
      {}, [](const SqlRow& row) {
        // The indexes below are positions in the SELECT list, so the two must change together.
        IconSet s;
        s.id = row.integer(0);
        s.name = row.text(1);
        s.url = row.text(2);
        s.icons = IconSetIconsConverter::fromSql(row.text(3));
        if (const auto seconds = row.optionalInteger(4)) s.lastUpdateTime = dateTimeOfSeconds(*seconds);
        s.order = row.optionalInteger(5);
        return s;
      });
}

void IconSetsDao::put(SqliteConnection& c, const IconSet& s, std::optional<qint64> order) {
  static const QString upsert =
      upsertSql(QStringLiteral("icon_sets"),
                {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("url"), QStringLiteral("icons"),
                 QStringLiteral("last_update_time"), QStringLiteral("order")},
                {QStringLiteral("id")});
  std::optional<qint64> seconds;
  if (s.lastUpdateTime) seconds = epochSeconds(*s.lastUpdateTime);
  // The test is for presence, not value: an `order` of 0 still overrides the set's own.
  c.run(upsert, {sqlValue(s.id), sqlValue(s.name), sqlValue(s.url), sqlValue(IconSetIconsConverter::toSql(s.icons)),
                 sqlValue(seconds), sqlValue(order ? order : s.order)});
}

void IconSetsDao::del(SqliteConnection& c, qint64 id) {
  c.run(QStringLiteral("DELETE FROM \"icon_sets\" WHERE \"id\" = ?"), {sqlValue(id)});
}

void IconSetsDao::putAll(SqliteConnection& c, const QList<IconSet>& sets) {
  c.transaction([&] {
    for (const IconSet& s : sets) put(c, s);
  });
}

}  // namespace ov
