#pragma once

#include <QHash>
#include <QList>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace ov {

// Hash for the app's enumerations, found by argument-dependent lookup from QHash.
template <class E>
  requires std::is_enum_v<E>
size_t qHash(E e, size_t seed = 0) noexcept {
  return ::qHash(static_cast<std::underlying_type_t<E>>(e), seed);
}

// A map that keeps insertion order. Setting an existing key replaces its value in place; a new
// key goes to the end. Equality is by entries, regardless of order. Cheap to copy (the storage
// is implicitly shared), so records can hold it by value.
template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
  }

  qsizetype size() const { return _entries.size(); }
  bool isEmpty() const { return _entries.isEmpty(); }
  bool contains(const K& key) const { return _index.contains(key); }

  const V* find(const K& key) const {
    auto it = _index.constFind(key);
    return it == _index.cend() ? nullptr : &_entries[*it].second;
  }
  V value(const K& key, const V& fallback = V()) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }

  void insert(const K& key, V value) {
    auto it = _index.constFind(key);
    if (it != _index.cend()) {
      _entries[*it].second = std::move(value);
      return;
    }
    _index.insert(key, _entries.size());
    _entries.append(Entry(key, std::move(value)));
  }

  bool remove(const K& key) {
    auto it = _index.constFind(key);
    if (it == _index.cend()) return false;
    _entries.removeAt(*it);
    reindex();
    return true;
  }

  QList<K> keys() const {
    QList<K> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.append(e.first);
    return out;
  }
  QList<V> values() const {
    QList<V> out;
    out.reserve(_entries.size());
    for (const auto& e : _entries) out.append(e.second);
    return out;
  }
  const QList<Entry>& entries() const { return _entries; }
  auto begin() const { return _entries.cbegin(); }
  auto end() const { return _entries.cend(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& e : a._entries) {
      const V* other = b.find(e.first);
      if (!other || !(*other == e.second)) return false;
    }
    return true;
  }

 private:
  void reindex() {
    _index.clear();
    for (qsizetype i = 0; i < _entries.size(); ++i) _index.insert(_entries[i].first, i);
  }

  QList<Entry> _entries;
  QHash<K, qsizetype> _index;
};

// A set that keeps insertion order; equality by members, regardless of order.
template <class T>
class OrderedSet {
 public:
  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> items) {
    for (const auto& i : items) insert(i);
  }
  template <class It>
  OrderedSet(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  qsizetype size() const { return _items.size(); }
  bool isEmpty() const { return _items.isEmpty(); }
  bool contains(const T& item) const { return _index.contains(item); }

  // Returns false when the item was already present.
  bool insert(const T& item) {
    if (_index.contains(item)) return false;
    _index.insert(item, _items.size());
    _items.append(item);
    return true;
  }
  bool remove(const T& item) {
    if (!_index.contains(item)) return false;
    _items.removeAt(_index.value(item));
    _index.clear();
    for (qsizetype i = 0; i < _items.size(); ++i) _index.insert(_items[i], i);
    return true;
  }

  const QList<T>& items() const { return _items; }
  auto begin() const { return _items.cbegin(); }
  auto end() const { return _items.cend(); }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
    if (a.size() != b.size()) return false;
    for (const auto& i : a._items)
      if (!b.contains(i)) return false;
    return true;
  }

 private:
  QList<T> _items;
  QHash<T, qsizetype> _index;
};

}  // namespace ov
