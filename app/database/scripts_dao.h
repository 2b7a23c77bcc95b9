#pragma once

// The scripts table: a script's id, name, download address, last update (whole seconds) and
// place in the list. Its text lives in its own file, not here.

#include "app/database/sqlite.h"
#include "app/models/script.h"

#include <QList>

namespace ov {

struct ScriptsDao {
  // The script with the id; none when absent or unreadable.
  static std::optional<Script> get(SqliteConnection& c, qint64 id);
  // Every readable script, by `order` (NULL last), then id.
  static QList<Script> query(SqliteConnection& c);
  static QList<qint64> ids(SqliteConnection& c);
  // Upserts one script; `order` overrides the script's own when given.
  static void put(SqliteConnection& c, const Script& script, std::optional<qint64> order = std::nullopt);
  // Upserts each script as it is, in one transaction of its own (a savepoint inside another).
  static void putAll(SqliteConnection& c, const QList<Script>& scripts);
  static void putAllWithBatch(SqliteConnection& c, const QList<Script>& scripts);
  static void del(SqliteConnection& c, qint64 id);
  // Upserts each script, then deletes every row whose id is not among them.
  static void setAllWithBatch(SqliteConnection& c, const QList<Script>& scripts);
};

}  // namespace ov
