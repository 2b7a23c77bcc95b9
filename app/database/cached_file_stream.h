#pragma once

// A remote file read through the app's cache of downloaded files: first what is cached, then,
// when nothing is cached or the cached copy has expired, a fresh download.

#include "app/common/datetime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace ov {

struct CachedFile {
  QString path;        // the file on disk
  DateTime validTill;  // after this the copy is stale
};

// The cache of downloaded files, keyed by URL.
class FileCache {
 public:
  virtual ~FileCache() = default;
  // The cached file of the key, if any; may fail.
  virtual QCoro::Task<std::optional<CachedFile>> lookUp(QString key) = 0;
  // Downloads the URL into the cache under the key; fails as the download failed.
  virtual QCoro::Task<CachedFile> download(QString url, QString key) = 0;
};

// Emits the cached file of `url` when there is one, then the downloaded one when there was
// none or it was valid only until before now (app clock). A failed look-up counts as no cached
// file; a failed download ends the stream with what it emitted. Neither is logged, and the
// task always completes (the stream's close).
QCoro::Task<void> getFileStreamV2(FileCache& cache, QString url, std::function<void(const CachedFile&)> emit);

}  // namespace ov
