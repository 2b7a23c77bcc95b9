#pragma once

// What the added rules page shows and selects: the global rules that match the search, the
// selection after "Select all" and the ids a confirmed delete removes. Selected ids hidden by the
// search are never deleted; they stay selected.

#include <QList>
#include <QSet>

#include "app/common/search.h"
#include "app/models/rule.h"

namespace ov {

// The rules, in order, whose payload or rule line holds every term of the query.
QList<Rule> visibleAddedRules(const QList<Rule>& rules, const SearchQuery& query);
// The ids of `visible`, or none when all of them are selected already.
QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const QList<Rule>& visible);
// The selected ids among `visible`.
QSet<qint64> visibleSelectedRules(const QSet<qint64>& selection, const QList<Rule>& visible);

}  // namespace ov
