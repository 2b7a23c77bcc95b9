#pragma once

// Statements that every table's data access shares: the upsert text, chunked deletes by key,
// and the select that skips rows it cannot decode.

#include "app/common/datetime.h"
#include "app/common/print.h"
#include "app/database/database.h"
#include "app/database/sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ov {

// Whole seconds since the Unix epoch, toward the past: how every date-time column stores it.
qint64 epochSeconds(const DateTime& time);
// A date-time column's value read back, in local time.
DateTime dateTimeOfSeconds(qint64 seconds);

// A list of values bound as one JSON array, for "IN (SELECT value FROM json_each(?))": the
// statement text stays the same whatever the list's length.
SqlValue jsonArrayValue(const QList<qint64>& values);

// "DELETE FROM <table> WHERE true": a delete of every row that, unlike one without a WHERE,
// reports each row to the change hook (SQLite's truncate path reports none).
QString deleteAllSql(const QString& table);

// Keys per chunked delete: below SQLite's default limit of bound values.
inline constexpr int kDeleteChunk = 900;

// "INSERT INTO t (c...) VALUES (?...) ON CONFLICT (k...) DO UPDATE SET c = excluded.c": the
// existing row is updated in place, so rows referring to it by a cascading key survive.
QString upsertSql(const QString& table, const QStringList& columns, const QStringList& keyColumns);

// One DELETE per chunk of at most 900 keys, in the keys' order: "DELETE FROM <table> WHERE
// <column> IN (?, ...)". Returns the rows deleted.
qint64 deleteInChunks(SqliteConnection& connection, const QString& table, const QString& column,
                      const QList<SqlValue>& keys);

// Runs a select and maps each row; a row whose mapping throws is dropped with the warning
// "Skipped unreadable <table> row: <short error>".
template <typename R, typename Map>
QList<R> readableRows(SqliteConnection& connection, const QString& table, const QString& sql,
                      const QList<SqlValue>& values, Map&& map) {
  QList<R> out;
  connection.select(sql, values, [&](const SqlRow& row) {
    try {
      out.append(map(row));
    } catch (const SqliteError&) {
      throw;  // the statement itself failed: not a damaged row
    } catch (const std::exception& error) {
      detail::databaseWarning(QStringLiteral("Skipped unreadable ") + table + QStringLiteral(" row: ") +
                              compactError(error));
    }
  });
  return out;
}

// The value of a TEXT column that stores an enumeration by its value name.
template <typename E>
E enumColumn(const SqlRow& row, int column) {
  const std::string_view name = row.utf8(column);
  const auto value = enumFromName<E>(name);
  if (!value) throw std::runtime_error("Unknown value " + std::string(name) + " in column " + row.name(column).toStdString());
  return *value;
}

}  // namespace ov
