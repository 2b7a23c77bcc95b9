/*
 * Emits a cached copy at once, even an expired one, so one call may deliver two files.
 */
#include "app/database/cached_file_stream.h"

namespace ov {

QCoro::Task<void> getFileStreamV2(FileCache& cache, QString url, std::function<void(const CachedFile&)> emit) {
  std::optional<CachedFile> cached;
  try {
    QCoro::Task<std::optional<CachedFile>> lookUp = cache.lookUp(url);
    cached = co_await std::move(lookUp);
  } catch (...) {
    cached.reset();
  }
  if (cached) emit(*cached);
  // A copy whose validTill equals now still counts as valid; only a strictly earlier time leads to
  // the download.
  if (cached && !(cached->validTill < DateTime::now())) co_return;
  try {
    QCoro::Task<CachedFile> download = cache.download(url, url);
    CachedFile fresh = co_await std::move(download);
    emit(fresh);
  } catch (...) {
    // The stream keeps what it emitted.
  }
}

}  // namespace ov
