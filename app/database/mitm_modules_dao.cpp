/*
 * Stores modules as rows, with the argument and resource maps as JSON text and the update time in
 * whole seconds. Single and bulk writes all end in `put`, which holds the one check on the data.
 * The methods named `WithBatch` open no transaction of their own, so a caller that needs all or
 * nothing must wrap them in one.
 */
#include "app/database/mitm_modules_dao.h"

#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

namespace {

const QString& upsert() {
  // The column order here is the order in which `put` lists its values; a new column has to be
  // added at the same position in both, and in the SELECT and `moduleOfRow`.
  static const QString sql = upsertSql(
      QStringLiteral("mitm_modules"),
      {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("url"),
       QStringLiteral("enabled"), QStringLiteral("order"), QStringLiteral("arguments"), QStringLiteral("resources"),
       QStringLiteral("system"), QStringLiteral("scripts"), QStringLiteral("asks_consent"), QStringLiteral("accepted"),
       QStringLiteral("last_update_time")},
      {QStringLiteral("id")});
  return sql;
}

MitmModule moduleOfRow(const SqlRow& row) {
  MitmModule m;
  m.id = row.integer(0);
  m.name = row.text(1);
  m.description = row.text(2);
  m.url = row.optionalText(3);
  m.enabled = row.boolean(4);
  m.order = row.optionalInteger(5);
  m.arguments = StringMapConverter::fromSql(row.text(6));
  m.resources = StringMapConverter::fromSql(row.text(7));
  m.system = row.optionalText(8);
  m.scripts = row.integer(9);
  m.asksConsent = row.boolean(10);
  m.accepted = row.optionalBoolean(11);
  // Read as a required value, unlike `order` or `accepted`, which may be NULL.
  m.lastUpdateTime = dateTimeOfSeconds(row.integer(12));
  return m;
}

}  // namespace

QList<MitmModule> MitmModulesDao::query(SqliteConnection& c) {
  return readableRows<MitmModule>(
      c, QStringLiteral("mitm_modules"),
      QStringLiteral("SELECT \"id\", \"name\", \"description\", \"url\", \"enabled\", \"order\", \"arguments\", "
                     "\"resources\", \"system\", \"scripts\", \"asks_consent\", \"accepted\", \"last_update_time\" "
                     "FROM \"mitm_modules\" ORDER BY \"order\" IS NULL, \"order\", \"id\""),
      {}, moduleOfRow);
}

void MitmModulesDao::put(SqliteConnection& c, const MitmModule& m, std::optional<qint64> order) {
  // Checked first because the time is dereferenced below, and dereferencing an empty optional is
  // undefined.
  if (!m.lastUpdateTime)
    throw std::invalid_argument("The MITM module " + m.name.toStdString() + " has no update time");
  c.run(upsert(), {sqlValue(m.id), sqlValue(m.name), sqlValue(m.description), sqlValue(m.url), sqlValue(m.enabled),
                   sqlValue(order ? order : m.order), sqlValue(StringMapConverter::toSql(m.arguments)),
                   sqlValue(StringMapConverter::toSql(m.resources)), sqlValue(m.system), sqlValue(m.scripts),
                   sqlValue(m.asksConsent), sqlValue(m.accepted), sqlValue(epochSeconds(*m.lastUpdateTime))});
}

void MitmModulesDao::putAll(SqliteConnection& c, const QList<MitmModule>& modules) {
  c.transaction([&] { putAllWithBatch(c, modules); });
}

void MitmModulesDao::putAllWithBatch(SqliteConnection& c, const QList<MitmModule>& modules) {
  for (const MitmModule& m : modules) put(c, m);
}

void MitmModulesDao::setAllWithBatch(SqliteConnection& c, const QList<MitmModule>& modules) {
  putAllWithBatch(c, modules);
  QList<qint64> kept;
  for (const MitmModule& m : modules) kept.append(m.id);
  // The ids travel as one JSON array, so their number is not bound by SQLite's limit on
  // parameters. With rows 1, 2, 3 and modules 2 and 4, rows 1 and 3 go. An empty list matches
  // nothing in NOT IN, so the table is emptied.
  c.run(QStringLiteral("DELETE FROM \"mitm_modules\" WHERE \"id\" NOT IN (SELECT value FROM json_each(?))"),
        {jsonArrayValue(kept)});
}

}  // namespace ov
