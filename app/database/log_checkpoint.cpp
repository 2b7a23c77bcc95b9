#include "app/database/log_checkpoint.h"

#include <sqlite3.h>

#include <map>
#include <mutex>

namespace ov::detail {

namespace {

constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointHardPages = 16000;

struct LogState {
  sqlite3* db = nullptr;
  int pages = 0;  // in the log since its last checkpoint
};

// Each writer's state, touched by its own thread; the lock guards the map's shape.
std::mutex& logsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<const void*, LogState>& logs() {
  static std::map<const void*, LogState> states;
  return states;
}

LogState* stateOf(sqlite3* db) {
  std::lock_guard lock(logsMutex());
  for (auto& [owner, state] : logs())
    if (state.db == db) return &state;
  return nullptr;
}

void count(LogState& state, sqlite3* db, const char* name, int pages) {
  if (pages >= kCheckpointHardPages) {
    int left = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &left, &copied) == SQLITE_OK) pages = left - copied;
  }
  state.pages = pages;
}

int onCommit(void* state, sqlite3* db, const char* name, int pages) {
  count(*static_cast<LogState*>(state), db, name, pages);
  return SQLITE_OK;
}

}  // namespace

void watchLog(const void* owner, sqlite3* db) {
  LogState* state = nullptr;
  {
    std::lock_guard lock(logsMutex());
    state = &logs()[owner];  // map nodes stay where they are
    *state = LogState{db, 0};
  }
  sqlite3_wal_hook(db, &onCommit, state);
}

void unwatchLog(const void* owner) {
  std::lock_guard lock(logsMutex());
  const auto it = logs().find(owner);
  if (it == logs().end()) return;
  // The hook holds the state's address: off the connection before the state goes.
  if (it->second.db) sqlite3_wal_hook(it->second.db, nullptr, nullptr);
  logs().erase(it);
}

void checkpointIfDue(const void* owner) {
  LogState* state = nullptr;
  {
    std::lock_guard lock(logsMutex());
    const auto it = logs().find(owner);
    if (it == logs().end()) return;
    state = &it->second;
  }
  if (!state->db || state->pages < kCheckpointPages) return;
  state->pages = 0;
  // A failure (readers holding the log, a full disk) leaves the log for the next one.
  sqlite3_wal_checkpoint_v2(state->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void logCommitted(sqlite3* db, const char* name, int pages) {
  if (LogState* state = stateOf(db)) {
    count(*state, db, name, pages);
  } else if (pages >= kCheckpointPages) {
    // A connection nobody watches: SQLite's own rule.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

void restoreLogHook(sqlite3* db) {
  if (LogState* state = stateOf(db)) {
    sqlite3_wal_hook(db, &onCommit, state);
  } else {
    sqlite3_wal_autocheckpoint(db, kCheckpointPages);
  }
}

}  // namespace ov::detail
