#pragma once

// The icon tables: icon_records, the icons recently given to groups by URL with the time each
// was last used (milliseconds), kept to the newest 1000; icon_sets, the imported icon sets.

#include "app/common/record.h"
#include "app/database/sqlite.h"
#include "app/models/common/icon_set.h"

#include <QList>

namespace ov {

struct IconRecord {
  QString url;
  qint64 lastAccessed = 0;  // milliseconds since the Unix epoch
  OV_RECORD(IconRecord, field("url", &IconRecord::url), field("lastAccessed", &IconRecord::lastAccessed))
};

struct IconRecordsDao {
  static constexpr qint64 kCapacity = 1000;
  // Every record, most recently used first.
  static QList<IconRecord> query(SqliteConnection& c);
  // In one transaction: records the URL as used now (app clock), then forgets the least
  // recently used records beyond `capacity`.
  static void put(SqliteConnection& c, const QString& url, qint64 capacity = kCapacity);
  // Returns the number of records deleted.
  static qint64 del(SqliteConnection& c, const QString& url);
};

struct IconSetsDao {
  // Every readable set, by `order` (NULL last), then id; a set whose icons cannot be decoded
  // is skipped.
  static QList<IconSet> query(SqliteConnection& c);
  // Upserts one set; `order` overrides the set's own when given.
  static void put(SqliteConnection& c, const IconSet& set, std::optional<qint64> order = std::nullopt);
  // Upserts each set as it is, in one transaction of its own (a savepoint inside another).
  static void putAll(SqliteConnection& c, const QList<IconSet>& sets);
  static void del(SqliteConnection& c, qint64 id);
};

}  // namespace ov
