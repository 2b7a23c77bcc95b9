#pragma once

// The mitm_modules table: one row per installed MITM module (its text lives in a file). The
// argument and resource maps are JSON objects; a damaged one reads as an empty map.

#include "app/database/sqlite.h"
#include "app/models/mitm_module.h"

#include <QList>

namespace ov {

struct MitmModulesDao {
  // Every readable module, by `order` (NULL last), then id.
  static QList<MitmModule> query(SqliteConnection& c);
  // Upserts one module; `order` overrides its own when given. A module without an update time
  // is refused before anything is written (the column is required).
  static void put(SqliteConnection& c, const MitmModule& module, std::optional<qint64> order = std::nullopt);
  // Upserts each module as it is, in one transaction of its own (a savepoint inside another).
  static void putAll(SqliteConnection& c, const QList<MitmModule>& modules);
  static void putAllWithBatch(SqliteConnection& c, const QList<MitmModule>& modules);
  // Upserts each module, then deletes every row whose id is not among them.
  static void setAllWithBatch(SqliteConnection& c, const QList<MitmModule>& modules);
};

}  // namespace ov
