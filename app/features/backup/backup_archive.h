#pragma once

// The backup archive: one ZIP file with the settings document ("config.json"), a copy of the
// database ("database.sqlite") and the data files the database rows name (profile texts,
// scripts, local rule-provider files, local MITM modules and their attachments), each under a
// relative "/"-separated entry name that is also its path inside the data folder.
//
// The reader never touches the live data: it unpacks into a staging folder, skipping entries
// whose names would leave it, and reads the staged database copy on a connection of its own.
// An archive is outside input: entry names are confined to the staging folder, links are never
// unpacked, and the unpacked size is bounded.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/common/json.h"
#include "app/database/restore.h"
#include "app/models/clash_provider.h"
#include "app/models/mitm_module.h"
#include "app/models/state_inputs.h"

namespace ov {

// Names of the archive's data entries; the writer's list and the restore's copy use the same.
struct BackupEntries {
  static QString profile(qint64 id);                   // profiles/<id>.yaml
  static QString script(qint64 id);                    // scripts/<id>.js
  static QString provider(const ClashProvider& p);     // providers/rules/<file name>
  static QString mitmModule(const MitmModule& m);      // mitm/modules/<id>.txt
  static QString mitmResource(const QString& name);    // mitm/resources/<name>
  // False for "", ".", ".." and names holding "/" or "\".
  static bool isResourceName(const QString& name);
  // The platform path of `entry` inside `root`.
  static QString resolve(const QString& root, const QString& entry);
  // Profiles, scripts, providers without a URL, modules without a URL, then each attachment of
  // those modules once, in the order first met.
  static QList<QString> of(const QList<qint64>& profileIds, const QList<qint64>& scriptIds,
                           const QList<ClashProvider>& providers, const QList<MitmModule>& modules);
  static QList<QString> ofData(const MigrationData& data);
};

// The highest "version" of the settings document this build reads; 0 is the legacy format.
inline constexpr int kBackupDataVersion = 1;
// Bounds of what one archive may unpack to; beyond them it is refused as invalid.
struct BackupLimits {
  qint64 maxUnpackedBytes = qint64(2) << 30;  // 2 GiB in all, counted as written
  qint64 maxEntries = 100'000;
  qint64 maxDownloadBytes = qint64(2) << 30;  // 2 GiB: one body fetched from a WebDAV server
};

struct BackupArchiveTask {
  QString archivePath;           // where the ZIP is written
  Json configMap;                // the settings document, with "version"
  QString databaseSnapshotPath;  // the database copy
  QList<QString> entries;        // from BackupEntries::of
  QString homeDirPath;           // the folder the entries are relative to
};

// The archive is put together from two parts, ZIP files of their own beside it, each compressed
// on a worker of its own: the data files, which need not wait for the database copy, and that
// copy. Their entries go into the archive as they were compressed.
struct BackupParts {
  QString database;
  QString files;
  static BackupParts of(const QString& archivePath);
};

struct RestoreArchiveTask {
  QString archivePath;     // the ZIP to read
  QString stagingDirPath;  // an empty folder to unpack into
};

// The archive's writing: each part from its files (every entry whose file exists, in order), then
// the archive from the settings and the parts: "config.json" (compact JSON, mode 0644),
// "database.sqlite", then the entries. On failure the archive is closed (the half-written file and
// its parts are the caller's to remove) and the failure passed on.
void packBackupFiles(const QString& partPath, const QList<QString>& entries, const QString& homeDirPath);
void packBackupDatabase(const QString& partPath, const QString& databaseSnapshotPath);
void assembleBackupArchive(const QString& archivePath, const Json& configMap, const QString& databasePart,
                           const QString& filesPart);

// Unpacks and reads an archive. BackupException(invalid): not a ZIP, damaged directory, too
// large, no "config.json" or one that is not a JSON object, "version" not an integer, a staged
// database shorter than 64 bytes. BackupException(newerVersion): "version" above 1 or a staged
// schema above the app's. Anything else (file system, a damaged entry, the database copy)
// passes unchanged; the staging folder is left for the caller to remove.
MigrationData readBackupArchive(const QString& archivePath, const QString& stagingDirPath, BackupLimits limits = {});

// The two in background workers. The writer packs the files at once and the database once
// `snapshot`, the task making the copy, has completed; its failure passes on after the files part
// has ended. The reader's database warnings reach the caller's log.
QCoro::Task<void> backupTask(BackupArchiveTask task, QCoro::Task<void> snapshot);
// What the restore's reader hands on: the rows read, and the staged database's rules when they
// can be written from the file as they are (then `data.rules` is empty).
struct RestoreRead {
  MigrationData data;
  std::optional<StagedRules> stagedRules;
};
QCoro::Task<RestoreRead> restoreTask(RestoreArchiveTask task);

// The steps of the reader.
// Where entry `name` lands inside `root`: "\" read as "/", "." and ".." folded; none for an
// empty, absolute or escaping name.
std::optional<QString> stagedEntryPath(const QString& root, const QString& name);
// The SQLite header's user version (big-endian at offset 60); invalid below 64 bytes.
int readBackupSchemaVersion(const QString& file);
// The settings document: a JSON object, else invalid.
Json decodeBackupConfig(const QByteArray& text);

}  // namespace ov
