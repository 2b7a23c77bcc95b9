/*
 * Keeps the entry list, its index by key and the byte total in step: get moves an entry to the
 * recent end, and put evicts from the other.
 */
#include "app/common/icon_bytes_cache.h"

namespace ov {

std::optional<QByteArray> IconBytesCache::get(const QString& key) {
  const auto it = _index.find(key);
  if (it == _index.end()) return std::nullopt;
  // Splicing relinks the node without copying, so the iterator stored in _index stays valid.
  _entries.splice(_entries.end(), _entries, it->second);
  return it->second->bytes;
}

void IconBytesCache::put(const QString& key, QByteArray bytes) {
  // Removing first keeps _total right on replacement; an oversized value therefore also drops the
  // old entry.
  remove(key);
  if (bytes.size() > _limit) return;
  _total += bytes.size();
  _entries.push_back({key, std::move(bytes)});
  _index[key] = std::prev(_entries.end());
  while (_total > _limit && !_entries.empty()) {
    _total -= _entries.front().bytes.size();
    // The index entry goes first, as its key is read from the node that pop_front destroys.
    _index.erase(_entries.front().key);
    _entries.pop_front();
  }
}

void IconBytesCache::remove(const QString& key) {
  const auto it = _index.find(key);
  if (it == _index.end()) return;
  _total -= it->second->bytes.size();
  _entries.erase(it->second);
  _index.erase(it);
}

IconBytesCache& decodedIconBytes() {
  static IconBytesCache cache;
  return cache;
}

IconBytesCache& remoteIconBytes() {
  static IconBytesCache cache;
  return cache;
}

}  // namespace ov
