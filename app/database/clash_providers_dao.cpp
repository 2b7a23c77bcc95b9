/*
 * Moves rule providers between ClashProvider values and table rows, over a connection the caller
 * passes in. Writes bind values in the column order given to upsert(), and reads pick columns by
 * their position in the SELECT, so a new column has to go into both lists and the row mapper
 * together. Bulk writes come down to one upsert per provider, and the batch forms open no
 * transaction themselves.
 */
#include "app/database/clash_providers_dao.h"

#include "app/database/table_ops.h"

namespace ov {

namespace {

const QString kTable = QStringLiteral("clash_providers");

const QString& upsert() {
  static const QString sql = upsertSql(kTable,
                                       {QStringLiteral("id"), QStringLiteral("kind"), QStringLiteral("label"),
                                        QStringLiteral("url"), QStringLiteral("behavior"), QStringLiteral("format"),
                                        QStringLiteral("order")},
                                       {QStringLiteral("id")});
  return sql;
}

// Keeps NULL apart from a bad value: NULL gives an empty result the caller can default, while any
// other content goes to enumColumn.
template <typename E>
std::optional<E> optionalEnumColumn(const SqlRow& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return enumColumn<E>(row, column);
}

ClashProvider providerOfRow(const SqlRow& row) {
  enumColumn<ProviderKind>(row, 1);  // an unknown kind makes the row unreadable
  ClashProvider p;
  p.id = row.integer(0);
  p.label = row.text(2);
  p.url = row.text(3);
  p.behavior = optionalEnumColumn<RuleProviderBehavior>(row, 4).value_or(RuleProviderBehavior::classical);
  p.format = optionalEnumColumn<RuleProviderFormat>(row, 5).value_or(RuleProviderFormat::yaml);
  p.order = row.optionalInteger(6);
  return p;
}

}  // namespace

QList<ClashProvider> ClashProvidersDao::query(SqliteConnection& c) {
  // The IS NULL term is 0 for a row with an order and 1 for one without, so orders 2, NULL, 1 come
  // out as 1, 2, NULL.
  return readableRows<ClashProvider>(
      c, kTable,
      QStringLiteral("SELECT \"id\", \"kind\", \"label\", \"url\", \"behavior\", \"format\", \"order\" FROM "
                     "\"clash_providers\" WHERE \"kind\" = 'rule' ORDER BY \"order\" IS NULL, \"order\", \"id\""),
      {}, providerOfRow);
}

QList<QString> ClashProvidersDao::fileNames(SqliteConnection& c) {
  QList<QString> out;
  c.select(QStringLiteral("SELECT \"id\", \"url\" FROM \"clash_providers\" WHERE \"kind\" = 'rule'"), {},
           [&](const SqlRow& row) {
             // Only id and url are filled in, so fileName() must not come to depend on another
             // field.
             ClashProvider p;
             p.id = row.integer(0);
             p.url = row.text(1);
             out.append(p.fileName());
           });
  return out;
}

void ClashProvidersDao::put(SqliteConnection& c, const ClashProvider& p, std::optional<qint64> order) {
  // The choice of order tests presence, not value: an argument of 0 stores 0 even when the
  // provider's own order is 7.
  c.run(upsert(), {sqlValue(p.id), sqlValue(enumName(ProviderKind::rule)), sqlValue(p.label), sqlValue(p.url),
                   sqlValue(enumName(p.behavior)), sqlValue(enumName(p.format)), sqlValue(order ? order : p.order)});
}

void ClashProvidersDao::putAll(SqliteConnection& c, const QList<ClashProvider>& providers) {
  c.transaction([&] { putAllWithBatch(c, providers); });
}

void ClashProvidersDao::putAllWithBatch(SqliteConnection& c, const QList<ClashProvider>& providers) {
  for (const ClashProvider& p : providers) put(c, p);
}

void ClashProvidersDao::setAllWithBatch(SqliteConnection& c, const QList<ClashProvider>& providers) {
  // Run this inside a transaction of the caller's; otherwise a failed upsert leaves the table
  // emptied and only partly refilled.
  c.run(deleteAllSql(kTable));
  putAllWithBatch(c, providers);
}

void ClashProvidersDao::del(SqliteConnection& c, qint64 id) {
  c.run(QStringLiteral("DELETE FROM \"clash_providers\" WHERE \"id\" = ?"), {sqlValue(id)});
}

}  // namespace ov
