#pragma once

// The name filters page's decisions: the form's current issue and the list after an add, an
// edit, a delete or a move. Filters are identified by their label.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/models/app_setting_props.h"

namespace ov {

enum class FilterField { label, regex };

struct FilterIssue {
  FilterField field;
  QString message;
  bool operator==(const FilterIssue&) const = default;
};

// First match wins, both texts trimmed: empty label, label taken (letter case counts), empty
// expression, then the core's verdict on the expression.
std::optional<FilterIssue> filterIssueOf(const QString& label, const QString& regex, const QSet<QString>& otherLabels,
                                         const std::optional<QString>& regexIssue, const AppLocalizations& t);

// The labels of all filters but the one labelled `editing` (none: a new filter).
QSet<QString> otherFilterLabels(const QList<Filter>& filters, const std::optional<QString>& editing);
// A new filter goes last; an edited one replaces, in place, the filter labelled `formerLabel`.
QList<Filter> withFilter(QList<Filter> filters, const std::optional<QString>& formerLabel, const Filter& filter);
QList<Filter> withoutFilters(const QList<Filter>& filters, const QSet<QString>& labels);
// `to` is the final index.
QList<Filter> withFilterMoved(QList<Filter> filters, int from, int to);

}  // namespace ov
