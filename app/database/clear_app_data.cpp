/*
 * Removes the stored data in a fixed order: preferences first, then the database files once the
 * database has been closed, then the profiles folder. Each path that exists is checked against the
 * data folder before it is deleted, and a failed removal throws, with the earlier removals already
 * done.
 */
#include "app/database/clear_app_data.h"

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/database/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ov {

namespace {

// The path must name an entry directly or deeper inside the data folder, through no link.
void requireInside(const QString& dataDir, const QString& path) {
  const QString root = QFileInfo(dataDir).canonicalFilePath();
  const QFileInfo info(path);
  // The parent is resolved, not the path itself, so a link is judged by where it sits and not by
  // its target.
  const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
  // The added slash keeps siblings out: with root /a/data, a parent of /a/data2 does not match.
  if (root.isEmpty() || parent.isEmpty() || !(parent == root || parent.startsWith(root + u'/')))
    throw ClearAppDataError("Refusing to remove " + path.toStdString() + ": it is not inside the data folder");
}

void removeFile(const QString& dataDir, const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so isSymLink() is asked too. A path
  // that is simply absent counts as done.
  if (!info.exists() && !info.isSymLink()) return;
  requireInside(dataDir, path);
  if (info.isDir() && !info.isSymLink())
    throw ClearAppDataError("Refusing to remove " + path.toStdString() + ": it is a folder");
  if (!QFile::remove(path)) throw ClearAppDataError("Cannot remove " + path.toStdString());
}

}  // namespace

QCoro::Task<void> clearAppData(Database& database, const AppPath& paths,
                               std::function<QCoro::Task<void>()> clearPreferences) {
  co_await clearPreferences();
  try {
    co_await database.close();
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("close database failed: ") + QString::fromUtf8(error.what()), LogLevel::warning);
  }
  const QString dataDir = paths.homeDirPath();
  const QString db = paths.databasePath();
  removeFile(dataDir, db);
  removeFile(dataDir, db + QStringLiteral("-wal"));
  removeFile(dataDir, db + QStringLiteral("-shm"));
  const QString profiles = paths.profilesPath();
  const QFileInfo info(profiles);
  // Tested before exists(), which is also true for a link to an existing folder and would lead
  // into the recursive removal.
  if (info.isSymLink()) {
    // A link is removed as a link; what it points to is not the app's to delete.
    removeFile(dataDir, profiles);
  } else if (info.exists()) {
    requireInside(dataDir, profiles);
    if (!QDir(profiles).removeRecursively())
      throw ClearAppDataError("Cannot remove the folder " + profiles.toStdString());
  }
}

}  // namespace ov
