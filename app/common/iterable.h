#pragma once

// Collection helpers that produce new values and leave the old ones unchanged.

#include <QList>
#include <QString>

#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

namespace ov {

// A copy of the list with the first element that satisfies `test` replaced by `item`; when none
// does, `item` goes first.
template <class T, class Test>
QList<T> copyAndPut(const QList<T>& list, const T& item, Test&& test) {
  QList<T> copy = list;
  for (qsizetype i = 0; i < copy.size(); ++i) {
    if (test(copy[i])) {
      copy[i] = item;
      return copy;
    }
  }
  copy.prepend(item);
  return copy;
}

// A copy of the list with the element at oldIndex moved to newIndex, counted in the list
// without it (a drag of one item).
template <class T>
QList<T> copyAndReorder(const QList<T>& list, qsizetype oldIndex, qsizetype newIndex) {
  QList<T> copy = list;
  T item = copy.takeAt(oldIndex);
  copy.insert(newIndex, std::move(item));
  return copy;
}

// The last element, or the empty (default) value for an empty list; the traffic history's newest
// sample without a test for emptiness.
template <class T>
T safeLast(const QList<T>& list) {
  return list.isEmpty() ? T{} : list.last();
}

namespace detail {
template <class V>
bool isNullValue(const V& v) {
  // An optional (spelt out: record.h has its own IsOptional trait in this namespace).
  if constexpr (requires {
                  typename V::value_type;
                  requires std::is_same_v<V, std::optional<typename V::value_type>>;
                }) {
    return !v.has_value();
  } else if constexpr (std::is_pointer_v<V>) {
    return v == nullptr;
  } else if constexpr (requires { v.get(); static_cast<bool>(v); }) {  // smart pointers
    return !static_cast<bool>(v);
  } else {
    return false;
  }
}
}  // namespace detail

// The value under `key`, computed once by `compute` when the key is missing or holds null (an
// empty optional or pointer). Works on QHash, QMap and std maps keyed by text.
template <class Map, class Compute>
auto& updateCacheValue(Map& map, const QString& key, Compute&& compute) {
  auto valueOf = [](auto it) -> auto& {
    if constexpr (requires { it.value(); }) {
      return it.value();
    } else {
      return it->second;
    }
  };
  auto it = map.find(key);
  if (it == map.end() || detail::isNullValue(valueOf(it))) {
    auto value = compute();
    if constexpr (requires { map.insert_or_assign(key, std::move(value)); }) {
      it = map.insert_or_assign(key, std::move(value)).first;
    } else {
      it = map.insert(key, std::move(value));
    }
  }
  return valueOf(it);
}

// A lazy sequence of lists of at most `size` consecutive items (900: the most keys one database
// statement takes); every list but the last is full, an empty source gives none. The source is
// walked once, one chunk per step.
template <std::ranges::input_range R>
class Chunks {
 public:
  using Item = std::ranges::range_value_t<R>;

  Chunks(R range, qsizetype size) : _range(std::move(range)), _size(size) {}

  class iterator {
   public:
    using value_type = QList<Item>;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(Chunks* owner) : _owner(owner) { fill(); }
    const QList<Item>& operator*() const { return _chunk; }
    iterator& operator++() {
      fill();
      return *this;
    }
    void operator++(int) { fill(); }
    bool operator==(std::default_sentinel_t) const { return _done; }

   private:
    void fill() {
      _chunk.clear();
      while (_chunk.size() < _owner->_size && _owner->_it != std::ranges::end(_owner->_range)) {
        _chunk.push_back(*_owner->_it);
        ++_owner->_it;
      }
      _done = _chunk.isEmpty();
    }
    Chunks* _owner = nullptr;
    QList<Item> _chunk;
    bool _done = true;
  };

  iterator begin() {
    _it = std::ranges::begin(_range);
    return iterator(this);
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  R _range;
  qsizetype _size;
  std::ranges::iterator_t<R> _it;
};

template <std::ranges::viewable_range R>
auto chunks(R&& range, qsizetype size = 900) {
  return Chunks<std::views::all_t<R>>(std::views::all(std::forward<R>(range)), size);
}

// For a list fed by snapshots while the user is not following it: the entries that the newer
// snapshot dropped from its head stay in front of it, up to `max` entries in all. `same` tells
// whether two entries are the same entry (identity for shared pointers, the default).
template <class T, class Same = std::equal_to<>>
QList<T> retainTrimmedHead(const QList<T>& previous, const QList<T>& next, qsizetype max, Same same = {}) {
  if (previous.isEmpty() || next.isEmpty()) return next;
  qsizetype at = previous.size();
  for (qsizetype i = 0; i < previous.size(); ++i) {
    if (same(previous[i], next.front())) {
      at = i;
      break;
    }
  }
  if (at == 0) return next;
  QList<T> out = previous.mid(0, std::min(at, max));
  for (qsizetype i = 0; i < next.size() && out.size() < max; ++i) out.push_back(next[i]);
  return out;
}

// Removes the value when the set holds it, else adds it.
template <class Set, class V>
void addOrRemove(Set& set, const V& value) {
  if (set.contains(value)) {
    set.remove(value);
  } else {
    set.insert(value);
  }
}

}  // namespace ov
