#pragma once

// The profiles table: one row per Profile. The age secret key column holds only the sealed
// form the profile record writes (data protection), never the plain key.

#include "app/database/sqlite.h"
#include "app/models/profile.h"

#include <QList>
#include <QSet>

namespace ov {

struct ProfilesDao {
  // Every decodable profile, by `order` (NULL last), then id; unreadable rows skipped.
  static QList<Profile> query(SqliteConnection& c);
  // The profile with the id; none when absent or unreadable.
  static std::optional<Profile> get(SqliteConnection& c, qint64 id);
  static QList<qint64> ids(SqliteConnection& c);
  static QList<qint64> customIds(SqliteConnection& c);
  // The order of `query`, for placing a profile in a list kept in memory.
  static int compare(const Profile& a, const Profile& b);
  // Upserts each profile with its own order. Run inside the caller's transaction.
  static void putAllWithBatch(SqliteConnection& c, const QList<Profile>& profiles);
  // Makes the table hold exactly `profiles`, each with its list position as its order.
  static void setAllWithBatch(SqliteConnection& c, const QList<Profile>& profiles);
  // Upserts one profile; `order` overrides the profile's own when given.
  static void put(SqliteConnection& c, const Profile& profile, std::optional<qint64> order = std::nullopt);
};

}  // namespace ov
