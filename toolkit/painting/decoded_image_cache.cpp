/*
 * Decodes images to a bounded size and keeps the results in a least-recently-used cache. A hit
 * moves its entry to the back of the list; a miss decodes, appends and evicts from the front. The
 * list holds the images and the index holds iterators into it, so both must change together.
 */
#include "toolkit/painting/decoded_image_cache.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace tk {

QSize boundedDecodeSize(QSize source, int limit) {
  if (source.isEmpty() || limit <= 0) return {};
  // For 4000 x 3000 and a limit of 1000 the factors are 1, 0.25 and 0.33, so the result is 1000 x
  // 750.
  const double scale = std::min({1.0, double(limit) / source.width(), double(limit) / source.height()});
  if (scale >= 1) return source;
  return {std::max(1, int(std::lround(source.width() * scale))), std::max(1, int(std::lround(source.height() * scale)))};
}

QImage decodeImageWithin(const QByteArray& bytes, int limit) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize source = reader.size();
  if (source.isValid()) reader.setScaledSize(boundedDecodeSize(source, limit));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Readers that cannot scale while decoding give the full image.
  const QSize want = boundedDecodeSize(image.size(), limit);
  if (image.size() != want) image = image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

size_t DecodedImageCache::KeyHash::operator()(const Key& k) const { return qHash(k.bytes) ^ std::hash<int>{}(k.limit); }

QImage DecodedImageCache::get(const QByteArray& bytes, int limit) {
  const Key key{bytes, limit};
  if (const auto it = _index.find(key); it != _index.end()) {
    // Splicing relinks the node without invalidating iterators, so the index needs no update.
    _entries.splice(_entries.end(), _entries, it->second);
    return it->second->image;
  }
  ++_decodes;
  _entries.push_back({key, _decoder(bytes, limit)});
  _index[key] = std::prev(_entries.end());
  while (_entries.size() > _max) {
    // The index entry goes first, as its key is read from the list node about to be freed.
    _index.erase(_entries.front().key);
    _entries.pop_front();
  }
  return _entries.back().image;
}

DecodedImageCache& DecodedImageCache::shared() {
  static DecodedImageCache cache;
  return cache;
}

}  // namespace tk
