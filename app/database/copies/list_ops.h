#pragma once

// List work shared by the copies whose rows carry an `id` and a fractional `order` key.

#include "app/common/indexing.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace ov::copies {

// The entry's key; none when absent or empty.
template <typename T>
std::optional<QString> keyAt(const QList<T>& list, qsizetype i) {
  if (i < 0 || i >= list.size() || !list[i].order || list[i].order->isEmpty()) return std::nullopt;
  return list[i].order;
}

// The last key present in the list (entries without one are skipped).
template <typename T>
std::optional<QString> lastKey(const QList<T>& list) {
  for (qsizetype i = list.size() - 1; i >= 0; --i)
    if (const auto key = keyAt(list, i)) return key;
  return std::nullopt;
}

template <typename T>
QList<T> withoutIds(const QList<T>& list, const QSet<qint64>& ids) {
  QList<T> out;
  for (const T& entry : list)
    if (!ids.contains(entry.id)) out << entry;
  return out;
}

// The list with the entry at `oldIndex` moved to `newIndex` and keyed between its new
// neighbours; none for an index outside the list. `before` receives the entry as it was.
// Throws OrderKeyException when the neighbours' keys are out of order.
template <typename T>
std::optional<QList<T>> moved(const QList<T>& list, int oldIndex, int newIndex, T& before, QString& key) {
  if (oldIndex < 0 || oldIndex >= list.size() || newIndex < 0 || newIndex >= list.size()) return std::nullopt;
  QList<T> next = list;
  before = next.takeAt(oldIndex);
  next.insert(newIndex, before);
  key = indexing().generateKeyBetween(keyAt(next, newIndex - 1), keyAt(next, newIndex + 1));
  next[newIndex].order = key;
  return next;
}

// Each new entry right after the entry whose id is its key, keyed between the two neighbours;
// `added` receives the new entries in list order. Entries of `after` naming no id are ignored.
template <typename T, typename Prepare>
QList<T> insertedAfterEach(const QList<T>& list, const QHash<qint64, T>& after, QList<T>& added, Prepare prepare) {
  QList<T> next;
  for (qsizetype i = 0; i < list.size(); ++i) {
    next << list[i];
    const auto it = after.constFind(list[i].id);
    if (it == after.constEnd()) continue;
    T entry = *it;
    prepare(entry);
    entry.order = indexing().generateKeyBetween(keyAt(list, i), keyAt(list, i + 1));
    next << entry;
    added << entry;
  }
  return next;
}

}  // namespace ov::copies
