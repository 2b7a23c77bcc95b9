#pragma once

// Wipes what the app keeps locally so that the next start begins from nothing: the stored
// preferences, the database file with its "-wal" and "-shm" files, and the profiles folder.
// Nothing else is touched, and nothing outside the data folder.

#include <QCoro/QCoroTask>

#include <functional>

namespace ov {

class AppPath;
class Database;

// Raised when a path to remove does not lie inside the data folder (a link out of it, say).
class ClearAppDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `clearPreferences` empties the preferences store. A failure to close the database is logged
// ("close database failed: ...") and the wipe goes on; any other failure ends it.
QCoro::Task<void> clearAppData(Database& database, const AppPath& paths,
                               std::function<QCoro::Task<void>()> clearPreferences);

}  // namespace ov
