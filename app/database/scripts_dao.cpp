/*
 * Maps scripts between table rows and Script values, on whatever connection the caller passes in.
 * Reads share one column list and one row converter, and inserts and updates go through put. The
 * batch functions open no transaction themselves, so a caller that needs all-or-nothing must hold
 * one.
 */
#include "app/database/scripts_dao.h"

#include "app/database/table_ops.h"

namespace ov {

namespace {

const QString kTable = QStringLiteral("scripts");
// scriptOfRow reads these columns by position, 0 to 4, so the two must change together.
const QString kSelect =
    QStringLiteral("SELECT \"id\", \"label\", \"last_update_time\", \"url\", \"order\" FROM \"scripts\"");

// The column order must match the values put binds; the text is built once, on first use.
const QString& upsert() {
  static const QString sql = upsertSql(kTable,
                                       {QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("last_update_time"),
                                        QStringLiteral("url"), QStringLiteral("order")},
                                       {QStringLiteral("id")});
  return sql;
}

Script scriptOfRow(const SqlRow& row) {
  Script s;
  s.id = row.integer(0);
  s.label = row.text(1);
  s.lastUpdateTime = dateTimeOfSeconds(row.integer(2));
  s.url = row.optionalText(3);
  s.order = row.optionalInteger(4);
  return s;
}

}  // namespace

std::optional<Script> ScriptsDao::get(SqliteConnection& c, qint64 id) {
  const auto rows = readableRows<Script>(c, kTable, kSelect + QStringLiteral(" WHERE \"id\" = ?"), {sqlValue(id)},
                                         scriptOfRow);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

QList<Script> ScriptsDao::query(SqliteConnection& c) {
  // SQLite sorts NULL first by default; the leading IS NULL test yields 0 or 1 and so moves
  // unplaced scripts to the end.
  return readableRows<Script>(c, kTable, kSelect + QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\", \"id\""), {},
                              scriptOfRow);
}

QList<qint64> ScriptsDao::ids(SqliteConnection& c) {
  QList<qint64> out;
  c.select(QStringLiteral("SELECT \"id\" FROM \"scripts\""), {}, [&](const SqlRow& row) { out.append(row.integer(0)); });
  return out;
}

void ScriptsDao::put(SqliteConnection& c, const Script& s, std::optional<qint64> order) {
  c.run(upsert(), {sqlValue(s.id), sqlValue(s.label), sqlValue(epochSeconds(s.lastUpdateTime)), sqlValue(s.url),
                   sqlValue(order ? order : s.order)});
}

void ScriptsDao::del(SqliteConnection& c, qint64 id) {
  c.run(QStringLiteral("DELETE FROM \"scripts\" WHERE \"id\" = ?"), {sqlValue(id)});
}

void ScriptsDao::putAll(SqliteConnection& c, const QList<Script>& scripts) {
  c.transaction([&] { putAllWithBatch(c, scripts); });
}

void ScriptsDao::putAllWithBatch(SqliteConnection& c, const QList<Script>& scripts) {
  for (const Script& s : scripts) put(c, s);
}

void ScriptsDao::setAllWithBatch(SqliteConnection& c, const QList<Script>& scripts) {
  putAllWithBatch(c, scripts);
  QList<qint64> kept;
  for (const Script& s : scripts) kept.append(s.id);
  // The ids travel as one JSON array in a single bound value, so the statement is the same for any
  // list length. An empty list empties the table.
  c.run(QStringLiteral("DELETE FROM \"scripts\" WHERE \"id\" NOT IN (SELECT value FROM json_each(?))"),
        {jsonArrayValue(kept)});
}

}  // namespace ov
