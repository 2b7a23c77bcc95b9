#include "app/common/search.h"

#include "app/common/string.h"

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

QString SearchQuery::textOf(const SearchTexts& texts) {
  QStringList present;
  for (const auto& t : texts) {
    if (t) present.push_back(*t);
  }
  return present.join(u'\n').toLower();
}

bool SearchQuery::matchesText(const QString& text) const {
  for (const QString& term : _terms) {
    if (!text.contains(term)) return false;
  }
  return true;
}

bool SearchQuery::matches(const SearchTexts& texts) const { return _terms.isEmpty() || matchesText(textOf(texts)); }

void SearchTextCache::pruneIfGrown() {
  if (_entries.size() < 2 * _sweptAt) return;
  std::erase_if(_entries, [](const auto& e) { return e.second.owner.expired(); });
  _sweptAt = std::max<size_t>(64, _entries.size());
}

}  // namespace ov
