#include "platform/native/gui/gui_thread.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

namespace ovplat::native::gui {

namespace {
QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }
}  // namespace

bool hasGuiApplication() { return guiApp() != nullptr; }

bool postToGuiThread(std::function<void()> job) {
  QGuiApplication* app = guiApp();
  if (!app) return false;
  return QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

bool runOnGuiThread(const std::function<void()>& job) {
  QGuiApplication* app = guiApp();
  if (!app) return false;
  if (QThread::currentThread() == app->thread()) {
    job();
    return true;
  }
  return QMetaObject::invokeMethod(app, job, Qt::BlockingQueuedConnection);
}

}  // namespace ovplat::native::gui
