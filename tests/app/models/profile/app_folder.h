#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/common/path.h"

namespace ov::testing {

// A fresh data, cache and temporary folder installed as the app's paths for one test.
class ScopedAppFolder {
 public:
  ScopedAppFolder() {
    const QString root = _dir.path();
    AppDirectories d;
    d.supportDirectory = [root] { return root + QStringLiteral("/data"); };
    d.downloadDirectory = [root] { return root + QStringLiteral("/downloads"); };
    d.temporaryDirectory = [root] { return root + QStringLiteral("/temp"); };
    d.cacheDirectory = [root] { return root + QStringLiteral("/cache"); };
    _previous = setAppPath(std::make_shared<AppPath>(d));
  }
  ~ScopedAppFolder() { setAppPath(_previous); }
  ScopedAppFolder(const ScopedAppFolder&) = delete;
  ScopedAppFolder& operator=(const ScopedAppFolder&) = delete;

  QString root() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
  std::shared_ptr<AppPath> _previous;
};

}  // namespace ov::testing
