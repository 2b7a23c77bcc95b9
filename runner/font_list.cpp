#include "runner/font_list.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace ovrunner {

std::future<QStringList> startFontList() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    std::promise<QStringList> none;
    none.set_value({});
    return none.get_future();
  }
  return std::async(std::launch::async, [] { return QFontDatabase::families(); });
}

}  // namespace ovrunner
