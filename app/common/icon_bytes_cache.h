#pragma once

// Icon bytes in least-recently-used order, up to a total size. An empty value records that a
// key has no bytes (a payload that did not decode is not decoded again).

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <list>
#include <optional>
#include <unordered_map>

namespace ov {

class IconBytesCache final {
 public:
  static constexpr qint64 kDefaultLimit = 16 * 1024 * 1024;

  explicit IconBytesCache(qint64 limit = kDefaultLimit) : _limit(limit) {}

  // The bytes of a present key, which becomes the most recent; none for a missing key.
  std::optional<QByteArray> get(const QString& key);
  // Membership, without reordering.
  bool contains(const QString& key) const { return _index.count(key) > 0; }
  // Replaces the key's entry; an entry longer than the limit is not kept. The oldest entries go
  // while the total is over the limit.
  void put(const QString& key, QByteArray bytes);
  void remove(const QString& key);
  qint64 totalBytes() const { return _total; }
  size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    QString key;
    QByteArray bytes;
  };
  struct KeyHash {
    size_t operator()(const QString& k) const { return qHash(k); }
  };
  qint64 _limit;
  qint64 _total = 0;
  std::list<Entry> _entries;  // oldest first
  std::unordered_map<QString, std::list<Entry>::iterator, KeyHash> _index;
};

// The process-wide caches, created on first use: inline icons by their whole text, remote icons
// by their address. UI thread only.
IconBytesCache& decodedIconBytes();
IconBytesCache& remoteIconBytes();

}  // namespace ov
