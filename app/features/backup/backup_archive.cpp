/*
 * Writes and reads the backup ZIP. Writing runs in two stages: the data files and the database
 * snapshot are each compressed into a part, then the assembling step copies the compressed entries
 * of both behind the settings document. Reading unpacks into a staging folder, checks the settings
 * and their version, and then either migrates the old format or loads rows from the staged
 * database. The coroutines at the end run these blocking steps through compute(). Database
 * warnings gather in a shared list, so each read clears it first and takes its content afterwards.
 */
#include "app/features/backup/backup_archive.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/json_text.h"
#include "app/common/print.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/legacy_migration.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/schema.h"
#include "app/database/schema_upgrade.h"
#include "app/database/scripts_dao.h"
#include "app/models/mitm_modules/writers.h"

namespace ov {

namespace {

// Both names are used by the writer and the reader; changing one makes existing archives
// unreadable or leaves their database unnoticed.
const QString kConfigEntry = QStringLiteral("config.json");
const QString kDatabaseEntry = QStringLiteral("database.sqlite");
// 1 MiB, the size of the chunks an entry is unpacked in.
constexpr qint64 kWriteBuffer = 1 << 20;

// The reason goes to the log, while the exception carries only the kind of failure. As this never
// returns, callers may use the checked value right after the call.
[[noreturn]] void invalidArchive(const QString& why) {
  commonPrint().log(QStringLiteral("backup archive refused: ") + why, LogLevel::warning);
  throw BackupException(BackupFailure::invalid);
}

// Copies the text at once, so the caller may discard the archive that owns `error` before throwing
// the result.
std::runtime_error zipFailure(const QString& what, zip_error_t* error) {
  return std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(error))).toStdString());
}

// For zip_open failures, where there is no archive to ask for the error. The text belongs to
// `error` and has to be copied before zip_error_fini.
QString zipCodeText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// Discards and does not write: a handle dropped by an exception loses its pending changes. Writing
// an archive takes an explicit closeZip().
struct ZipCloser {
  void operator()(zip_t* archive) const {
    if (archive) zip_discard(archive);
  }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const {
    if (file) zip_fclose(file);
  }
};

// ---- writing

// Deflate levels: the database copy is the largest entry and the one the archive waits for last,
// so it takes zlib's fastest level; every other entry the default.
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr zip_uint32_t kDatabaseDeflateLevel = 1;

// `level` none: the source is an entry compressed already, taken as it is.
void addFile(zip_t* archive, const QString& name, zip_source_t* source, std::optional<zip_uint32_t> level,
             std::optional<qint64> mtimeSecs, std::optional<zip_uint32_t> attributes) {
  // A null source comes straight from the zip_source_* call in the caller's argument, so the
  // archive still holds the reason.
  if (!source) throw zipFailure(QStringLiteral("cannot read ") + name, zip_get_error(archive));
  const QByteArray utf8 = name.toUtf8();
  // On success the archive owns the source. With the overwrite flag, a second entry of the same
  // name replaces the first.
  const zip_int64_t index = zip_file_add(archive, utf8.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // A source that was not taken over still belongs to this function and would leak.
    zip_source_free(source);
    throw zipFailure(QStringLiteral("cannot add ") + name, zip_get_error(archive));
  }
  // Skipped for entries taken over in compressed form, which keep the method they came with.
  if (level) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, *level);
  if (mtimeSecs) zip_file_set_mtime(archive, zip_uint64_t(index), time_t(*mtimeSecs), 0);
  if (attributes) zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, *attributes);
}

// ZIP keeps the Unix mode in the upper 16 bits. 0644 with the regular-file bit is 0100644, or
// 0x81A4, which gives 0x81A40000. isLinkEntry() shifts the same way back.
zip_uint32_t unixAttributes(mode_t mode) { return zip_uint32_t(S_IFREG | mode) << 16; }

// The file's own modification time and permission bits go with it.
void addLocalFile(zip_t* archive, const QString& name, const QString& path, zip_uint32_t level) {
  const QByteArray local = QFile::encodeName(path);
  struct stat info {};
  // Checked here because the source below is read only when the archive closes. A missing file is
  // thus reported with its own path and errno, and the file has to stay in place until closeZip().
  if (::stat(local.constData(), &info) != 0) throw FileSystemException(QStringLiteral("Cannot read file"), path, errno);
  zip_source_t* source = zip_source_file(archive, local.constData(), 0, -1);
  // The mask keeps the nine permission bits and drops setuid, setgid and sticky; unixAttributes()
  // adds the file type again.
  addFile(archive, name, source, level, qint64(info.st_mtime), unixAttributes(mode_t(info.st_mode & 0777)));
}

// ZIP_CREATE only picks the wording of the error here, so flags for a new archive must include it.
ZipHandle openZip(const QString& path, int flags) {
  int code = 0;
  const QByteArray local = QFile::encodeName(path);
  ZipHandle archive(zip_open(local.constData(), flags, &code));
  if (!archive) {
    const QString verb = (flags & ZIP_CREATE) ? QStringLiteral("cannot create ") : QStringLiteral("cannot read ");
    throw std::runtime_error((verb + path + QStringLiteral(": ") + zipCodeText(code)).toStdString());
  }
  return archive;
}

// Writes everything added; the handle is gone either way.
void closeZip(ZipHandle archive, const QString& path) {
  // zip_close frees the archive on success. Ownership is given up first, or the handle's deleter
  // would free it a second time.
  zip_t* open = archive.release();
  if (zip_close(open) != 0) {
    // After a failed close the archive is still allocated. The message is built before the
    // discard, which frees the error it is read from.
    const auto failure = zipFailure(QStringLiteral("cannot write ") + path, zip_get_error(open));
    zip_discard(open);
    throw failure;
  }
}

// Every entry of `part`, in order, with its compressed bytes, time and attributes unchanged.
void addPartEntries(zip_t* archive, zip_t* part) {
  const zip_int64_t count = zip_get_num_entries(part, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = zip_uint64_t(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(part, index, 0, &stat) != 0) throw zipFailure(QStringLiteral("cannot read a part"), zip_get_error(part));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(part, index, 0, &opsys, &attributes);
    std::optional<qint64> mtime;
    // The valid mask tells which fields libzip filled in; an entry without a time is added without
    // one.
    if (stat.valid & ZIP_STAT_MTIME) mtime = qint64(stat.mtime);
    // ZIP_FL_COMPRESSED hands over the raw deflated bytes, and the missing level keeps addFile()
    // from setting a method. Attributes go along only if they are Unix ones, as addFile() marks
    // them as such.
    addFile(archive, QString::fromUtf8(stat.name), zip_source_zip(archive, part, index, ZIP_FL_COMPRESSED, 0, -1),
            std::nullopt, mtime, opsys == ZIP_OPSYS_UNIX ? std::optional(attributes) : std::nullopt);
  }
}

// ---- reading

bool isLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  // The inverse of unixAttributes(): the upper half is the mode, and its type bits tell a symbolic
  // link from a regular file.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// `unpacked` is the running total over all entries, not the size of this one. With a limit of 10
// bytes, two entries of 6 bytes each stop at the second, where the total is 12.
void extractEntry(zip_t* archive, zip_uint64_t index, const QString& name, const QString& target, qint64& unpacked,
                  const BackupLimits& limits) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, index, 0));
  if (!in) throw zipFailure(QStringLiteral("damaged archive entry ") + name, zip_get_error(archive));
  const QString parent = QFileInfo(target).absolutePath();
  // Folder entries are skipped by the caller, so each file makes the folders it needs.
  if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
    throw FileSystemException(QStringLiteral("Cannot create folder"), parent, 0);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), target, 0);
  QByteArray buffer(kWriteBuffer, Qt::Uninitialized);
  for (;;) {
    const zip_int64_t read = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
    // A read error belongs to the open entry, not to the archive, hence the different error
    // getter.
    if (read < 0) throw zipFailure(QStringLiteral("damaged archive entry ") + name, zip_file_get_error(in.get()));
    if (read == 0) break;
    // Counted as written, not as the directory claims: a forged size cannot pass the bound.
    unpacked += read;
    // Tested before the write, so the chunk that crosses the limit never reaches the disk.
    if (unpacked > limits.maxUnpackedBytes)
      invalidArchive(QStringLiteral("it unpacks to more than ") + QString::number(limits.maxUnpackedBytes) +
                     QStringLiteral(" bytes"));
    if (out.write(buffer.constData(), read) != read)
      throw FileSystemException(QStringLiteral("Cannot write file: ") + out.errorString(), target, 0);
  }
}

void extract(const QString& archivePath, const QString& stagingDirPath, const BackupLimits& limits) {
  if (!QDir().mkpath(stagingDirPath)) throw FileSystemException(QStringLiteral("Cannot create folder"), stagingDirPath, 0);
  // Tested before the open, so that a missing file is a file system error and not an invalid
  // archive.
  if (!QFileInfo(archivePath).isFile()) throw FileSystemException(QStringLiteral("No such file"), archivePath, ENOENT);
  int code = 0;
  const QByteArray local = QFile::encodeName(archivePath);
  // ZIP_CHECKCONS adds libzip's consistency checks at open time, so an inconsistent archive is
  // refused before anything is unpacked.
  ZipHandle archive(zip_open(local.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) invalidArchive(QStringLiteral("not a readable ZIP (") + zipCodeText(code) + QStringLiteral(")"));
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) invalidArchive(QStringLiteral("no entry list"));
  // Refused before the first entry is written.
  if (count > limits.maxEntries) invalidArchive(QString::number(count) + QStringLiteral(" entries"));
  qint64 unpacked = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = zip_uint64_t(i);
    // Returned as UTF-8, converted from the encoding libzip guesses where needed. An entry without
    // a readable name is skipped.
    const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    const QString name = QString::fromUtf8(raw);
    if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) continue;  // a folder
    if (name.contains(QChar(0)) || isLinkEntry(archive.get(), index)) continue;
    // An entry that would land outside the staging folder is left out, and the rest is still
    // unpacked.
    const std::optional<QString> target = stagedEntryPath(stagingDirPath, name);
    if (!target) continue;
    extractEntry(archive.get(), index, name, *target, unpacked, limits);
  }
}

// Carries the rows and the warnings out of the worker together, so that the warnings can be logged
// by the awaiting side.
struct StagedRead {
  RestoreRead read;
  QStringList warnings;
};

// `leaveRules`: rules that need no conversion stay in the staged file (RestoreRead::stagedRules).
RestoreRead readStaged(const QString& archivePath, const QString& stagingDirPath, const BackupLimits& limits,
                       bool leaveRules) {
  extract(archivePath, stagingDirPath, limits);
  const QDir staging(stagingDirPath);
  QFile configFile(staging.filePath(kConfigEntry));
  if (!configFile.exists()) invalidArchive(QStringLiteral("no config.json"));
  if (!configFile.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read file: ") + configFile.errorString(), configFile.fileName(), 0);
  const Json config = decodeBackupConfig(configFile.readAll());
  configFile.close();

  int version = 0;
  // A missing or null version counts as 0, the legacy format. A value of another type, such as "1"
  // or 1.5, is refused.
  if (const auto it = config.find("version"); it != config.end() && !it->is_null()) {
    if (!it->is_number_integer()) invalidArchive(QStringLiteral("its version is no integer"));
    // Compared as 64 bits before it is narrowed: a huge version is reported as newer and cannot
    // wrap into a valid int.
    const auto value = it->get<qint64>();
    if (value < 0) invalidArchive(QStringLiteral("its version is negative"));
    if (value > kBackupDataVersion) throw BackupException(BackupFailure::newerVersion);
    version = int(value);
  }
  RestoreRead out;
  if (version == 0) {
    // Both folder arguments are the staging folder, so the migration is pointed at the unpacked
    // files and not at the live data.
    out.data = migrateLegacyConfig(config, stagingDirPath, stagingDirPath).data;
    return out;
  }
  out.data.configMap = config;
  const QString databasePath = staging.filePath(kDatabaseEntry);
  // An archive without a database is accepted: it yields the settings and no rows.
  if (!QFileInfo(databasePath).isFile()) return out;
  // Checked before the file is opened: a newer file is never upgraded or altered.
  if (readBackupSchemaVersion(databasePath) > kSchemaVersion) throw BackupException(BackupFailure::newerVersion);
  {
    SqliteConnection c(databasePath);
    // The upgrade gets the unpacked modules folder, not the one in use.
    const QString modulesDir = BackupEntries::resolve(stagingDirPath, QStringLiteral("mitm/modules"));
    // Must come before the queries, which expect the current schema. It changes the staged copy,
    // not the archive.
    upgradeSchemaIfOlder(c, SchemaUpgradeContext{databasePath, [modulesDir] { return modulesDir; }, {}});
    prepareWriter(c);
    MigrationData& d = out.data;
    if (leaveRules)
      if (std::optional<QList<std::pair<qint64, QByteArray>>> keys = RulesDao::keysIfStoredAsWritten(c);
          keys && !keys->isEmpty())
        out.stagedRules = StagedRules{databasePath, std::move(*keys)};
    // Reached with no staged rules when `leaveRules` is off, when the rules need conversion or
    // when there are none. Otherwise the result names the staged database file, which then has to
    // stay until its rules have been taken over.
    if (!out.stagedRules) d.rules = RulesDao::queryAll(c);
    d.scripts = ScriptsDao::query(c);
    d.profiles = ProfilesDao::query(c);
    d.disabledRules = RulesDao::queryAllDisabled(c);
    d.proxyGroups = ProxyGroupsDao::queryAll(c);
    d.clashProviders = ClashProvidersDao::query(c);
    d.customProxies = CustomProxiesDao::query(c);
    d.proxyDialers = ProxyDialersDao::queryAll(c);
    d.mitmModules = MitmModulesDao::query(c);
  }
  return out;
}

}  // namespace

// ---- entry names

QString BackupEntries::profile(qint64 id) { return QStringLiteral("profiles/") + QString::number(id) + QStringLiteral(".yaml"); }
QString BackupEntries::script(qint64 id) { return QStringLiteral("scripts/") + QString::number(id) + QStringLiteral(".js"); }
QString BackupEntries::provider(const ClashProvider& p) { return QStringLiteral("providers/rules/") + p.fileName(); }
QString BackupEntries::mitmModule(const MitmModule& m) { return QStringLiteral("mitm/modules/") + m.fileName(); }
QString BackupEntries::mitmResource(const QString& name) { return QStringLiteral("mitm/resources/") + name; }

bool BackupEntries::isResourceName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Joins and folds the text only; it does not check that the result stays inside `root`. Names from
// an archive go through stagedEntryPath() for that.
QString BackupEntries::resolve(const QString& root, const QString& entry) {
  return QDir::cleanPath(root + QLatin1Char('/') + entry);
}

// Providers and modules with a URL are left out. Attachments need a second pass, because they
// follow after all the modules; `local` points into `modules`, which must not change meanwhile.
QList<QString> BackupEntries::of(const QList<qint64>& profileIds, const QList<qint64>& scriptIds,
                                 const QList<ClashProvider>& providers, const QList<MitmModule>& modules) {
  QList<QString> out;
  for (qint64 id : profileIds) out.append(profile(id));
  for (qint64 id : scriptIds) out.append(script(id));
  for (const ClashProvider& p : providers)
    if (p.url.isEmpty()) out.append(provider(p));
  QList<const MitmModule*> local;
  for (const MitmModule& m : modules)
    if (!m.url) {
      out.append(mitmModule(m));
      local.append(&m);
    }
  QSet<QString> seen;
  for (const MitmModule* m : local)
    for (const auto& [reference, file] : mitmAttachments(*m)) {
      // Two modules that both attach "a.js" give one entry. A name with a separator is dropped, as
      // it would lead out of the resources folder.
      if (!isResourceName(file) || seen.contains(file)) continue;
      seen.insert(file);
      out.append(mitmResource(file));
    }
  return out;
}

// Derives the list from the rows themselves, so it names the same files as the writer's for the
// same data.
QList<QString> BackupEntries::ofData(const MigrationData& data) {
  QList<qint64> profileIds;
  for (const Profile& p : data.profiles) profileIds.append(p.id);
  QList<qint64> scriptIds;
  for (const Script& s : data.scripts) scriptIds.append(s.id);
  return of(profileIds, scriptIds, data.clashProviders, data.mitmModules);
}

// ---- the steps

std::optional<QString> stagedEntryPath(const QString& root, const QString& name) {
  QString relative = name;
  // Done before the folding, since cleanPath would not see ".." between backslashes on a platform
  // that does not use them as separators.
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  relative = QDir::cleanPath(relative);
  // After folding, any climb that is left stands at the front, so testing the start is enough:
  // "a/../../x" becomes "../x" and is refused, while "a/../x" becomes "x" and stays.
  if (relative.isEmpty() || relative == QStringLiteral(".") || relative.startsWith(QLatin1Char('/')) ||
      relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")))
    return std::nullopt;
  const QString base = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  const QString joined = BackupEntries::resolve(base, relative);
  // The added "/" matters: without it a base of "/tmp/s" would also accept "/tmp/s2/x". For that
  // base, "profiles\7.yaml" gives "/tmp/s/profiles/7.yaml".
  if (!joined.startsWith(base + QLatin1Char('/'))) return std::nullopt;
  return joined;
}

// Reads the bytes directly and opens no database connection, which could already alter the file.
int readBackupSchemaVersion(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read file: ") + in.errorString(), file, 0);
  const QByteArray header = in.read(64);
  if (header.size() < 64) invalidArchive(QStringLiteral("its database is shorter than a header"));
  // The cast to quint8 comes first because char may be signed: 0x80 would otherwise widen to
  // 0xFFFFFF80 and spoil the other bytes. The bytes 00 00 01 02 give 258.
  const auto byte = [&](int i) { return quint32(quint8(header[60 + i])); };
  return int(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

Json decodeBackupConfig(const QByteArray& text) {
  Json document;
  // Parser errors become the one "invalid" failure the callers report. The object check after it
  // lets them look up keys without testing the type again.
  try {
    document = parseJsonText(std::string_view(text.constData(), size_t(text.size())));
  } catch (const std::exception&) {
    invalidArchive(QStringLiteral("config.json is not JSON"));
  }
  if (!document.is_object()) invalidArchive(QStringLiteral("config.json is not an object"));
  return document;
}

void packBackupFiles(const QString& partPath, const QList<QString>& entries, const QString& homeDirPath) {
  ZipHandle part = openZip(partPath, ZIP_CREATE | ZIP_TRUNCATE);
  for (const QString& entry : entries) {
    const QString path = BackupEntries::resolve(homeDirPath, entry);
    // A listed file that does not exist is passed over, so a database row without its file does
    // not stop the backup.
    if (QFileInfo(path).isFile()) addLocalFile(part.get(), entry, path, kDeflateLevel);
  }
  // The files are compressed here, not in the loop, so this call takes most of the time and can
  // fail on reading as well as on writing.
  closeZip(std::move(part), partPath);
}

void packBackupDatabase(const QString& partPath, const QString& databaseSnapshotPath) {
  // Unlike a data file, the snapshot is required, and its absence ends the backup.
  if (!QFileInfo(databaseSnapshotPath).isFile())
    throw FileSystemException(QStringLiteral("No such file"), databaseSnapshotPath, ENOENT);
  ZipHandle part = openZip(partPath, ZIP_CREATE | ZIP_TRUNCATE);
  addLocalFile(part.get(), kDatabaseEntry, databaseSnapshotPath, kDatabaseDeflateLevel);
  closeZip(std::move(part), partPath);
}

void assembleBackupArchive(const QString& archivePath, const Json& configMap, const QString& databasePart,
                           const QString& filesPart) {
  ZipHandle archive = openZip(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
  // libzip reads the sources at close: the config text and the parts must outlive the handle.
  const std::string config = configMap.dump();
  // The final 0 leaves the buffer with `config`; libzip neither copies nor frees it.
  addFile(archive.get(), kConfigEntry, zip_source_buffer(archive.get(), config.data(), config.size(), 0), kDeflateLevel,
          QDateTime::currentSecsSinceEpoch(), unixAttributes(0644));
  const ZipHandle database = openZip(databasePart, ZIP_RDONLY);
  const ZipHandle files = openZip(filesPart, ZIP_RDONLY);
  // The settings are already in, so the database comes second and the data files last.
  addPartEntries(archive.get(), database.get());
  addPartEntries(archive.get(), files.get());
  // Here the parts are actually read and copied, which is why both part handles are still open.
  closeZip(std::move(archive), archivePath);
}

MigrationData readBackupArchive(const QString& archivePath, const QString& stagingDirPath, BackupLimits limits) {
  // A read that threw may have left warnings behind; they must not be counted as this one's.
  detail::databaseWarnings().clear();
  // Rules are loaded as rows here, because the returned data has no place for a reference to the
  // staged file.
  RestoreRead read = readStaged(archivePath, stagingDirPath, limits, false);
  QStringList warnings = std::move(detail::databaseWarnings());
  detail::databaseWarnings().clear();
  detail::flushDatabaseWarnings(std::move(warnings));
  return std::move(read.data);
}

BackupParts BackupParts::of(const QString& archivePath) {
  // The names are built on the full archive path, so both parts lie in its folder and differ
  // between archives.
  return {archivePath + QStringLiteral(".database.part"), archivePath + QStringLiteral(".files.part")};
}

// Both parameters are taken by value: they live in the coroutine's frame and outlast the caller's
// own objects while it is suspended.
QCoro::Task<void> backupTask(BackupArchiveTask task, QCoro::Task<void> snapshot) {
  const BackupParts parts = BackupParts::of(task.archivePath);
  // Named functions and tasks: GCC 12 frees the captures of a lambda built inside an awaited
  // expression while the coroutine still uses them.
  std::function<void()> packFiles = [parts, task] { packBackupFiles(parts.files, task.entries, task.homeDirPath); };
  QCoro::Task<void> packingFiles = compute(std::move(packFiles));
  // The files part is awaited on every path: it writes into the caller's folder.
  std::exception_ptr failure;
  try {
    co_await std::move(snapshot);
    // Created only after the snapshot has completed, since packing opens the file it produces.
    std::function<void()> packDatabase = [parts, task] { packBackupDatabase(parts.database, task.databaseSnapshotPath); };
    QCoro::Task<void> packingDatabase = compute(std::move(packDatabase));
    co_await std::move(packingDatabase);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await std::move(packingFiles);
  } catch (...) {
    // The earlier failure wins; an error in the files part does not hide one from the snapshot or
    // the database part.
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  std::function<void()> assemble = [parts, task] {
    assembleBackupArchive(task.archivePath, task.configMap, parts.database, parts.files);
    // The assembling step has returned, so its handles on the parts are closed and both files can
    // go. If it throws, they stay for the caller.
    QFile::remove(parts.database);
    QFile::remove(parts.files);
  };
  QCoro::Task<void> assembling = compute(std::move(assemble));
  co_await std::move(assembling);
}

QCoro::Task<RestoreRead> restoreTask(RestoreArchiveTask task) {
  // The worker's database warnings come back with the rows and are logged on this loop.
  std::function<StagedRead()> work = [task] {
    detail::databaseWarnings().clear();
    // Uses the default limits and leaves the rules in the staged file where possible, so the
    // caller must keep the staging folder until it is done with them.
    StagedRead staged{readStaged(task.archivePath, task.stagingDirPath, BackupLimits{}, true), {}};
    // Taken inside the worker, right after the read that produced them.
    staged.warnings = std::move(detail::databaseWarnings());
    detail::databaseWarnings().clear();
    return staged;
  };
  QCoro::Task<StagedRead> running = compute(std::move(work));
  StagedRead staged = co_await std::move(running);
  // Reached when the read succeeded; a failure leaves at the co_await above and its warnings are
  // not logged.
  detail::flushDatabaseWarnings(std::move(staged.warnings));
  co_return std::move(staged.read);
}

}  // namespace ov
