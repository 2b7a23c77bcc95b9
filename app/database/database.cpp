#include "app/database/database.h"

#include <QDir>
#include <QFileInfo>

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/database/schema.h"
#include "app/database/log_checkpoint.h"
#include "app/database/schema_upgrade.h"
#include "app/database/storage_notices.h"

#include <unistd.h>

namespace ov {

namespace {

// A missing file in an existing folder is built whole before the writer opens it; a name SQLite
// reads otherwise (":memory:", a URI) or a missing folder is left to SQLite's open and its error.
bool isNewDatabaseFile(const QString& path) {
  if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return false;
  const QFileInfo file(path);
  return !file.exists() && !file.isSymLink() && file.dir().exists();
}

// An existing file in a folder this process cannot write (a read-only mount, or its mode):
// SQLite could neither keep its log nor its shared-memory file there, so the writer opens it
// read-only (every write then fails) and the user is told.
bool inReadOnlyFolder(const QString& path) {
  if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return false;
  const QFileInfo file(path);
  return file.exists() && ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0;
}

}  // namespace

namespace detail {

QStringList& databaseWarnings() {
  thread_local QStringList lines;
  return lines;
}

void databaseWarning(const QString& text) { databaseWarnings().append(text); }

void flushDatabaseWarnings(QStringList lines) {
  for (const QString& line : lines) commonPrint().log(line, LogLevel::warning);
}

DatabaseWorker::DatabaseWorker() : _thread([this] { loop(); }) {}

DatabaseWorker::~DatabaseWorker() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  _thread.join();
}

void DatabaseWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void DatabaseWorker::loop() {
  for (;;) {
    std::function<void()> job;
    bool idle = false;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_jobs.empty()) return;  // stopping, and everything sent has run
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
    {
      std::lock_guard lock(_mutex);
      idle = _jobs.empty();
    }
    // Work that no caller waits for: what the last job left, once nothing else is queued.
    if (idle) checkpointIfDue(this);
  }
}

}  // namespace detail

Database::Database(PathSource path)
    : _pathSource(path ? std::move(path) : PathSource([] { return appPath().databasePath(); })),
      _worker(std::make_unique<detail::DatabaseWorker>()) {}

Database::~Database() {
  // Runs what was sent, then joins; the connection closes on the writer thread.
  _worker->post([this, worker = _worker.get()] {
    detail::unwatchLog(worker);
    _connection.reset();
  });
  _worker.reset();
}

void Database::post(std::function<void()> job) { _worker->post(std::move(job)); }

SqliteConnection& Database::openedConnection() {
  if (_closed) throw DatabaseClosedError();
  if (_connection) return *_connection;
  const QString path = _pathSource();  // a failure reaches this job only
  if (inReadOnlyFolder(path)) {
    // Read as it stands, and the user told once: every write fails.
    auto connection = std::make_unique<SqliteConnection>(path, SqliteConnection::Mode::readOnly);
    prepareReader(*connection);
    commonPrint().log(QStringLiteral("The data folder of ") + path + QStringLiteral(" is read-only; the database is opened read-only"),
                      LogLevel::warning);
    raiseStorageNotice(QString::fromLatin1(kDataFolderReadOnlyTip), StorageNoticeLevel::warning);
    _openedPath = path;
    _connection = std::move(connection);
    return *_connection;
  }
  if (isNewDatabaseFile(path)) createDatabaseFile(path);
  auto connection = std::make_unique<SqliteConnection>(path);
  upgradeSchemaIfOlder(*connection, SchemaUpgradeContext{path, [] { return appPath().mitmModulesDirPath(); }, {}});
  prepareWriter(*connection);
  detail::watchLog(_worker.get(), connection->handle());
  _openedPath = path;
  _connection = std::move(connection);
  return *_connection;
}

void Database::prepareReaderConnection(SqliteConnection& connection) { prepareReader(connection); }

QCoro::Task<QString> Database::readerPath() {
  if (!_readerPath) {
    QCoro::Task<QString> opened = run([this](SqliteConnection&) { return _openedPath; });
    QString resolved = co_await std::move(opened);
    _readerPath = resolved;
  }
  // A named copy: returning the cached value straight from the optional gave the caller an empty
  // path with GCC 12, so every later reader opened an empty temporary database.
  QString path = *_readerPath;
  co_return path;
}

QCoro::Task<void> Database::close() {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  post([this, promise, worker = _worker.get()] {
    detail::unwatchLog(worker);
    _connection.reset();
    _closed = true;
    promise->finish();
  });
  co_await future;
}

QCoro::Task<qint64> Database::deleteProfile(qint64 id) {
  return run([id](SqliteConnection& c) {
    return c.run(QStringLiteral("DELETE FROM \"profiles\" WHERE \"id\" = ?"), {sqlValue(id)});
  });
}

Database& database() {
  static Database instance;
  return instance;
}

}  // namespace ov
