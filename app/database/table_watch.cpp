#include "app/database/table_watch.h"

#include "app/common/print.h"
#include "app/database/log_checkpoint.h"

#include <sqlite3.h>

#include <QMetaObject>

#include <map>

namespace ov {

namespace detail {

// Shared by the hooks on the writer thread and the TableChanges on the loop.
struct TableHookState {
  std::mutex mutex;
  QObject* context = nullptr;  // null once the TableChanges is gone
  std::function<void(const QSet<QString>&)> deliver;
  QSet<QString> pending;  // writer thread only: tables changed in the open transaction

  static void onUpdate(void* self, int, const char*, const char* table, sqlite3_int64) {
    static_cast<TableHookState*>(self)->pending.insert(QString::fromUtf8(table));
  }
  static void onRollback(void* self) { static_cast<TableHookState*>(self)->pending.clear(); }
  // Called after each commit, in place of the writer's log hook, which it passes the commit on to.
  static int onCommitted(void* self, sqlite3* db, const char* name, int pages) {
    auto* state = static_cast<TableHookState*>(self);
    logCommitted(db, name, pages);
    if (state->pending.isEmpty()) return SQLITE_OK;
    QSet<QString> tables = std::move(state->pending);
    state->pending.clear();
    std::lock_guard lock(state->mutex);
    if (state->context)
      QMetaObject::invokeMethod(
          state->context, [deliver = state->deliver, tables = std::move(tables)] { deliver(tables); },
          Qt::QueuedConnection);
    return SQLITE_OK;
  }
};

}  // namespace detail

TableChanges::TableChanges(Database& database)
    : _database(database),
      _context(std::make_unique<QObject>()),
      _hooks(std::make_shared<detail::TableHookState>()),
      _entries(std::make_shared<std::map<quint64, Entry>>()) {
  _hooks->context = _context.get();
  _hooks->deliver = [this](const QSet<QString>& tables) { deliver(tables); };
}

TableChanges::~TableChanges() {
  {
    std::lock_guard lock(_hooks->mutex);
    _hooks->context = nullptr;
  }
  if (!_hooked) return;
  // The job keeps the hook state alive until the hooks are off the connection.
  auto unhook = [hooks = _hooks](SqliteConnection& c) {
    sqlite3_update_hook(c.handle(), nullptr, nullptr);
    sqlite3_rollback_hook(c.handle(), nullptr, nullptr);
    detail::restoreLogHook(c.handle());
    (void)hooks;
  };
  [](QCoro::Task<void> task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception&) {
      // A closed database holds no connection, hence no hooks.
    }
  }(_database.run(std::move(unhook)));
}

void TableChanges::ensureHooked() {
  if (_hooked) return;
  _hooked = true;
  auto hook = [hooks = _hooks](SqliteConnection& c) {
    auto* state = hooks.get();
    sqlite3_update_hook(c.handle(), &detail::TableHookState::onUpdate, state);
    sqlite3_rollback_hook(c.handle(), &detail::TableHookState::onRollback, state);
    sqlite3_wal_hook(c.handle(), &detail::TableHookState::onCommitted, state);
  };
  QPointer<QObject> alive(_context.get());
  [](QCoro::Task<void> task, QPointer<QObject> alive, bool* hooked) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception& error) {
      // The connection did not open: the next subscription tries again.
      commonPrint().log(QStringLiteral("Table change hooks not installed: ") + compactError(error), LogLevel::warning);
      if (alive) *hooked = false;
    }
  }(_database.run(std::move(hook)), alive, &_hooked);
}

std::shared_ptr<void> TableChanges::subscribe(QSet<QString> tables, Listener listener) {
  ensureHooked();
  const quint64 key = _next++;
  _entries->emplace(key, Entry{std::move(tables), std::move(listener)});
  std::weak_ptr<std::map<quint64, Entry>> entries = _entries;
  return std::shared_ptr<void>(nullptr, [entries, key](void*) {
    if (auto map = entries.lock()) map->erase(key);
  });
}

void TableChanges::deliver(const QSet<QString>& tables) {
  // Listeners may subscribe or unsubscribe while called: call a snapshot of those present.
  QList<std::pair<quint64, Listener>> due;
  for (const auto& [key, entry] : *_entries)
    if (entry.tables.intersects(tables)) due.append({key, entry.listener});
  for (const auto& [key, listener] : due)
    if (_entries->count(key)) listener(tables);
}

std::shared_ptr<TableChanges> tableChanges(Database& database) {
  static std::map<Database*, std::weak_ptr<TableChanges>> registry;
  auto& slot = registry[&database];
  if (auto existing = slot.lock()) return existing;
  auto made = std::shared_ptr<TableChanges>(new TableChanges(database), [&database](TableChanges* changes) {
    delete changes;
    registry.erase(&database);
  });
  slot = made;
  return made;
}

}  // namespace ov
