/*
 * Passes a notice from whichever thread raises it to the log and then to one process-wide sink,
 * which runs on the application object's thread, or on the caller's when no application object
 * exists.
 */
#include "app/database/storage_notices.h"

#include "app/common/print.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace ov {

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

StorageNoticeSink& sinkSlot() {
  static StorageNoticeSink sink;
  return sink;
}

void deliver(const QString& text, StorageNoticeLevel level) {
  // The sink is copied under the lock and called after it is released, so a sink that raises
  // another notice or replaces itself does not deadlock on the non-recursive mutex.
  StorageNoticeSink sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkSlot();
  }
  if (sink) sink(text, level);
}

}  // namespace

StorageNoticeSink setStorageNoticeSink(StorageNoticeSink sink) {
  std::lock_guard lock(sinkMutex());
  StorageNoticeSink previous = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return previous;
}

void raiseStorageNotice(const QString& text, StorageNoticeLevel level) {
  if (text.isEmpty()) return;
  commonPrint().log(QStringLiteral("banner: ") + text, LogLevel::info);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() == QThread::currentThread()) {
    deliver(text, level);
    return;
  }
  // The queued call looks the sink up when it runs, so a sink installed in the meantime gets this
  // notice.
  QMetaObject::invokeMethod(app, [text, level] { deliver(text, level); }, Qt::QueuedConnection);
}

QString upgradeBackupNotice(const QString& backupPath) {
  return QStringLiteral("The database was upgraded from an older app version; a copy of the old file was kept at ") +
         backupPath;
}

}  // namespace ov
