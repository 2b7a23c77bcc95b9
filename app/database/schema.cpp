#include "app/database/schema.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/common/file.h"
#include "app/database/sqlite.h"

namespace ov {

const QList<SchemaEntity>& allSchemaEntities() {
  static const QList<SchemaEntity> entities = {
      {QStringLiteral("profiles"),
       QStringLiteral(
           "CREATE TABLE IF NOT EXISTS \"profiles\" ("
           "\"id\" INTEGER NOT NULL PRIMARY KEY, \"type\" TEXT NOT NULL, \"label\" TEXT NOT NULL, "
           "\"current_group_name\" TEXT NULL, \"url\" TEXT NOT NULL, \"age_secret_key\" TEXT NULL, "
           "\"last_update_date\" INTEGER NULL, \"extend_type\" TEXT NOT NULL, \"script_id\" INTEGER NULL, "
           "\"match_target\" TEXT NULL, \"exit_targets\" TEXT NULL, \"auto_update_duration_millis\" INTEGER NOT NULL, "
           "\"subscription_info\" TEXT NULL, "
           "\"auto_update\" INTEGER NOT NULL CHECK (\"auto_update\" IN (0, 1)), \"selected_map\" TEXT NOT NULL, "
           "\"unfold_set\" TEXT NOT NULL, \"order\" INTEGER NULL, \"overrides\" TEXT NULL)")},
      {QStringLiteral("scripts"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"scripts\" ("
                      "\"id\" INTEGER NOT NULL PRIMARY KEY, \"label\" TEXT NOT NULL, "
                      "\"last_update_time\" INTEGER NOT NULL, \"url\" TEXT NULL, \"order\" INTEGER NULL)")},
      {QStringLiteral("rules"),
       QStringLiteral(
           "CREATE TABLE IF NOT EXISTS \"rules\" ("
           "\"id\" INTEGER NOT NULL PRIMARY KEY, "
           "\"profile_id\" INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE, "
           "\"rule_action\" TEXT NOT NULL, \"content\" TEXT NULL, \"rule_target\" TEXT NULL, "
           "\"rule_provider\" TEXT NULL, \"sub_rule\" TEXT NULL, "
           "\"no_resolve\" INTEGER NOT NULL DEFAULT 0 CHECK (\"no_resolve\" IN (0, 1)), "
           "\"src\" INTEGER NOT NULL DEFAULT 0 CHECK (\"src\" IN (0, 1)), \"order\" TEXT NULL, "
           "\"custom_exit\" INTEGER NOT NULL DEFAULT 0 CHECK (\"custom_exit\" IN (0, 1)))")},
      {QStringLiteral("disabled_rules"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"disabled_rules\" ("
                      "\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "
                      "\"rule_id\" INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE, "
                      "PRIMARY KEY (\"profile_id\", \"rule_id\"))")},
      {QStringLiteral("proxy_groups"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"proxy_groups\" ("
                      "\"id\" INTEGER NOT NULL PRIMARY KEY, "
                      "\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "
                      "\"name\" TEXT NOT NULL, \"type\" TEXT NOT NULL, \"proxies\" TEXT NULL, \"use\" TEXT NULL, "
                      "\"definition\" TEXT NOT NULL DEFAULT '{}', \"order\" TEXT NULL)")},
      {QStringLiteral("icon_records"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"icon_records\" ("
                      "\"url\" TEXT NOT NULL, \"last_accessed\" INTEGER NOT NULL, PRIMARY KEY (\"url\"))")},
      {QStringLiteral("icon_sets"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"icon_sets\" ("
                      "\"id\" INTEGER NOT NULL PRIMARY KEY, \"name\" TEXT NOT NULL, \"url\" TEXT NOT NULL, "
                      "\"icons\" TEXT NOT NULL, \"last_update_time\" INTEGER NULL, \"order\" INTEGER NULL)")},
      {QStringLiteral("clash_providers"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"clash_providers\" ("
                      "\"id\" INTEGER NOT NULL PRIMARY KEY, \"kind\" TEXT NOT NULL, \"label\" TEXT NOT NULL, "
                      "\"url\" TEXT NOT NULL, \"behavior\" TEXT NULL, \"format\" TEXT NULL, \"order\" INTEGER NULL)")},
      {QStringLiteral("custom_proxies"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"custom_proxies\" ("
                      "\"id\" INTEGER NOT NULL PRIMARY KEY, \"definition\" TEXT NOT NULL, \"order\" TEXT NULL, "
                      "\"empty_options\" TEXT NULL)")},
      {QStringLiteral("proxy_dialers"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"proxy_dialers\" ("
                      "\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "
                      "\"proxy_id\" INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE, "
                      "\"target\" TEXT NOT NULL, PRIMARY KEY (\"profile_id\", \"proxy_id\"))")},
      {QStringLiteral("ip_qualities"),
       QStringLiteral("CREATE TABLE IF NOT EXISTS \"ip_qualities\" ("
                      "\"ip\" TEXT NOT NULL, \"quality\" TEXT NOT NULL, \"checked_at\" INTEGER NOT NULL, "
                      "PRIMARY KEY (\"ip\"))")},
      {QStringLiteral("mitm_modules"),
       QStringLiteral(
           "CREATE TABLE IF NOT EXISTS \"mitm_modules\" ("
           "\"id\" INTEGER NOT NULL PRIMARY KEY, \"name\" TEXT NOT NULL, \"description\" TEXT NOT NULL DEFAULT '', "
           "\"url\" TEXT NULL, \"enabled\" INTEGER NOT NULL DEFAULT 1 CHECK (\"enabled\" IN (0, 1)), "
           "\"order\" INTEGER NULL, \"arguments\" TEXT NOT NULL DEFAULT '{}', \"resources\" TEXT NOT NULL DEFAULT '{}', "
           "\"system\" TEXT NULL, \"scripts\" INTEGER NOT NULL DEFAULT 0, "
           "\"asks_consent\" INTEGER NOT NULL DEFAULT 0 CHECK (\"asks_consent\" IN (0, 1)), "
           "\"accepted\" INTEGER NULL CHECK (\"accepted\" IN (0, 1)), \"last_update_time\" INTEGER NOT NULL)")},
      {QStringLiteral("idx_rule_target"), QStringLiteral("CREATE INDEX idx_rule_target ON rules (rule_target)")},
      {QStringLiteral("idx_rules_profile_order"),
       QStringLiteral("CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")")},
      {QStringLiteral("idx_proxy_groups_profile_order"),
       QStringLiteral("CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")")},
      {QStringLiteral("last_accessed_url"),
       QStringLiteral("CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)")},
  };
  return entities;
}

SchemaUpgradeError::SchemaUpgradeError(int version)
    : std::runtime_error(QStringLiteral("The database file is at schema version %1; upgrading it to %2 is not "
                                        "supported by this build")
                             .arg(version)
                             .arg(kSchemaVersion)
                             .toStdString()),
      _version(version) {}

namespace {

void createSchema(SqliteConnection& connection) {
  connection.transaction([&] {
    for (const auto& entity : allSchemaEntities()) connection.exec(entity.sql);
    // Stamped inside the same transaction: a crash leaves either nothing or version 26.
    connection.setUserVersion(kSchemaVersion);
  });
}

void syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0) throw FileSystemException(QStringLiteral("Cannot open file"), path, errno);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) throw FileSystemException(QStringLiteral("Flush failed"), path, error);
}

}  // namespace

void createDatabaseFile(const QString& path) {
  const QString temp = path + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".tmp");
  removeStaleTemporaries(path);
  const auto removeTemp = [&] {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(temp + QLatin1String(suffix));
  };
  removeTemp();
  try {
    {
      SqliteConnection connection(temp);
      // Nothing of it is visible before the rename, so its steps need no journal on disk and no
      // flush of their own: one flush of the finished file below stands for them all.
      connection.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
      connection.exec(QStringLiteral("PRAGMA synchronous = OFF"));
      createSchema(connection);
      // Stamped in the file's header, so the writer opening it finds its log mode set.
      connection.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    syncPath(temp, O_RDONLY);
    renameReplacing(temp, path);
  } catch (...) {
    removeTemp();
    throw;
  }
  // The rename itself survives a power loss only once the folder is flushed.
  syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void prepareWriter(SqliteConnection& connection) {
  connection.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
  // In WAL mode a commit has been written to the log file when it returns, so it survives the
  // program being killed at any point; only a power loss may drop the last commits, never
  // corrupting the file. FULL would wait for the disk on every commit (about 4 ms against 30 µs).
  connection.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
  connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  // Statement journals in memory: a multi-row insert journals each page it changes (to undo just
  // that statement), and past 64 KiB SQLite would move that journal to a temporary file, one
  // system call per page.
  connection.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
  // Room for a large list's pages (a profile's 50,000 rules take about 6 MiB in the table and its
  // two indexes): with SQLite's 2 MiB a big transaction spills changed pages into the log before
  // its commit and writes them again when they change once more. The cache fills only as pages
  // are used.
  connection.exec(QStringLiteral("PRAGMA cache_size = -32768"));
  const int version = connection.userVersion();
  if (version == 0) {
    createSchema(connection);
  } else if (version < kSchemaVersion) {
    throw SchemaUpgradeError(version);
  }
  connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  if (version > kSchemaVersion) connection.setUserVersion(kSchemaVersion);
}

void prepareReader(SqliteConnection& connection) {
  connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  connection.exec(QStringLiteral("PRAGMA query_only = ON"));
  connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

}  // namespace ov
