#pragma once

// The database's schema at its current version: the CREATE statements of the twelve tables and
// four indexes in creation order, and the open-time set-up of a connection.

#include <QList>
#include <QString>

#include <stdexcept>

namespace ov {

class SqliteConnection;

inline constexpr int kSchemaVersion = 26;

struct SchemaEntity {
  QString name;  // the SQL name
  QString sql;   // its CREATE statement
};

// Tables first (profiles, scripts, rules, disabled_rules, proxy_groups, icon_records, icon_sets,
// clash_providers, custom_proxies, proxy_dialers, ip_qualities, mitm_modules), then the indexes.
const QList<SchemaEntity>& allSchemaEntities();

// Thrown when a file holds an older schema: its upgrade steps are not part of this build, so
// the file is left exactly as it is.
class SchemaUpgradeError : public std::runtime_error {
 public:
  explicit SchemaUpgradeError(int version);
  int version() const { return _version; }

 private:
  int _version;
};

// Makes a new database file at `path` (which must not exist) holding the current schema in WAL
// mode. It is built whole beside the target ("<path>.<pid>.tmp", removed by a later start when a
// crash leaves it) and renamed into place after one flush, so `path` holds either nothing or the
// whole schema; a first start pays two flushes instead of one per journal step. Throws
// SqliteError or FileSystemException, leaving no file behind.
void createDatabaseFile(const QString& path);

// The writer connection's set-up right after it opens: WAL journal, 5000 ms busy time-out, the
// schema created on a new file (version 0) inside one transaction, foreign keys on, user
// version 26. A file above 26 is only stamped 26; a file of an older version fails with
// SchemaUpgradeError and is not touched.
void prepareWriter(SqliteConnection& connection);

// A reader's set-up: busy time-out, query only, foreign keys on.
void prepareReader(SqliteConnection& connection);

}  // namespace ov
