/*
 * Splits a search text into lower-case terms and tests an item by looking for each term in one
 * joined text of that item. The constructor lowers the query and textOf lowers the item, so
 * matchesText can use a plain case-sensitive search.
 */
#include "app/common/search.h"

#include "app/common/list_search.h"
#include "app/common/string.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace ov {

SearchQuery::SearchQuery(const QString& text) {
  const QString lower = text.toLower();
  QString current;
  for (const QChar c : lower) {
    if (isPatternWhitespace(c.unicode())) {
      if (!current.isEmpty()) _terms.push_back(std::exchange(current, QString()));
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) _terms.push_back(current);
}

namespace {

// Appends `s` lower-cased: ASCII by hand, anything else as QString::toLower maps it (code point
// by code point, so pieces lower-cased apart join to the whole lower-cased).
void appendLower(QString& out, const QString& s) {
  const auto* from = reinterpret_cast<const char16_t*>(s.constData());
  if (!std::all_of(from, from + s.size(), [](char16_t c) { return c < 0x80; })) {
    out += s.toLower();
    return;
  }
  const qsizetype at = out.size();
  out.resize(at + s.size());
  char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
  for (qsizetype i = 0; i < s.size(); ++i) to[i] = from[i] >= u'A' && from[i] <= u'Z' ? char16_t(from[i] + 32) : from[i];
}

}  // namespace

// Made in one string: this runs for every item of a long list a page searches.
QString SearchQuery::textOf(const SearchTexts& texts) {
  qsizetype size = 0;
  for (const auto& t : texts)
    if (t) size += t->size() + 1;
  QString out;
  out.reserve(size);
  bool first = true;
  for (const auto& t : texts) {
    if (!t) continue;
    // The line feed keeps a term from matching across two texts: "ab" is not found in "a" joined
    // with "b", because terms hold no whitespace.
    if (!std::exchange(first, false)) out += u'\n';
    appendLower(out, *t);
  }
  return out;
}

bool SearchQuery::matchesText(const QString& text) const {
  for (const QString& term : _terms) {
    if (!text.contains(term)) return false;
  }
  return true;
}

// Without terms the joined text is not built at all.
bool SearchQuery::matches(const SearchTexts& texts) const { return _terms.isEmpty() || matchesText(textOf(texts)); }

QThreadPool& listSearchPool() {
  static QThreadPool pool;
  static const bool sized = [] {
    // Half the ideal thread count, rounded down: 8 gives 4, and 1 gives 0, which is raised to 1.
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    return true;
  }();
  (void)sized;
  return pool;
}

// Lowers the tail in place and leaves the text before `from` as it is; `from` must lie within
// 0..size.
void lowerSearchText(QString& text, qsizetype from) {
  const qsizetype size = text.size() - from;
  const auto* at = reinterpret_cast<const char16_t*>(text.constData()) + from;
  if (!std::all_of(at, at + size, [](char16_t c) { return c < 0x80; })) {
    const QString tail = text.sliced(from).toLower();
    text.truncate(from);
    text += tail;
    return;
  }
  // The pointer is taken anew, since data() may detach the string from a shared buffer.
  char16_t* to = reinterpret_cast<char16_t*>(text.data()) + from;
  for (qsizetype i = 0; i < size; ++i)
    if (to[i] >= u'A' && to[i] <= u'Z') to[i] = char16_t(to[i] + 32);
}

void SearchTextCache::pruneIfGrown() {
  // With 64 as the start value the first sweep comes at 128 entries; if 100 survive it, the next
  // comes at 200.
  if (_entries.size() < 2 * _sweptAt) return;
  std::erase_if(_entries, [](const auto& e) { return e.second.owner.expired(); });
  _sweptAt = std::max<size_t>(64, _entries.size());
}

}  // namespace ov
