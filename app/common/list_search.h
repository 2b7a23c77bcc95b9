#pragma once

// The search of a long list that a page shows. Each item's lower-cased texts are joined once per
// item list, on workers from the build that first shows the list, in slices of a few thousand
// items, each slice into one buffer (an item's text and a line feed after it), so that a keystroke
// only searches and a list dropped frees a few buffers. A keystroke that comes while slices are
// still joining searches each slice as it is ready, in order, and joins itself those no worker has
// begun. A query searched lately takes its kept matches; any other searches the fewest kept matches
// of a query it narrows (each of whose terms lies inside one of its own), else every item.

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "app/common/search.h"

namespace ov {

// The workers of the list searches: half the machine's threads, so that the UI thread and the
// program's other work keep cores of their own.
QThreadPool& listSearchPool();
// Lower-cases `text` from `from` on as SearchQuery::textOf lower-cases each text.
void lowerSearchText(QString& text, qsizetype from);

template <class T>
class ListSearch {
 public:
  // Appends an item's texts to the string, a line feed between two, in any case. Called on
  // workers: it reads the item alone.
  using TextOf = std::function<void(const T&, QString&)>;

  ListSearch() = default;
  ListSearch(const ListSearch&) = delete;
  ListSearch& operator=(const ListSearch&) = delete;
  ~ListSearch() { drop(); }

  // Begins joining the texts of `items` unless they are the list joined already.
  void prepare(const QList<T>& items, const TextOf& textOf) {
    if (_items.isSharedWith(items) && _count == items.size()) return;
    drop();
    _items = items;
    _count = items.size();
    if (items.isEmpty()) return;
    _stop = std::make_shared<std::atomic_bool>(false);
    const qsizetype slices = std::max<qsizetype>(1, (items.size() + kSlice - 1) / kSlice);
    for (qsizetype s = 0; s < slices; ++s) {
      const qsizetype from = items.size() * s / slices, to = items.size() * (s + 1) / slices;
      _slices.push_back(
          Slice{from, QtConcurrent::run(&listSearchPool(), joined, items, from, to, textOf, _stop), {}, {}});
    }
  }

  // The indices of the prepared items that match `query` (which has terms), in order.
  const QList<qsizetype>& matches(const SearchQuery& query) {
    auto kept = std::find_if(_recent.begin(), _recent.end(), [&](const Matches& m) { return m.query == query; });
    if (kept != _recent.end()) {
      std::rotate(kept, kept + 1, _recent.end());
      return _recent.back().indices;
    }
    const Matches* base = nullptr;
    for (const Matches& m : _recent)
      if (narrows(m.query, query) && (!base || m.indices.size() < base->indices.size())) base = &m;
    Matches next{query, {}};
    if (base) {
      // Indices ascend: the slice holding each is found walking forward.
      size_t s = 0;
      for (const qsizetype i : base->indices) {
        while (_slices[s].from + ready(_slices[s]).ends.size() <= i) ++s;
        if (holdsAll(itemText(_slices[s], i - _slices[s].from), query.terms(), 0)) next.indices.append(i);
      }
    } else {
      for (Slice& slice : _slices) {
        ready(slice);
        searchSlice(slice, query, next.indices);
      }
    }
    _recent.push_back(std::move(next));
    // The oldest go first once the kept indices outnumber twice the items; the latest stays.
    qsizetype total = 0;
    for (const Matches& m : _recent) total += m.indices.size();
    while (_recent.size() > 1 && (_recent.size() > kRecentQueries || total > 2 * _count)) {
      total -= _recent.front().indices.size();
      _recent.erase(_recent.begin());
    }
    return _recent.back().indices;
  }

  // Forgets the list; workers still joining it stop early.
  void drop() {
    if (_stop) _stop->store(true, std::memory_order_relaxed);
    _stop.reset();
    _slices.clear();
    _recent.clear();
    _items = {};
    _count = 0;
  }

 private:
  struct Texts {
    QString text;           // each item's text lower-cased, then a line feed
    QList<qsizetype> ends;  // per item, the offset of its line feed in `text`
  };
  struct Slice {
    qsizetype from;          // the index of its first item
    QFuture<Texts> joining;  // while a worker joins it
    Texts texts;             // once taken from the worker
    bool taken = false;
  };
  struct Matches {
    SearchQuery query;
    QList<qsizetype> indices;  // into the items, in order
  };
  static constexpr qsizetype kSlice = 4096;
  static constexpr size_t kRecentQueries = 16;

  // The texts of items [from, to). Runs on a worker: the items are a shared copy, and the texts a
  // function of the item alone. Stops early once the search no longer wants them.
  static Texts joined(const QList<T>& items, qsizetype from, qsizetype to, const TextOf& textOf,
                      const std::shared_ptr<std::atomic_bool>& stop) {
    Texts out;
    out.ends.reserve(to - from);
    out.text.reserve((to - from) * 48);  // about a rule line and its keyword an item
    for (qsizetype i = from; i < to; ++i) {
      if (((i - from) & 1023) == 0 && stop->load(std::memory_order_relaxed)) break;
      const qsizetype at = out.text.size();
      textOf(items[i], out.text);
      lowerSearchText(out.text, at);
      out.ends.append(out.text.size());
      out.text += u'\n';
    }
    return out;
  }
  // The slice's texts, waiting for its worker (or joining them here when none has begun).
  static Texts& ready(Slice& slice) {
    if (!slice.taken) {
      slice.texts = slice.joining.takeResult();
      slice.joining = {};
      slice.taken = true;
    }
    return slice.texts;
  }
  static QStringView itemText(const Slice& slice, qsizetype i) {
    const Texts& t = slice.texts;
    const qsizetype start = i == 0 ? 0 : t.ends[i - 1] + 1;
    return QStringView(t.text).sliced(start, t.ends[i] - start);
  }
  static bool holdsAll(QStringView text, const QStringList& terms, qsizetype skip) {
    for (qsizetype k = skip; k < terms.size(); ++k)
      if (!text.contains(terms[k])) return false;
    return true;
  }
  // Finds the first term across the slice's whole text and tests the rest in the items it lies
  // in; no term holds a line feed, so none lies across two items.
  static void searchSlice(const Slice& slice, const SearchQuery& query, QList<qsizetype>& out) {
    const QStringView all(slice.texts.text);
    const QList<qsizetype>& ends = slice.texts.ends;
    const QString& first = query.terms().front();
    qsizetype pos = 0, item = 0;
    while (item < ends.size()) {
      const qsizetype hit = all.indexOf(first, pos);
      if (hit < 0) break;
      item = std::lower_bound(ends.begin() + item, ends.end(), hit) - ends.begin();
      if (holdsAll(itemText(slice, item), query.terms(), 1)) out.append(slice.from + item);
      pos = ends[item] + 1;
      ++item;
    }
  }
  // Whether every item `next` matches also matches `last`.
  static bool narrows(const SearchQuery& last, const SearchQuery& next) {
    for (const QString& term : last.terms()) {
      const bool inside =
          std::any_of(next.terms().begin(), next.terms().end(), [&](const QString& n) { return n.contains(term); });
      if (!inside) return false;
    }
    return true;
  }

  QList<T> _items;  // shares the list the texts are made of
  qsizetype _count = 0;
  std::vector<Slice> _slices;
  std::shared_ptr<std::atomic_bool> _stop;  // tells the workers the list is no longer wanted
  std::vector<Matches> _recent;             // the latest last
};

}  // namespace ov
