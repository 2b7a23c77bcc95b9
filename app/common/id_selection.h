#pragma once

// Selections of list items by key: what "Select all" over the shown items leaves selected, and
// the selected keys among the items present (keys of items that are gone never count). Items
// come as any sized range: a list, or a view over one.

#include <QList>
#include <QSet>

#include <ranges>

namespace ov {

// The keys of `shown`, or none when every one of them is selected already.
template <class K, class Items, class KeyOf>
QSet<K> selectAllShown(const QSet<K>& selection, const Items& shown, const KeyOf& keyOf) {
  QSet<K> keys;
  keys.reserve(qsizetype(std::ranges::size(shown)));
  for (const auto& item : shown) keys.insert(keyOf(item));
  return selection.contains(keys) ? QSet<K>{} : keys;
}

// The selected keys among `items`.
template <class K, class Items, class KeyOf>
QSet<K> selectedAmong(const QSet<K>& selection, const Items& items, const KeyOf& keyOf) {
  if (selection.isEmpty()) return {};  // asked on each build; the list may be long
  QSet<K> out;
  for (const auto& item : items)
    if (const K k = keyOf(item); selection.contains(k)) out.insert(k);
  return out;
}

}  // namespace ov
