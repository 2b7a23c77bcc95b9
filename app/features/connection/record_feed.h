#pragma once

// One list of records of the requests view: every record in the feed's order, the search text
// and the records it lets through, and the two flags whose conjunction holds the list still
// (following the newest end, and the pointer resting on it). Subtypes decide what holding means.
// UI loop only.

#include <QList>
#include <QString>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "app/common/search.h"

namespace ov {

template <class T>
class RecordFeed {
 public:
  using TextOf = std::function<QList<QString>(const T&)>;
  explicit RecordFeed(TextOf textOf) : _textOf(std::move(textOf)) {}
  virtual ~RecordFeed() = default;
  RecordFeed(const RecordFeed&) = delete;
  RecordFeed& operator=(const RecordFeed&) = delete;

  int addListener(std::function<void()> listener) {
    _listeners.emplace(_nextListener, std::move(listener));
    return _nextListener++;
  }
  void removeListener(int id) { _listeners.erase(id); }

  const QList<T>& items() const { return _items; }
  // A different list object replaces the items and notifies; the same one changes nothing.
  void setItems(QList<T> items) {
    if (items.isSharedWith(_items) || (items.isEmpty() && _items.isEmpty() && items.constData() == _items.constData()))
      return;
    _items = std::move(items);
    _shown.reset();
    notify();
  }
  const QString& query() const { return _query; }
  void search(const QString& text) {
    if (text == _query) return;
    _query = text;
    _search = SearchQuery(text);
    _shown.reset();
    notify();
  }
  bool isSearching() const { return !_search.isEmpty(); }
  // The items the search lets through, in order; the items themselves when not searching.
  const QList<T>& shown() const {
    if (!isSearching()) return _items;
    if (!_shown) {
      QList<T> passing;
      for (const T& item : _items) {
        SearchTexts texts;
        for (const QString& t : _textOf(item)) texts.append(t);
        if (_search.matches(texts)) passing.append(item);
      }
      _shown = std::move(passing);
    }
    return *_shown;
  }

  bool following() const { return _following; }
  void setFollowing(bool following) {
    if (following == _following) return;
    const bool wasHeld = held();
    _following = following;
    holdChanged(wasHeld);
    notify();
  }
  bool hovered() const { return _hovered; }
  // No notification: a hold that ends may publish items, which does.
  void setHovered(bool hovered) {
    if (hovered == _hovered) return;
    const bool wasHeld = held();
    _hovered = hovered;
    holdChanged(wasHeld);
  }
  bool held() const { return _hovered && _following; }

 protected:
  virtual void onHold() {}
  virtual void onRelease() {}
  void notify() {
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners) listener();
  }

 private:
  void holdChanged(bool wasHeld) {
    const bool now = held();
    if (now == wasHeld) return;
    if (now)
      onHold();
    else
      onRelease();
  }

  TextOf _textOf;
  QList<T> _items;
  QString _query;
  SearchQuery _search;
  mutable std::optional<QList<T>> _shown;
  bool _following = true;
  bool _hovered = false;
  std::map<int, std::function<void()>> _listeners;
  int _nextListener = 1;
};

// The record nearest to fraction × (n − 1), halves away from zero; none for an empty list.
template <class T>
std::optional<T> recordAtFraction(const QList<T>& records, double fraction) {
  if (records.isEmpty()) return std::nullopt;
  const qsizetype i = qsizetype(std::round(fraction * double(records.size() - 1)));
  return records[std::clamp<qsizetype>(i, 0, records.size() - 1)];
}

}  // namespace ov
