#include "app/features/added_rules/added_rules_selection.h"

#include "app/common/id_selection.h"
#include "app/models/rule_search_text.h"

namespace ov {

VisibleRules visibleAddedRules(const QList<Rule>& rules, const SearchQuery& query, ListSearch<Rule>& search) {
  search.prepare(rules, [](const Rule& rule, QString& out) { appendRuleSearchText(out, rule); });
  if (query.isEmpty()) return VisibleRules{rules, std::nullopt};
  return VisibleRules{rules, search.matches(query)};
}

QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const VisibleRules& visible) {
  return selectAllShown(selection, visible.view(), [](const Rule& r) { return r.id; });
}

QSet<qint64> visibleSelectedRules(const QSet<qint64>& selection, const VisibleRules& visible) {
  return selectedAmong(selection, visible.view(), [](const Rule& r) { return r.id; });
}

}  // namespace ov
