#pragma once

// Change notifications of a database's tables, and watched reads that run again after each
// committed change to a table they read.
//
// The writer connection reports every changed row (update hook) and every commit (WAL hook);
// after each commit the names of the tables it changed reach the UI loop, where the listeners
// of those tables are called. A rolled-back change reports nothing. Deletes of every row must
// carry a WHERE (see deleteAllSql): SQLite's truncate path reports no rows.

#include "app/database/database.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ov {

namespace detail {
struct TableHookState;

// Resumes the awaiting coroutine on a later turn of the loop.
struct NextLoopTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) const {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

class TableChanges {
 public:
  using Listener = std::function<void(const QSet<QString>& tables)>;

  // Hooks the writer connection of `database` with its next job. Must end before the database.
  explicit TableChanges(Database& database);
  ~TableChanges();
  TableChanges(const TableChanges&) = delete;
  TableChanges& operator=(const TableChanges&) = delete;

  // Calls `listener` on the loop with the changed ones among `tables` after each commit that
  // changed any of them; until the returned handle is dropped.
  [[nodiscard]] std::shared_ptr<void> subscribe(QSet<QString> tables, Listener listener);

 private:
  struct Entry {
    QSet<QString> tables;
    Listener listener;
  };
  void ensureHooked();
  void deliver(const QSet<QString>& tables);

  Database& _database;
  std::unique_ptr<QObject> _context;  // receives the commits on the loop
  std::shared_ptr<detail::TableHookState> _hooks;
  std::shared_ptr<std::map<quint64, Entry>> _entries;
  quint64 _next = 0;
  bool _hooked = false;
};

// The changes of `database`, made on first use and shared while anyone holds them.
std::shared_ptr<TableChanges> tableChanges(Database& database);

// When a watch reads first: at once, or only after the first change (its maker reads the
// current rows itself, after making the watch so that no change between is missed).
enum class TableWatchStart { readNow, afterChange };

// A read that runs once when made and again after each change to its tables, delivering each
// result (also one equal to the last) or failure on the loop, never inside the constructor (the
// maker's handle is not set yet; a read can finish before the constructor returns). A change
// that arrives while the read runs drops that read's result and causes exactly one more read.
// Dropping the watch ends it; a read still running then delivers nothing.
template <typename R>
class TableWatch {
 public:
  using Read = std::function<QCoro::Task<R>()>;
  using OnValue = std::function<void(const R&)>;
  using OnError = std::function<void(std::exception_ptr)>;

  TableWatch(std::shared_ptr<TableChanges> changes, QSet<QString> tables, Read read, OnValue onValue,
             OnError onError = {}, TableWatchStart start = TableWatchStart::readNow)
      : _state(std::make_shared<State>()), _changes(std::move(changes)) {
    _state->read = std::move(read);
    _state->onValue = std::move(onValue);
    _state->onError = std::move(onError);
    std::weak_ptr<State> weak = _state;
    _subscription = _changes->subscribe(std::move(tables), [weak](const QSet<QString>&) {
      if (auto state = weak.lock()) fetch(state);
    });
    if (start == TableWatchStart::afterChange) return;
    _state->constructing = true;
    fetch(_state);
    _state->constructing = false;
  }
  ~TableWatch() { _state->cancelled = true; }
  TableWatch(const TableWatch&) = delete;
  TableWatch& operator=(const TableWatch&) = delete;

  // Reads run so far, for tests of the coalescing.
  int reads() const { return _state->reads; }

 private:
  struct State {
    Read read;
    OnValue onValue;
    OnError onError;
    bool running = false;
    bool dirty = false;
    bool cancelled = false;
    bool constructing = false;
    int reads = 0;
  };

  static void fetch(const std::shared_ptr<State>& state) {
    if (state->cancelled) return;
    if (state->running) {
      state->dirty = true;
      return;
    }
    state->running = true;
    loop(state);
  }

  // A task nobody awaits runs to its end; it holds the state, so a dropped watch stays valid.
  static QCoro::Task<void> loop(std::shared_ptr<State> state) {
    do {
      state->dirty = false;
      ++state->reads;
      std::optional<R> value;
      std::exception_ptr error;
      try {
        QCoro::Task<R> task = state->read();
        R result = co_await std::move(task);
        value.emplace(std::move(result));
      } catch (...) {
        error = std::current_exception();
      }
      // A read that ended without suspending is still inside the constructor.
      if (state->constructing) co_await detail::NextLoopTurn{};
      if (state->cancelled) break;
      if (!state->dirty) {
        if (error) {
          if (state->onError) state->onError(error);
        } else {
          state->onValue(*value);
        }
      }
    } while (state->dirty && !state->cancelled);
    state->running = false;
  }

  std::shared_ptr<State> _state;
  std::shared_ptr<TableChanges> _changes;
  std::shared_ptr<void> _subscription;
};

// `read(connection)` watched on a reader connection of its own each time (readApart).
template <typename F, typename R = std::invoke_result_t<F&, SqliteConnection&>>
std::unique_ptr<TableWatch<R>> watchApart(Database& database, QSet<QString> tables, F read,
                                          typename TableWatch<R>::OnValue onValue,
                                          typename TableWatch<R>::OnError onError = {}) {
  Database* db = &database;
  return std::make_unique<TableWatch<R>>(
      tableChanges(database), std::move(tables), [db, read]() { return db->readApart(read); }, std::move(onValue),
      std::move(onError));
}

// `read(connection)` watched on the writer connection (a select's own watch).
template <typename F, typename R = std::invoke_result_t<F&, SqliteConnection&>>
std::unique_ptr<TableWatch<R>> watchSelect(Database& database, QSet<QString> tables, F read,
                                           typename TableWatch<R>::OnValue onValue,
                                           typename TableWatch<R>::OnError onError = {}) {
  Database* db = &database;
  return std::make_unique<TableWatch<R>>(
      tableChanges(database), std::move(tables), [db, read]() { return db->run(read); }, std::move(onValue),
      std::move(onError));
}

}  // namespace ov
