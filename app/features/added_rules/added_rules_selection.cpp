#include "app/features/added_rules/added_rules_selection.h"

#include "app/common/id_selection.h"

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
  return selectAllShown(selection, visible, [](const Rule& r) { return r.id; });
}

QSet<qint64> visibleSelectedRules(const QSet<qint64>& selection, const QList<Rule>& visible) {
  return selectedAmong(selection, visible, [](const Rule& r) { return r.id; });
}

}  // namespace ov
