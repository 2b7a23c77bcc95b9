#include "app/features/added_rules/added_rules_selection.h"

namespace ov {

QList<Rule> visibleAddedRules(const QList<Rule>& rules, const SearchQuery& query) {
  if (query.isEmpty()) return rules;
  QList<Rule> out;
  const auto textsOf = [](const Rule& rule) {
    SearchTexts texts;
    for (const QString& f : rule.searchFields()) texts.append(f);
    return texts;
  };
  // A plain loop: the lazy filter over a const QList does not satisfy clang's range checks.
  for (const Rule& r : rules)
    if (query.matches(textsOf(r))) out.append(r);
  return out;
}

QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const QList<Rule>& visible) {
  QSet<qint64> ids;
  for (const Rule& r : visible) ids.insert(r.id);
  return selection.contains(ids) ? QSet<qint64>{} : ids;
}

QSet<qint64> visibleSelectedRules(const QSet<qint64>& selection, const QList<Rule>& visible) {
  if (selection.isEmpty()) return {};  // each build asks; the list may be long
  QSet<qint64> out;
  for (const Rule& r : visible)
    if (selection.contains(r.id)) out.insert(r.id);
  return out;
}

}  // namespace ov
