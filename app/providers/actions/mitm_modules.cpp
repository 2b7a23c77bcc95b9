#include "app/providers/actions/mitm_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <vector>

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/common/snowflake.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/database.h"
#include "app/database/mitm_modules_dao.h"
#include "app/l10n/locale.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/mitm_modules/writers.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/mitm.h"
#include "app/providers/stored_lists.h"

namespace ov {

const ActionProvider<MitmModulesAction> mitmModulesActionProvider =
    actionProvider<MitmModulesAction>("mitmModulesActionProvider");

namespace {

// A worker's exception does not cross QFuture unless it is a QException; the message does.
struct Reading {
  MitmModuleContent content;
  std::exception_ptr error;
};

QString modulesDir() { return appPath().mitmModulesDirPath(); }
QString resourcesDir() { return appPath().mitmResourcesDirPath(); }

// Written under a temporary name and moved into place, so a cut-short write never leaves a
// damaged file under a content name that is never written again. The temporary name ends in
// ".<pid>.tmp", which the sweep counts under the target's name.
void writeResourceFile(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + u'/' + name;
  if (QFileInfo::exists(path)) return;
  QDir().mkpath(dir);
  const QString temporary = path + u'.' + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
  QFile file(temporary);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
    throw FileSystemException(QStringLiteral("Cannot write the resource"), temporary, file.error());
  file.close();
  if (!QFile::rename(temporary, path)) {
    QFile::remove(temporary);
    // Another save stored the same bytes meanwhile.
    if (!QFileInfo::exists(path)) throw FileSystemException(QStringLiteral("Cannot store the resource"), path, 0);
  }
}

bool isPlainFileName(const QString& name) {
  try {
    checkedPathName(QStringLiteral("resource"), name);
    return true;
  } catch (const UnsafePathNameException&) {
    return false;
  }
}

// Asks for the current profile to be applied again, when start-up provided the setup.
void applyAgain(ProviderContainer& container) {
  try {
    if (const auto env = container.read(profilesEnvironmentProvider); env && env->setup)
      env->setup->applyProfileDebounce(false);
  } catch (const std::exception&) {
    // A container without the profiles environment (tests of the store alone) applies nothing.
  }
}

}  // namespace

QCoro::Task<MitmModuleContent> parseMitmModuleInBackground(MitmModuleSource source) {
  // Named future, no temporaries inside the co_await: GCC 12 mishandles their lifetime there.
  QFuture<Reading> future = QtConcurrent::run(
      [](const MitmModuleSource& s) {
        Reading r;
        try {
          r.content = parseMitmModule(s.content, s.arguments, s.resources);
        } catch (const MessageException&) {
          r.error = std::current_exception();  // its own type: the too-large text has a message of its own
        }
        return r;
      },
      std::move(source));
  Reading reading = co_await future;
  if (reading.error) std::rethrow_exception(reading.error);
  MitmModuleContent content = std::move(reading.content);
  co_return content;
}

MitmModulesAction::MitmModulesAction(Ref& ref) : Action(ref) {
  Completer<void> done;
  done.complete();
  _deletions = done.future();
  // Keeps the module list and its copy while the action lives.
  ref.listen(mitmModulesProvider, [](const auto&, const auto&) {});
}

MitmModulesAction::~MitmModulesAction() { *_alive = false; }

MitmModules& MitmModulesAction::copy() const {
  MitmModules* modules = container().notifier(mitmModulesProvider).copy();
  if (!modules) throw StateError(QStringLiteral("The MITM module store is not open"));
  return *modules;
}

QCoro::Task<QList<MitmModule>> MitmModulesAction::_loaded() {
  copy();  // fails at once without a store
  if (auto modules = container().read(mitmModulesProvider)) co_return *modules;
  Completer<QList<MitmModule>> loaded;
  ProviderSubscription watch = container().listen(mitmModulesProvider, [loaded](const auto&, const auto& next) mutable {
    if (next) loaded.complete(*next);
  });
  SharedFuture<QList<MitmModule>> arrival = loaded.future();
  QList<MitmModule> modules = co_await arrival;
  co_return modules;
}

QCoro::Task<std::optional<MitmModule>> MitmModulesAction::_current(qint64 id) {
  auto loading = _loaded();
  const QList<MitmModule> modules = co_await std::move(loading);
  for (const MitmModule& m : modules)
    if (m.id == id) co_return m;
  co_return std::nullopt;
}

QCoro::Task<QList<MitmModule>> MitmModulesAction::_query() {
  const std::optional<CopyStorage> storage = container().read(copyStorageProvider);
  if (!storage) throw StateError(QStringLiteral("The MITM module store is not open"));
  auto querying = storage->database->readApart([](SqliteConnection& c) { return MitmModulesDao::query(c); });
  QList<MitmModule> modules = co_await std::move(querying);
  co_return modules;
}

QCoro::Task<MitmModuleContent> MitmModulesAction::_read(MitmModule module, OrderedMap<QString, QString> arguments) {
  auto reading = compute(readMitmModuleText, modulesDir() + u'/' + module.fileName());
  QString text = co_await std::move(reading);
  auto parsing = parseMitmModuleInBackground(MitmModuleSource{std::move(text), std::move(arguments), {}});
  MitmModuleContent content = co_await std::move(parsing);
  co_return content;
}

void MitmModulesAction::_release(const QList<QString>& names) {
  for (const QString& name : names) _inUse.removeOne(name);
}

void MitmModulesAction::putModule(const MitmModule& module, bool first) { copy().put(module, first); }

// Any text is stored, an empty one or one without a usable line too: it gets a record with no
// script that asks nothing, instead of being refused as an invalid module.
QCoro::Task<MitmModule> MitmModulesAction::create(QString text) {
  MitmModule record;
  record.id = snowflake().id();
  record.name = currentAppLocalizations().mitmModule();
  record.enabled = true;
  record.lastUpdateTime = DateTime::now();
  auto saving = _save(std::move(record), std::move(text), true);
  MitmModule saved = co_await std::move(saving);
  co_return saved;
}

QCoro::Task<MitmModule> MitmModulesAction::edit(MitmModule module, QString text) {
  auto saving = _save(std::move(module), std::move(text), false);
  MitmModule saved = co_await std::move(saving);
  co_return saved;
}

QCoro::Task<MitmModule> MitmModulesAction::_save(MitmModule module, QString text, bool isNew) {
  const std::shared_ptr<bool> alive = _alive;
  Files files = std::make_shared<QList<QString>>();
  auto steps = _saveSteps(module, std::move(text), isNew, files);
  std::exception_ptr failure;
  MitmModule saved;
  try {
    saved = co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive) {
    _release(*files);
    _cleanAfterSave();
  }
  if (failure) std::rethrow_exception(failure);
  co_return saved;
}

QCoro::Task<MitmModule> MitmModulesAction::_saveSteps(MitmModule module, QString text, bool isNew, Files files) {
  const std::shared_ptr<bool> alive = _alive;
  files->append(module.fileName());
  _use(module.fileName());
  auto parsing = parseMitmModuleInBackground(MitmModuleSource{text, module.arguments, {}});
  const MitmModuleContent content = co_await std::move(parsing);
  if (!*alive) co_return module;

  // Every download at once; each failure is logged and falls back to the stored copy.
  std::vector<std::pair<QString, QCoro::Task<std::optional<QString>>>> downloads;
  for (const QString& url : content.resourceUrls.items()) {
    const QString* previous = module.resources.find(url);
    downloads.emplace_back(url, _download(url, previous ? std::optional<QString>(*previous) : std::nullopt, files));
  }
  OrderedMap<QString, QString> downloaded;
  for (size_t i = 0; i < downloads.size(); ++i) {
    const std::optional<QString> name = co_await std::move(downloads[i].second);
    if (name) downloaded.insert(downloads[i].first, *name);
  }
  if (!*alive) co_return module;

  OrderedMap<QString, QString> inline_;
  const auto& scripts = content.inlineScripts.entries();
  for (qsizetype i = 0; i < scripts.size(); ++i) {
    auto storing = _storeResource(scripts[i].first, scripts[i].second.toUtf8());
    const QString name = co_await std::move(storing);
    if (!*alive) co_return module;
    files->append(name);
    inline_.insert(scripts[i].first, name);
  }

  const QString path = modulesDir() + u'/' + module.fileName();
  QDir().mkpath(modulesDir());
  auto writing = writeAsStringAtomically(path, text);
  co_await std::move(writing);
  if (!*alive) co_return module;

  std::optional<MitmModule> base;
  if (isNew) {
    base = module;
  } else {
    auto current = _current(module.id);
    base = co_await std::move(current);
  }
  if (!base || !*alive) co_return module;

  MitmModule stored = base->withContent(content.scriptDeclarations.size(), content.asksConsent());
  stored.name = content.name.value_or(base->name);
  stored.description = content.description.value_or(QString());
  stored.system = content.system;
  OrderedMap<QString, QString> resources = mitmAttachments(*base);
  for (const auto& [key, name] : downloaded) resources.insert(key, name);
  for (const auto& [key, name] : inline_) resources.insert(key, name);
  stored.resources = resources;
  stored.lastUpdateTime = DateTime::now();
  putModule(stored, isNew);
  if (mitmModuleRuns(*base) || mitmModuleRuns(stored)) applyAgain(container());
  co_return stored;
}

QCoro::Task<std::optional<QString>> MitmModulesAction::_download(QString url, std::optional<QString> previous,
                                                                 Files files) {
  const std::shared_ptr<bool> alive = _alive;
  std::optional<QString> failure;
  HttpFileResponse response;
  Request* request = nullptr;
  try {
    request = container().read(profilesEnvironmentProvider)->request;
  } catch (const std::exception& e) {
    failure = compactError(e);
  }
  if (!request && !failure) failure = QStringLiteral("no download client");
  if (request) {
    auto fetching = request->getFileResponseForUrl(url);
    try {
      response = co_await std::move(fetching);
    } catch (const std::exception& e) {
      failure = compactError(e);
    }
  }
  if (!*alive) co_return std::nullopt;
  if (!failure && response.body.isEmpty()) failure = QStringLiteral("no data");
  if (!failure && response.body.size() > kMaxResourceBytes) failure = QStringLiteral("too large");
  if (!failure) {
    auto storing = _storeResource(url, response.body);
    const QString name = co_await std::move(storing);
    if (*alive) files->append(name);
    co_return name;
  }
  commonPrint().log(QStringLiteral("MITM resource ") + redactedUrl(url) + QStringLiteral(": ") + *failure,
                    LogLevel::warning);
  if (!previous || !isPlainFileName(*previous)) co_return std::nullopt;
  files->append(*previous);
  _use(*previous);
  if (!QFileInfo::exists(resourcesDir() + u'/' + *previous)) co_return std::nullopt;
  co_return previous;
}

QCoro::Task<QString> MitmModulesAction::_storeResource(QString key, QByteArray bytes) {
  const QString name = mitmResourceName(key, bytes);
  _use(name);
  auto writing = compute(writeResourceFile, resourcesDir(), name, std::move(bytes));
  co_await std::move(writing);
  co_return name;
}

QCoro::Task<void> MitmModulesAction::attach(MitmModule module, QString name, QByteArray bytes) {
  if (bytes.size() > kMaxResourceBytes)
    throw MessageException(currentAppLocalizations().mitmFileTooLarge(kMaxResourceBytes >> 20));
  const std::shared_ptr<bool> alive = _alive;
  const QString stored = mitmResourceName(name, bytes);
  std::exception_ptr failure;
  auto storing = _storeResource(name, std::move(bytes));
  try {
    co_await std::move(storing);
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<MitmModule> current;
  if (!failure && *alive) {
    auto reading = _current(module.id);
    try {
      current = co_await std::move(reading);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (*alive) {
    if (current) {
      MitmModule next = *current;
      next.resources.insert(name, stored);
      putModule(next);
    }
    _inUse.removeOne(stored);
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MitmModulesAction::recordConsent(qint64 id, bool asksConsent, std::optional<bool> agreed) {
  const std::shared_ptr<bool> alive = _alive;
  auto reading = _current(id);
  const std::optional<MitmModule> current = co_await std::move(reading);
  if (!current || !*alive) co_return;
  MitmModule next = *current;
  next.enabled = agreed.value_or(true);
  next.asksConsent = asksConsent;
  if (agreed) next.accepted = agreed;
  putModule(next);
  if (mitmModuleRuns(*current) || mitmModuleRuns(next)) applyAgain(container());
}

QCoro::Task<void> MitmModulesAction::recheckConsent() {
  const std::shared_ptr<bool> alive = _alive;
  // Puts go through the list, which must hold the stored modules first.
  auto loading = _loaded();
  co_await std::move(loading);
  if (!*alive) co_return;
  auto querying = _query();
  const QList<MitmModule> modules = co_await std::move(querying);
  for (const MitmModule& module : modules) {
    bool asks = true;
    // Counted again rather than taken from the record: a module stored by an earlier reader
    // can carry 0 for scripts it has, and would run them unasked.
    qint64 scripts = module.scripts;
    MitmModuleContent content;
    auto reading = _read(module, module.arguments);
    try {
      content = co_await std::move(reading);
      asks = content.asksConsent();
      scripts = content.scriptDeclarations.size();
    } catch (const std::exception&) {
      asks = true;
    }
    if (!*alive) co_return;
    // Only the flags change: a restored module keeps its switch and its answer, and one that now
    // needs an answer it never got stays out of the core until it has one (mitmModuleRuns).
    MitmModule next = module;
    next.asksConsent = asks;
    next.scripts = scripts;
    if (next != module) putModule(next);
  }
}

namespace {

QCoro::Task<void> chainedSweep(SharedFuture<void> earlier, std::function<QCoro::Task<void>()> sweep) {
  try {
    co_await earlier;
  } catch (...) {
    // A failed sweep does not stop the next.
  }
  auto sweeping = sweep();
  co_await std::move(sweeping);
}

}  // namespace

QCoro::Task<void> MitmModulesAction::clean() {
  const std::shared_ptr<bool> alive = _alive;
  _deletions = share(chainedSweep(_deletions, [this, alive]() -> QCoro::Task<void> {
    if (*alive) return _sweep();
    return []() -> QCoro::Task<void> { co_return; }();
  }));
  SharedFuture<void> mine = _deletions;
  co_await mine;
}

QCoro::Task<void> MitmModulesAction::_cleanAfterSave() {
  const std::shared_ptr<bool> alive = _alive;
  auto cleaning = clean();
  try {
    co_await std::move(cleaning);
  } catch (const std::exception& e) {
    if (*alive) commonPrint().log(QStringLiteral("MITM module clean: ") + compactError(e), LogLevel::warning);
  }
}

QCoro::Task<void> MitmModulesAction::_sweep() {
  const std::shared_ptr<bool> alive = _alive;
  auto querying = _query();
  const QList<MitmModule> queried = co_await std::move(querying);
  if (!*alive) co_return;
  static const QRegularExpression temporary(QStringLiteral("\\.\\d+\\.tmp$"));
  const auto sweepFolder = [&](const QString& dir, const std::function<bool(const MitmModule&, const QString&)>& refers) {
    if (!QFileInfo(dir).isDir()) return;
    for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (!*alive) return;
      if (entry.isSymLink() || !entry.isFile()) continue;
      const QString name = entry.fileName().remove(temporary);
      if (_inUse.contains(name)) continue;
      QList<MitmModule> modules = queried;
      if (const auto current = container().read(mitmModulesProvider)) modules += *current;
      bool referred = false;
      for (const MitmModule& m : modules) referred = referred || refers(m, name);
      if (!referred) safeDelete(entry.filePath());
    }
  };
  sweepFolder(modulesDir(), [](const MitmModule& m, const QString& name) { return m.fileName() == name; });
  sweepFolder(resourcesDir(), [](const MitmModule& m, const QString& name) {
    for (const auto& [key, file] : m.resources)
      if (file == name) return true;
    return false;
  });
}

QCoro::Task<void> MitmModulesAction::autoUpdate() { co_return; }

}  // namespace ov
