#pragma once
// Raster images decoded from bytes at a bounded size, kept by the bytes they came from: two views
// of the same bytes share one decode.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <list>
#include <unordered_map>

namespace tk {

// The size an image of `source` pixels is decoded at to fit within `limit` x `limit`, keeping its
// aspect ratio, never enlarged; sides rounded, at least 1.
QSize boundedDecodeSize(QSize source, int limit);

// Decodes `bytes` (any format Qt reads) straight to at most `limit` x `limit` pixels; a null
// image when the bytes are no image.
QImage decodeImageWithin(const QByteArray& bytes, int limit);

class DecodedImageCache final {
 public:
  // Bytes to an image within a limit (null: no image); raster decoding unless told otherwise.
  using Decoder = std::function<QImage(const QByteArray& bytes, int limit)>;
  explicit DecodedImageCache(size_t maxEntries = 1000, Decoder decoder = decodeImageWithin)
      : _max(maxEntries), _decoder(std::move(decoder)) {}
  // The decode of these bytes at this limit, decoding them on first use. Failed decodes are
  // kept too (as null images), so bad bytes are not decoded again.
  QImage get(const QByteArray& bytes, int limit);
  int decodes() const { return _decodes; }
  size_t size() const { return _entries.size(); }
  // The cache the image views use. UI thread only.
  static DecodedImageCache& shared();

 private:
  struct Key {
    QByteArray bytes;
    int limit;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    Key key;
    QImage image;
  };
  size_t _max;
  Decoder _decoder;
  int _decodes = 0;
  std::list<Entry> _entries;  // least recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> _index;
};

}  // namespace tk
