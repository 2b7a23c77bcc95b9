#pragma once

// The writer connection's log checkpoints. SQLite copies the log back into the database file (a
// checkpoint, with two flushes to the disk) inside the commit that grew it past 1,000 pages; here
// the commit only counts the log's pages and the writer copies it back once it has nothing else
// to do, so the caller of a large write does not wait for it. A commit that leaves the log past
// 16,000 pages (writes that never let the writer idle) is still followed by one at once. Nothing
// committed depends on it: a commit is in the log when it returns.

struct sqlite3;

namespace ov::detail {

// Writer thread. `owner` names the writer (its worker); `db` is its open connection.
void watchLog(const void* owner, sqlite3* db);
// Before the connection closes.
void unwatchLog(const void* owner);
// Once the writer's queue has run empty after a job.
void checkpointIfDue(const void* owner);

// A log hook put in place of the one `watchLog` installs passes each commit on to this, and
// `restoreLogHook` puts that one back.
void logCommitted(sqlite3* db, const char* name, int pages);
void restoreLogHook(sqlite3* db);

}  // namespace ov::detail
