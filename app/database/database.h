#pragma once

// The app's one relational store, "database.sqlite" in the data folder.
//
// One SQLite connection lives on a writer thread that the Database owns; every statement is
// sent there as a job, runs in the order sent, and its result comes back to the awaiting UI loop
// as a QCoro task. The connection opens on the first job: the path is resolved, the file opened
// in WAL mode with a 5000 ms busy time-out, the schema created when the file is new, foreign
// keys switched on. A failed path resolution or open fails that job only; the next job tries
// again. `readApart` runs a read on a short-lived worker with a read-only connection of its own.
//
// The data access operations are plain functions over a SqliteConnection (see the *_dao.h
// headers); they run inside `run` or `transaction`, or on a reader inside `readApart`.

#include "app/common/async.h"
#include "app/database/sqlite.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ov {


// A job sent to a database that was closed.
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("The database is closed") {}
};

namespace detail {

// Warnings that a job raised on the writer thread; the awaiting loop logs them, so they reach
// the in-app log like any other line.
QStringList& databaseWarnings();
void databaseWarning(const QString& text);
// Logs and clears the collected lines on the calling thread.
void flushDatabaseWarnings(QStringList lines);

template <typename R>
struct DatabaseOutcome {
  std::optional<StoredValue<R>> value;
  std::exception_ptr error;
  QStringList warnings;
};

// The owned writer thread: runs jobs one at a time in the order posted; on destruction it runs
// what is queued, then quits and is joined.
class DatabaseWorker {
 public:
  DatabaseWorker();
  ~DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;
  void post(std::function<void()> job);

 private:
  void loop();
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::thread _thread;
};

}  // namespace detail

class Database {
 public:
  using PathSource = std::function<QString()>;

  // The path source defaults to AppPath's database path.
  explicit Database(PathSource path = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  static constexpr int schemaVersion = 26;

  // Runs `body(connection)` on the writer thread and completes with its result (a copy).
  template <typename F>
  auto run(F body) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    auto promise = std::make_shared<QPromise<detail::DatabaseOutcome<R>>>();
    QFuture<detail::DatabaseOutcome<R>> future = promise->future();
    promise->start();
    post([this, promise, body = std::move(body)]() mutable {
      detail::DatabaseOutcome<R> outcome;
      try {
        SqliteConnection& connection = openedConnection();
        if constexpr (std::is_void_v<R>) {
          body(connection);
          outcome.value.emplace();
        } else {
          outcome.value.emplace(body(connection));
        }
      } catch (...) {
        outcome.error = std::current_exception();
      }
      outcome.warnings = std::move(detail::databaseWarnings());
      detail::databaseWarnings().clear();
      promise->addResult(std::move(outcome));
      promise->finish();
    });
    detail::DatabaseOutcome<R> outcome = co_await future;
    detail::flushDatabaseWarnings(std::move(outcome.warnings));
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
  }

  // `run` inside one transaction: every statement of `body` commits together or not at all.
  template <typename F>
  auto transaction(F body) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
    return run([body = std::move(body)](SqliteConnection& connection) mutable {
      return connection.transaction([&]() -> decltype(auto) { return body(connection); });
    });
  }

  // Runs `read(connection)` on a short-lived worker over a read-only connection of its own
  // (busy time-out, query only). It waits until this database is open, so the file is at the
  // current version. `read` must use nothing but its argument; its result is copied back.
  template <typename F>
  auto readApart(F read) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    const QString path = co_await readerPath();
    // Named lambda and named task: GCC 12 mis-compiles a moved capture inside the awaited
    // expression of a coroutine.
    std::function<std::pair<R, QStringList>()> work = [path, read = std::move(read)]() mutable {
      SqliteConnection connection(path, SqliteConnection::Mode::readOnly);
      prepareReaderConnection(connection);
      R result = read(connection);
      QStringList warnings = std::move(detail::databaseWarnings());
      detail::databaseWarnings().clear();
      return std::make_pair(std::move(result), std::move(warnings));
    };
    QCoro::Task<std::pair<R, QStringList>> task = compute(std::move(work));
    std::pair<R, QStringList> outcome = co_await std::move(task);
    detail::flushDatabaseWarnings(std::move(outcome.second));
    co_return std::move(outcome.first);
  }

  // Ends the writer connection after the jobs sent before; later jobs fail with
  // DatabaseClosedError. Closing a closed database does nothing.
  QCoro::Task<void> close();

  // Deletes the profile; its rules, disabled rules, proxy groups and dialers go by cascade.
  QCoro::Task<qint64> deleteProfile(qint64 id);

 private:
  void post(std::function<void()> job);
  SqliteConnection& openedConnection();  // writer thread only
  QCoro::Task<QString> readerPath();
  static void prepareReaderConnection(SqliteConnection& connection);

  PathSource _pathSource;
  // Touched only on the writer thread.
  std::unique_ptr<SqliteConnection> _connection;
  QString _openedPath;
  bool _closed = false;
  // Only a resolved path is kept: a failure is tried again by the next call.
  std::optional<QString> _readerPath;
  std::unique_ptr<detail::DatabaseWorker> _worker;
};

// The process-wide database, created on first use.
Database& database();

}  // namespace ov
