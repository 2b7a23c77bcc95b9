#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace ov {

using SearchTexts = QList<std::optional<QString>>;

// A search text split into lower-case terms at runs of whitespace; an item matches when every
// term occurs somewhere in its texts (case-insensitive, inside words too).
class SearchQuery {
 public:
  SearchQuery() = default;
  explicit SearchQuery(const QString& text);

  const QStringList& terms() const { return _terms; }
  bool isEmpty() const { return _terms.isEmpty(); }

  // The present texts joined with a line feed, lower-cased.
  static QString textOf(const SearchTexts& texts);
  // True when every term occurs in `text`, which the caller gives in lower case.
  bool matchesText(const QString& text) const;
  // True when there are no terms, else matchesText(textOf(texts)).
  bool matches(const SearchTexts& texts) const;

  bool operator==(const SearchQuery&) const = default;

 private:
  QStringList _terms;
};

// Joined search texts attached to the items a view filters, so that each item's texts are joined
// once. Keyed by the item's identity, which only shared pointers have: an edited record is a new
// object and gets its text anew. Owned by the view, kept for its lifetime.
class SearchTextCache {
 public:
  template <class T, class Compute>
  const QString& textFor(const std::shared_ptr<T>& item, Compute&& compute) {
    auto it = _entries.find(item.get());
    if (it != _entries.end() && sameOwner(it->second.owner, item)) return it->second.text;
    pruneIfGrown();
    Entry& e = _entries[item.get()];
    e.owner = std::weak_ptr<const void>(item);
    e.text = compute();
    return e.text;
  }

  qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }

 private:
  struct Entry {
    std::weak_ptr<const void> owner;
    QString text;
  };
  template <class T>
  static bool sameOwner(const std::weak_ptr<const void>& owner, const std::shared_ptr<T>& item) {
    return !owner.expired() && !owner.owner_before(item) && !item.owner_before(owner);
  }
  // Entries of items that are gone are dropped whenever the cache has doubled since the last sweep.
  void pruneIfGrown();

  std::unordered_map<const void*, Entry> _entries;
  size_t _sweptAt = 64;
};

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

// The items whose texts match the query, lazily and in order; all of them when it has no terms.
// `textsOf` gives an item's SearchTexts; with a cache, the joined text of a shared-pointer item
// is computed once.
template <std::ranges::viewable_range R, class TextsOf>
auto whereMatches(R&& items, SearchQuery query, TextsOf textsOf, SearchTextCache* cache = nullptr) {
  return std::views::filter(std::forward<R>(items),
                            [query = std::move(query), textsOf = std::move(textsOf), cache](const auto& item) {
                              if (query.isEmpty()) return true;
                              using Item = std::decay_t<decltype(item)>;
                              if constexpr (detail::IsSharedPtr<Item>::value) {
                                if (cache) {
                                  return query.matchesText(
                                      cache->textFor(item, [&] { return SearchQuery::textOf(textsOf(item)); }));
                                }
                              }
                              return query.matchesText(SearchQuery::textOf(textsOf(item)));
                            });
}

}  // namespace ov
