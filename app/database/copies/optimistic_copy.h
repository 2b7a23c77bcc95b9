#pragma once

// In-memory copies of database tables that change optimistically: an operation computes the
// new list, shows it at once and writes it in the background. When the write fails, the copy
// goes back to the list it showed before, unless something newer replaced it meanwhile; the
// failure is logged and a banner raised (or, for the async form, handed to the caller).
//
// The database stays the truth: results read from it (the copy's source, delivered by its
// owner) are held back while the copy's writes are in flight, and the rows are read again once
// they have all ended; rows whose read began before a write that has since started are read again.
//
// Listeners: until the app's state container is wired, a copy tells its own listeners
// (CopyListeners), and only when the shown value changed element by element.
//
// Everything runs on the app's event loop. The state lives behind a shared pointer, so writes
// still in flight when a copy is disposed end without touching anything but that state.

#include "app/database/database.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ov {

// Where a copy's writes go: runs `body` on the database's writer connection in one transaction.
// Tests pass one that fails or holds writes back.
using CopyWriteRunner = std::function<QCoro::Task<void>(std::function<void(SqliteConnection&)> body)>;

// The default runner: `database.transaction(body)`.
CopyWriteRunner databaseWriteRunner(Database& database);

// The log line and banner of a failed optimistic write; the log line of a failed re-read.
void reportOptimisticFailure(const std::exception_ptr& error);
void reportReread(const std::exception_ptr& error);

// The English banner text shown after a rolled-back write.
inline constexpr char kDatabaseWriteFailedTip[] = "Failed to save the change; it has been rolled back";

// Counts a copy's writes in flight and decides when a result read from the database may
// replace the copy's value.
class WriteTracker {
 public:
  explicit WriteTracker(std::function<void()> reread) : _reread(std::move(reread)) {}

  qint64 pending() const { return _pending; }
  qint64 generation() const { return _generation; }
  bool stale() const { return _stale; }

  void started() {
    ++_pending;
    ++_generation;
  }
  // When the last pending write ends and a result was held back, the rows are read again.
  void ended() {
    --_pending;
    if (_pending == 0 && _stale) {
      _stale = false;
      if (_reread) _reread();
    }
  }
  // While writes are pending: no, and remember to read again. With `since`: only when no write
  // started since the read began.
  bool admit(std::optional<qint64> since = std::nullopt) {
    if (_pending != 0) {
      _stale = true;
      return false;
    }
    if (since) return *since == _generation;
    return true;
  }

 private:
  std::function<void()> _reread;
  qint64 _pending = 0;
  qint64 _generation = 0;
  bool _stale = false;
};

// Listeners of one copy: each is called after the shown value changed.
class CopyListeners {
 public:
  using Listener = std::function<void()>;
  int listen(Listener listener) {
    const int id = ++_next;
    _listeners.emplace(id, std::move(listener));
    return id;
  }
  void unlisten(int id) { _listeners.erase(id); }
  void notify() const {
    const auto copy = _listeners;  // a listener may unlisten
    for (const auto& [id, listener] : copy) listener();
  }

 private:
  int _next = 0;
  std::map<int, Listener> _listeners;
};

enum class CopyStatus { loading, data, error };

// The shared machinery of a copy whose value is `V` (a list, or a map for dialers): its
// asynchronous state, the tracker, the re-read and the optimistic step.
template <typename V>
class OptimisticCopy {
 public:
  using Write = std::function<QCoro::Task<void>()>;
  using Reader = std::function<QCoro::Task<V>()>;

  OptimisticCopy() : _s(std::make_shared<State>()) {
    std::weak_ptr<State> weak = _s;
    _s->writes = std::make_unique<WriteTracker>([weak] {
      if (auto s = weak.lock()) State::reread(s);
    });
  }
  virtual ~OptimisticCopy() { _s->live = false; }
  OptimisticCopy(const OptimisticCopy&) = delete;
  OptimisticCopy& operator=(const OptimisticCopy&) = delete;

  // The current value; empty while the copy has none (loading, or failed without one).
  const V& value() const { return _s->value ? *_s->value : emptyValue(); }
  CopyStatus status() const { return _s->status; }
  std::exception_ptr error() const { return _s->error; }
  const WriteTracker& writes() const { return *_s->writes; }
  CopyListeners& listeners() { return _s->listeners; }

  // The one-off read of the copy's rows, used by the re-read (and by its source, copy_sources.h).
  void settled(Reader reader) { _s->reader = std::move(reader); }
  const Reader& reader() const { return _s->reader; }
  // A result of the copy's source: becomes the value unless writes are in flight.
  void deliver(V rows) {
    if (_s->writes->admit()) State::apply(_s, std::move(rows));
  }
  // A failed source: the error state, keeping no value. Writes and re-reads go on.
  void deliverError(std::exception_ptr error) { State::fail(_s, std::move(error)); }
  // Rows of the copy's source with the write generation at the start of their read. A read that
  // began before a write may still arrive after that write has ended (a finished write can resume
  // its awaiter ahead of results already queued): such rows predate the write and are read again.
  struct SourceRows {
    qint64 since = 0;
    V rows;
  };
  // The source's read: the copy's reader, tagged.
  std::function<QCoro::Task<SourceRows>()> sourceReader() const {
    return [reader = _s->reader, weak = std::weak_ptr<State>(_s)]() { return State::tagged(reader, weak); };
  }
  // deliver and deliverError for a source that may outlive the copy: once the copy is gone or
  // disposed they do nothing.
  std::function<void(const SourceRows&)> resultSink() const {
    return [weak = std::weak_ptr<State>(_s)](const SourceRows& result) {
      if (auto s = weak.lock(); s && s->live) State::admitRead(s, result.since, result.rows);
    };
  }
  std::function<void(std::exception_ptr)> errorSink() const {
    return [weak = std::weak_ptr<State>(_s)](std::exception_ptr error) {
      if (auto s = weak.lock(); s && s->live) State::fail(s, std::move(error));
    };
  }
  // Reads the rows through the reader and delivers them as a source result.
  QCoro::Task<void> refresh() {
    if (!_s->reader) co_return;
    const std::shared_ptr<State> s = _s;
    const qint64 since = s->writes->generation();
    V rows = co_await s->reader();
    if (s->live) State::admitRead(s, since, std::move(rows));
  }
  // The copy is no longer the live one: results still under way are ignored.
  void dispose() { _s->live = false; }

 protected:
  // Shows `next` at once and starts `write`; a failure rolls back and is reported.
  void optimistic(V next, Write write) {
    auto task = State::persist(_s, std::move(next), std::move(write));
    detail_reportOnFailure(std::move(task));
  }
  // The same, but the write's failure reaches the caller (after the rollback), unreported.
  QCoro::Task<void> optimisticAsync(V next, Write write) { return State::persist(_s, std::move(next), std::move(write)); }
  // Shows a value that a committed write produced, bypassing the hold-back of source results.
  void applyWritten(V next) { State::apply(_s, std::move(next)); }

 private:
  struct State {
    std::optional<V> value;
    CopyStatus status = CopyStatus::loading;
    std::exception_ptr error;
    qint64 version = 0;  // raised by every applied value: the identity of "the very list"
    bool live = true;
    std::unique_ptr<WriteTracker> writes;
    Reader reader;
    CopyListeners listeners;

    static void apply(const std::shared_ptr<State>& s, V next) {
      const bool differs = !s->value || !(*s->value == next);
      s->value = std::move(next);
      s->status = CopyStatus::data;
      s->error = nullptr;
      ++s->version;
      if (differs) s->listeners.notify();
    }

    static void fail(const std::shared_ptr<State>& s, std::exception_ptr error) {
      std::optional<V> old = std::move(s->value);
      s->value.reset();
      s->status = CopyStatus::error;
      s->error = std::move(error);
      ++s->version;
      if (old) s->listeners.notify();
    }

    static QCoro::Task<void> persist(std::shared_ptr<State> s, V next, Write write) {
      std::optional<V> previous = s->value;
      apply(s, std::move(next));
      const qint64 shown = s->version;
      s->writes->started();
      std::exception_ptr failure;
      try {
        co_await write();
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && s->version == shown) {
        if (previous) {
          apply(s, std::move(*previous));
        } else {
          // Nothing was shown before: back to the state without a value.
          s->value.reset();
          s->status = CopyStatus::loading;
          ++s->version;
          s->listeners.notify();
        }
      }
      s->writes->ended();
      if (failure) std::rethrow_exception(failure);
    }

    // Rows read since generation `since`: shown unless a write is pending (read again once all
    // have ended) or one started during the read (read again now).
    static void admitRead(const std::shared_ptr<State>& s, qint64 since, V rows) {
      if (s->writes->admit(since)) {
        apply(s, std::move(rows));
      } else if (s->writes->pending() == 0) {
        reread(s);  // a write started and ended during the read
      }
    }
    static QCoro::Task<SourceRows> tagged(Reader reader, std::weak_ptr<State> weak) {
      qint64 since = 0;
      if (auto s = weak.lock()) since = s->writes->generation();
      V rows = co_await reader();
      co_return SourceRows{since, std::move(rows)};
    }

    static QCoro::Task<void> rereadTask(std::shared_ptr<State> s) {
      const qint64 since = s->writes->generation();
      // A disposed copy reads nothing: its store may already be gone.
      if (!s->live || !s->reader) co_return;
      try {
        V rows = co_await s->reader();
        if (!s->live) co_return;
        admitRead(s, since, std::move(rows));
      } catch (...) {
        if (s->live) reportReread(std::current_exception());
      }
    }
    static void reread(const std::shared_ptr<State>& s) { rereadTask(s); }
  };

  static void detail_reportOnFailure(QCoro::Task<void> task) { reportWhenDone(std::move(task)); }
  static QCoro::Task<void> reportWhenDone(QCoro::Task<void> task) {
    try {
      co_await std::move(task);
    } catch (...) {
      reportOptimisticFailure(std::current_exception());
    }
  }
  static const V& emptyValue() {
    static const V empty{};
    return empty;
  }

  std::shared_ptr<State> _s;
};

}  // namespace ov
