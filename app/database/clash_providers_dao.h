#pragma once

// The clash_providers table: the rule providers (rule sets) kept in the app. Its `kind` column
// could hold proxy providers too; this program writes only "rule" and reads only those rows.

#include "app/database/sqlite.h"
#include "app/models/clash_provider.h"

#include <QList>

namespace ov {

struct ClashProvidersDao {
  // Every readable rule provider, by `order` (NULL last), then id. NULL behaviour and format
  // read as classical and yaml.
  static QList<ClashProvider> query(SqliteConnection& c);
  // The cache file name of every rule provider, from its id and url alone (so a row that
  // `query` skips for a bad behaviour or format is still listed).
  static QList<QString> fileNames(SqliteConnection& c);
  // Upserts one provider as a rule provider; `order` overrides its own when given.
  static void put(SqliteConnection& c, const ClashProvider& provider, std::optional<qint64> order = std::nullopt);
  // Upserts each provider as it is, in one transaction of its own (a savepoint inside another).
  static void putAll(SqliteConnection& c, const QList<ClashProvider>& providers);
  static void putAllWithBatch(SqliteConnection& c, const QList<ClashProvider>& providers);
  static void del(SqliteConnection& c, qint64 id);
  // Deletes every row, whatever its kind, then upserts each provider.
  static void setAllWithBatch(SqliteConnection& c, const QList<ClashProvider>& providers);
};

}  // namespace ov
