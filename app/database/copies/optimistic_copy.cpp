/*
 * Supplies the parts of the optimistic copies that do not depend on the value type: the default
 * write runner and the failure reports.
 */
#include "app/database/copies/optimistic_copy.h"

#include "app/common/print.h"
#include "app/database/storage_notices.h"

namespace ov {

// The runner holds the database by reference, so the database must outlive it.
CopyWriteRunner databaseWriteRunner(Database& database) {
  // Not a coroutine lambda: the task holds no reference to this closure.
  return [&database](std::function<void(SqliteConnection&)> body) { return database.transaction(std::move(body)); };
}

void reportOptimisticFailure(const std::exception_ptr& error) {
  commonPrint().log(QStringLiteral("Optimistic database write failed: ") + compactError(error) + QStringLiteral(", ") +
                        errorTrace(error),
                    LogLevel::warning);
  raiseStorageNotice(QString::fromLatin1(kDatabaseWriteFailedTip), StorageNoticeLevel::error);
}

// Raises no banner, unlike a failed write: the shown value stays as it was and no change has been
// rolled back.
void reportReread(const std::exception_ptr& error) {
  commonPrint().log(
      QStringLiteral("Database read-back failed: ") + compactError(error) + QStringLiteral(", ") + errorTrace(error),
      LogLevel::warning);
}

}  // namespace ov
