#pragma once

// What the added rules page shows and selects: the global rules that match the search, the
// selection after "Select all" and the ids a confirmed delete removes. Selected ids hidden by the
// search are never deleted; they stay selected.

#include <QList>
#include <QSet>

#include <optional>

#include "app/common/indexed_view.h"
#include "app/common/list_search.h"
#include "app/common/search.h"
#include "app/models/rule.h"

namespace ov {

// The rules a build shows: all of them, or those at the search's matches. Indices, not copies: a
// short query matches most of a long list.
struct VisibleRules {
  QList<Rule> rules;
  std::optional<QList<qsizetype>> matches;  // none: every rule

  qsizetype size() const { return matches ? matches->size() : rules.size(); }
  bool isEmpty() const { return size() == 0; }
  const Rule& operator[](qsizetype i) const { return matches ? rules[(*matches)[i]] : rules[i]; }
  IndexedView<VisibleRules> view() const { return IndexedView<VisibleRules>(*this); }
};

// The rules, in order, whose payload or rule line holds every term of the query. `search` keeps
// the rules' texts between calls on the same list; it begins joining them even for no query, so
// that the list first shown has them ready for the first keystroke.
VisibleRules visibleAddedRules(const QList<Rule>& rules, const SearchQuery& query, ListSearch<Rule>& search);
// The ids of `visible`, or none when all of them are selected already.
QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const VisibleRules& visible);
// The selected ids among `visible`.
QSet<qint64> visibleSelectedRules(const QSet<qint64>& selection, const VisibleRules& visible);

}  // namespace ov
