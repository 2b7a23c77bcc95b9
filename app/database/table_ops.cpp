/*
 * Builds the SQL text and converts the values that table access shares; table and column names are
 * written into the text in double quotes, while values stay bound parameters.
 */
#include "app/database/table_ops.h"

namespace ov {

qint64 epochSeconds(const DateTime& time) {
  const qint64 ms = time.millisecondsSinceEpoch();
  // Integer division truncates toward zero, so a negative time is negated and rounded up first: -1
  // ms gives -(1000 / 1000) = -1, and -1000 ms gives -(1999 / 1000) = -1.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

DateTime dateTimeOfSeconds(qint64 seconds) { return DateTime::fromMillisecondsSinceEpoch(seconds * 1000, false); }

SqlValue jsonArrayValue(const QList<qint64>& values) {
  QString text = QStringLiteral("[");
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i) text += u',';
    text += QString::number(values[i]);
  }
  return text + u']';
}

QString deleteAllSql(const QString& table) { return QStringLiteral("DELETE FROM \"") + table + QStringLiteral("\" WHERE true"); }

QString upsertSql(const QString& table, const QStringList& columns, const QStringList& keyColumns) {
  QStringList quoted, marks, updates, keys;
  for (const QString& c : columns) {
    quoted << u'"' + c + u'"';
    marks << QStringLiteral("?");
    if (!keyColumns.contains(c)) updates << u'"' + c + QStringLiteral("\" = excluded.\"") + c + u'"';
  }
  for (const QString& k : keyColumns) keys << u'"' + k + u'"';
  QString sql = QStringLiteral("INSERT INTO \"") + table + QStringLiteral("\" (") + quoted.join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") +
                keys.join(QStringLiteral(", ")) + u')';
  // When every column is a key there is nothing to set, and an empty SET list would not parse, so
  // the existing row is left as it is.
  sql += updates.isEmpty() ? QStringLiteral(" DO NOTHING") : QStringLiteral(" DO UPDATE SET ") + updates.join(QStringLiteral(", "));
  return sql;
}

qint64 deleteInChunks(SqliteConnection& connection, const QString& table, const QString& column,
                      const QList<SqlValue>& keys) {
  qint64 deleted = 0;
  // No keys means no statement; 2000 keys run as 900, 900 and 200. Each chunk is its own
  // statement, so unless the caller holds a transaction, a throw leaves earlier chunks deleted.
  for (qsizetype start = 0; start < keys.size(); start += kDeleteChunk) {
    const QList<SqlValue> chunk = keys.mid(start, kDeleteChunk);
    QStringList marks;
    for (qsizetype i = 0; i < chunk.size(); ++i) marks << QStringLiteral("?");
    deleted += connection.run(QStringLiteral("DELETE FROM \"") + table + QStringLiteral("\" WHERE \"") + column +
                                  QStringLiteral("\" IN (") + marks.join(QStringLiteral(", ")) + u')',
                              chunk);
  }
  return deleted;
}

}  // namespace ov
