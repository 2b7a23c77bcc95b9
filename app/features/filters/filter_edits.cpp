/*
 * Pure functions over the filter list and the form's texts: each takes its input, changes at most
 * its own copy and returns the result, so storing it is up to the caller.
 */
#include "app/features/filters/filter_edits.h"

namespace ov {

std::optional<FilterIssue> filterIssueOf(const QString& label, const QString& regex, const QSet<QString>& otherLabels,
                                         const std::optional<QString>& regexIssue, const AppLocalizations& t) {
  const QString l = label.trimmed();
  if (l.isEmpty()) return FilterIssue{FilterField::label, t.emptyTip(t.label())};
  // The trimmed text is compared, so " HK " collides with a stored "HK".
  if (otherLabels.contains(l)) return FilterIssue{FilterField::label, t.existsTip(t.label())};
  if (regex.trimmed().isEmpty()) return FilterIssue{FilterField::regex, t.emptyTip(t.regex())};
  if (regexIssue) return FilterIssue{FilterField::regex, *regexIssue};
  return std::nullopt;
}

// An empty `editing` equals no label, so for a new filter the labels of the whole list are
// returned.
QSet<QString> otherFilterLabels(const QList<Filter>& filters, const std::optional<QString>& editing) {
  QSet<QString> out;
  for (const Filter& f : filters)
    if (f.label != editing) out.insert(f.label);
  return out;
}

// If no filter carries the former label any more, the edited one is appended instead of being
// lost.
QList<Filter> withFilter(QList<Filter> filters, const std::optional<QString>& formerLabel, const Filter& filter) {
  if (formerLabel) {
    for (Filter& f : filters) {
      if (f.label == *formerLabel) {
        f = filter;
        return filters;
      }
    }
  }
  filters.append(filter);
  return filters;
}

QList<Filter> withoutFilters(const QList<Filter>& filters, const QSet<QString>& labels) {
  QList<Filter> out;
  for (const Filter& f : filters)
    if (!labels.contains(f.label)) out.append(f);
  return out;
}

QList<Filter> withFilterMoved(QList<Filter> filters, int from, int to) {
  // An index outside the list leaves it unchanged. Moving 0 to 2 in A, B, C gives B, C, A.
  if (from < 0 || from >= filters.size() || to < 0 || to >= filters.size() || from == to) return filters;
  filters.move(from, to);
  return filters;
}

}  // namespace ov
