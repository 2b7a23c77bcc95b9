#include "app/providers/actions/backup.h"

#include "app/common/picker.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/snowflake.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/database.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/preferences.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"
#include "app/database/scripts_dao.h"
#include "app/features/backup/backup_archive.h"
#include "app/l10n/locale.h"
#include "app/models/config.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"

namespace ov {

namespace {

// After a restore the restored modules are checked for consent again, files no module uses are
// removed, and their automatic update starts.
QCoro::Task<void> restoreMitmModulesOf(ProviderContainer* container) {
  const std::shared_ptr<MitmModulesAction> modules = container->read(mitmModulesActionProvider);
  co_await modules->recheckConsent();
  co_await modules->clean();
  co_await modules->autoUpdate();
}

}  // namespace

const Provider<std::shared_ptr<BackupEnvironment>> backupEnvironmentProvider(
    "backupEnvironmentProvider",
    [](Ref& ref) {
      auto environment = std::make_shared<BackupEnvironment>();
      environment->database = &ov::database();
      environment->dataVersion = []() { return preferences().getVersion(); };
      ProviderContainer* container = &ref.container();
      environment->restoreMitmModules = [container] { return restoreMitmModulesOf(container); };
      return environment;
    },
    Lifetime::keepAlive);

const ActionProvider<BackupAction> backupActionProvider = actionProvider<BackupAction>("backupActionProvider");

namespace {

// What a restore overwrote or created in the data folder, in order, to undo it.
struct CopiedEntry {
  QString entry;
  bool existed = false;
};

class PutBack {
 public:
  PutBack(QString home, QString replaced) : _home(std::move(home)), _replaced(std::move(replaced)) {}
  void record(CopiedEntry entry) { _entries.append(std::move(entry)); }

  // Best effort over every entry: one that cannot be put back is logged and the rest still are.
  void run() const {
    for (const CopiedEntry& copied : _entries) {
      const QString live = BackupEntries::resolve(_home, copied.entry);
      try {
        if (copied.existed)
          safeCopy(BackupEntries::resolve(_replaced, copied.entry), live);
        else
          safeDelete(live);
      } catch (const std::exception& error) {
        commonPrint().log(QStringLiteral("restore put back ") + copied.entry + QStringLiteral(" failed: ") +
                              compactError(error),
                          LogLevel::error);
      }
    }
  }

 private:
  QString _home;
  QString _replaced;
  QList<CopiedEntry> _entries;
};

// Copies the staged files of the record over the live ones, keeping each overwritten file under
// "replaced" first. On failure what was copied is put back before the failure goes on.
PutBack copyStagedFiles(const MigrationData& data, const QString& stagingDir, const QString& home) {
  PutBack putBack(home, BackupEntries::resolve(stagingDir, QStringLiteral("replaced")));
  const QString replaced = BackupEntries::resolve(stagingDir, QStringLiteral("replaced"));
  try {
    for (const QString& entry : BackupEntries::ofData(data)) {
      const QString staged = BackupEntries::resolve(stagingDir, entry);
      if (!QFileInfo(staged).isFile()) continue;
      const QString live = BackupEntries::resolve(home, entry);
      const bool existed = QFileInfo::exists(live);
      if (existed) safeCopy(live, BackupEntries::resolve(replaced, entry));
      putBack.record({entry, existed});
      safeCopy(staged, live);
    }
  } catch (...) {
    putBack.run();
    throw;
  }
  return putBack;
}

void deleteIfExists(const QString& path) {
  if (QFileInfo::exists(path)) safeDelete(path);
}

void discardLegacyStaging() {
  const QString home = appPath().homeDirPath();
  deleteIfExists(BackupEntries::resolve(home, QStringLiteral("backup.zip")));
  const QString legacy = BackupEntries::resolve(home, QStringLiteral("restore"));
  if (QFileInfo::exists(legacy)) safeDelete(legacy, true);
}

// Runs `work` in a fresh work folder, removed afterwards whatever happens, with any legacy
// staging left in the data folder.
template <class T>
QCoro::Task<T> withWorkDir(std::function<QCoro::Task<T>(QString)> work) {
  const QString dir = BackupEntries::resolve(appPath().tempPath(), QStringLiteral("backup") + uniqueId());
  if (!QDir().mkpath(dir)) throw FileSystemException(QStringLiteral("Cannot create folder"), dir, 0);
  QCoro::Task<T> running = work(dir);
  std::exception_ptr failure;
  T result{};
  try {
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // As large as what it held: removed in a worker.
    QCoro::Task<void> removing = compute([](QString folder) {
      if (QFileInfo::exists(folder)) safeDelete(folder, true);
    }, dir);
    co_await std::move(removing);
    discardLegacyStaging();
  } catch (const std::exception& error) {
    // A folder that cannot be removed must not hide the outcome.
    commonPrint().log(QStringLiteral("backup work folder clean-up: ") + compactError(error), LogLevel::warning);
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

RestoreData restoreDataOf(const MigrationData& d, std::optional<StagedRules> stagedRules) {
  RestoreData r;
  r.profiles = d.profiles;
  r.rules = d.rules;
  r.stagedRules = std::move(stagedRules);
  r.disabledRules = d.disabledRules;
  r.proxyGroups = d.proxyGroups;
  r.customProxies = d.customProxies;
  r.proxyDialers = d.proxyDialers;
  r.scripts = d.scripts;
  r.clashProviders = d.clashProviders;
  r.mitmModules = d.mitmModules;
  return r;
}

struct BackupLists {
  QList<qint64> profileIds;
  QList<qint64> scriptIds;
  QList<ClashProvider> providers;
  QList<MitmModule> modules;
};

}  // namespace

BackupEnvironment& BackupAction::environment() { return *container().read(backupEnvironmentProvider); }

QCoro::Task<QString> BackupAction::createArchive(QString workDir) {
  BackupEnvironment& env = environment();
  Database& db = *env.database;
  const QString snapshot = BackupEntries::resolve(workDir, QStringLiteral("database.sqlite"));
  Json configMap = container().read(configProvider).toJson();
  // Named lambdas and tasks throughout: GCC 12 frees the captures of a lambda built inside an
  // awaited expression while the coroutine still uses them.
  QCoro::Task<int> reading = env.dataVersion();
  const int version = co_await std::move(reading);
  configMap["version"] = version;
  std::function<BackupLists(SqliteConnection&)> list = [](SqliteConnection& c) {
    return BackupLists{ProfilesDao::ids(c), ScriptsDao::ids(c), ClashProvidersDao::query(c), MitmModulesDao::query(c)};
  };
  // SQLite writes a consistent, compacted copy while the app keeps using the database. Both jobs
  // are sent in this one turn, so that no write comes between the lists and the copy; the files
  // are compressed while the copy is made.
  std::function<void(SqliteConnection&)> copy = [snapshot](SqliteConnection& c) {
    c.run(QStringLiteral("VACUUM INTO ?"), {sqlValue(snapshot)});
  };
  QCoro::Task<BackupLists> listing = db.run(std::move(list));
  QCoro::Task<void> copying = db.run(std::move(copy));
  std::optional<BackupLists> lists;
  std::exception_ptr failure;
  try {
    lists = co_await std::move(listing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The copy writes into the work folder: it ends before the folder is removed.
    try {
      co_await std::move(copying);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  const QString archive = BackupEntries::resolve(workDir, QStringLiteral("backup.zip"));
  BackupArchiveTask task{archive, std::move(configMap), snapshot,
                         BackupEntries::of(lists->profileIds, lists->scriptIds, lists->providers, lists->modules),
                         appPath().homeDirPath()};
  QCoro::Task<void> writing = backupTask(std::move(task), std::move(copying));
  co_await std::move(writing);
  co_return archive;
}

QCoro::Task<bool> BackupAction::backupIn(QString workDir, Delivery deliver) {
  QCoro::Task<QString> creating = createArchive(workDir);
  const QString archive = co_await std::move(creating);
  QCoro::Task<bool> delivered = deliver(archive);
  co_return co_await std::move(delivered);
}

QCoro::Task<bool> BackupAction::backup(Delivery deliver) {
  std::function<QCoro::Task<bool>(QString)> work = [this, deliver](QString dir) { return backupIn(std::move(dir), deliver); };
  return withWorkDir<bool>(std::move(work));
}

QCoro::Task<bool> BackupAction::restoreIn(QString workDir, RestoreOption option, Source source,
                                          std::optional<DAVProps> fetchedWith) {
  QCoro::Task<std::optional<QString>> asked = source(BackupEntries::resolve(workDir, QStringLiteral("download.zip")));
  const std::optional<QString> archive = co_await std::move(asked);
  if (!archive) co_return false;
  const QString staging = BackupEntries::resolve(workDir, QStringLiteral("staging"));
  QCoro::Task<RestoreRead> reading = restoreTask(RestoreArchiveTask{*archive, staging});
  RestoreRead read;
  std::optional<BackupFailure> refused;
  try {
    read = co_await std::move(reading);
  } catch (const BackupException& error) {
    refused = error.failure();
  }
  if (refused) {
    const AppLocalizations messages = currentAppLocalizations();
    throw MessageException(*refused == BackupFailure::invalid ? messages.invalidBackupFile()
                                                               : messages.backupFromNewerVersion());
  }
  QCoro::Task<void> applying =
      applyRestore(std::move(read.data), option, staging, std::move(fetchedWith), std::move(read.stagedRules));
  co_await std::move(applying);
  co_return true;
}

QCoro::Task<bool> BackupAction::restore(RestoreOption option, Source source, std::optional<DAVProps> fetchedWith) {
  std::function<QCoro::Task<bool>(QString)> work = [this, option, source, fetchedWith](QString dir) {
    return restoreIn(std::move(dir), option, source, fetchedWith);
  };
  return withWorkDir<bool>(std::move(work));
}

QCoro::Task<void> BackupAction::applyRestore(MigrationData data, RestoreOption option, QString stagingDir,
                                             std::optional<DAVProps> fetchedWith,
                                             std::optional<StagedRules> stagedRules) {
  const std::weak_ptr<bool> alive = aliveToken();
  BackupEnvironment& env = environment();
  Database& db = *env.database;

  std::optional<Config> restored;
  // Damaged parts are dropped, logged and take their defaults rather than failing the restore.
  if (option == RestoreOption::all && data.configMap) restored = Config::fromJson(*data.configMap);
  const bool isOverride = container().read(appSettingProvider).restoreStrategy == RestoreStrategy::override;
  std::function<QList<ClashProvider>(SqliteConnection&)> readProviders = [](SqliteConnection& c) {
    return ClashProvidersDao::query(c);
  };
  QCoro::Task<QList<ClashProvider>> readingBefore = db.run(readProviders);
  const QList<ClashProvider> before = co_await std::move(readingBefore);

  const QString home = appPath().homeDirPath();
  // The staged files can be hundreds of megabytes: copied in a worker, the page keeps drawing.
  QCoro::Task<PutBack> copying = compute(
      [](MigrationData d, QString staged, QString to) { return copyStagedFiles(d, staged, to); }, data, stagingDir, home);
  const PutBack putBack = co_await std::move(copying);
  std::exception_ptr writeFailure;
  QCoro::Task<void> writing = ov::restore(db, restoreDataOf(data, std::move(stagedRules)), isOverride);
  try {
    co_await std::move(writing);
  } catch (...) {
    writeFailure = std::current_exception();
  }
  if (writeFailure) {
    QCoro::Task<void> puttingBack = compute([](PutBack p) { p.run(); }, putBack);
    co_await std::move(puttingBack);
    std::rethrow_exception(writeFailure);
  }

  // Providers that are gone lose their downloaded cache and compiled set; restored local ones
  // lose their compiled set, so it is compiled again from the restored source.
  std::function<QList<QString>(SqliteConnection&)> readFileNames = [](SqliteConnection& c) {
    return ClashProvidersDao::fileNames(c);
  };
  QCoro::Task<QList<QString>> readingNames = db.run(std::move(readFileNames));
  const QList<QString> fileNames = co_await std::move(readingNames);
  const QSet<QString> kept(fileNames.begin(), fileNames.end());
  for (const ClashProvider& provider : before)
    if (!kept.contains(provider.fileName())) {
      deleteIfExists(appPath().getProviderCachePath(provider.fileName()));
      deleteIfExists(provider.compiledPath());
    }
  for (const ClashProvider& provider : data.clashProviders)
    if (provider.url.isEmpty()) deleteIfExists(provider.compiledPath());

  if (restored) {
    const Config current = container().read(configProvider);
    if (!restored->vpnProps.accessControlProps.hasPackages())
      restored->vpnProps.accessControlProps = current.vpnProps.accessControlProps;
    if (fetchedWith)
      restored->davProps = std::move(fetchedWith);
    else if (!restored->davProps)
      restored->davProps = current.davProps;
    writeConfig(container(), *restored);
    const auto raw = data.configMap->find("patchClashConfig");
    if (raw != data.configMap->end()) {
      if (const std::optional<Json> rejected = unusableMixedPort(*raw)) {
        const qint64 port = restored->patchClashConfig.mixedPort;
        commonPrint().log(QStringLiteral("mixed-port ") + QString::fromStdString(rejected->dump()) +
                              QStringLiteral(" reset to ") + QString::number(port),
                          LogLevel::warning);
        const QVariant shown = rejected->is_string() ? QVariant(QString::fromStdString(rejected->get<std::string>()))
                                                     : QVariant(QString::fromStdString(rejected->dump()));
        globalState().feedback().showWarningBanner(currentAppLocalizations().mixedPortReset(shown, port));
      }
    }
  }

  // The rows read back are hundreds of thousands of objects: freed on a worker, not in one turn
  // of the loop.
  QCoro::Task<void> releasing = compute([](MigrationData) {}, std::move(data));
  co_await std::move(releasing);

  const auto stillAlive = alive.lock();
  if (stillAlive && *stillAlive && env.restoreMitmModules) {
    QCoro::Task<void> modules = env.restoreMitmModules();
    co_await std::move(modules);
  }
}

namespace {

// Coroutines of their own, not capturing lambdas: a lambda's captures live in the closure, which
// may be gone when the coroutine resumes; parameters are copied into the coroutine's frame.
QCoro::Task<bool> saveArchiveAs(Picker* picker, QString fileName, QString archivePath) {
  const std::optional<QUrl> saved = co_await picker->saveFileWithPath(std::move(fileName), std::move(archivePath));
  co_return saved.has_value();
}

QCoro::Task<std::optional<QString>> pickArchive(Picker* picker) {
  const std::optional<PickedFile> picked = co_await picker->pickerFile();
  if (!picked) co_return std::nullopt;
  co_return picked->path;
}

}  // namespace

BackupAction::Delivery deliverToChosenFile(Picker& picker, QString fileName) {
  return [&picker, fileName](QString archivePath) { return saveArchiveAs(&picker, fileName, std::move(archivePath)); };
}

BackupAction::Source archiveChosenByUser(Picker& picker) {
  return [&picker](QString) { return pickArchive(&picker); };
}


}  // namespace ov
