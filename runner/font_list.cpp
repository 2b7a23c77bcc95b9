#include "runner/font_list.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

namespace ovrunner {

std::shared_future<void> startFontConfiguration() {
  // The default configuration it makes is the one Qt's font database asks for later.
  return std::async(std::launch::async, [] { FcInit(); }).share();
}

std::future<QStringList> startFontList(std::shared_future<void> configured) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    std::promise<QStringList> none;
    none.set_value({});
    return none.get_future();
  }
  return std::async(std::launch::async, [configured = std::move(configured)] {
    if (configured.valid()) configured.wait();
    return QFontDatabase::families();
  });
}

}  // namespace ovrunner
