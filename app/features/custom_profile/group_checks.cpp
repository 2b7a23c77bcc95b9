/*
 * Sorts a group's issues into those shown and those that stop a save, by issue kind alone. The two
 * filter patterns travel as a list whose positions come back as the keys of the error map.
 */
#include "app/features/custom_profile/group_checks.h"

namespace ov {

QList<QString> groupFiltersOf(const ProxyGroup& group) {
  return {group.filter.value_or(QString()), group.excludeFilter.value_or(QString())};
}

QList<CustomIssue> groupFilterIssues(const AppLocalizations& t, const OrderedMap<qint64, QString>& errors) {
  QList<CustomIssue> out;
  const QString labels[] = {t.filter(), t.excludeFilter()};
  // The index ties labels, errors and the order of groupFiltersOf together; reordering one alone
  // would put a message under the wrong label.
  for (qint64 i = 0; i < 2; ++i)
    if (const QString* message = errors.find(i)) out.append(InvalidFilterIssue{labels[i], *message});
  return out;
}

bool blocksGroupSave(const CustomIssue& issue) {
  return issue.is<DialerLoopIssue>() || issue.is<InvalidEmptyFallbackIssue>() || issue.is<GroupLoopIssue>() ||
         issue.is<NoProxySourceIssue>() || isGroupNameIssue(issue);
}

QList<CustomIssue> groupSaveBlockers(const QList<CustomIssue>& issues) {
  QList<CustomIssue> out;
  for (const CustomIssue& i : issues)
    if (blocksGroupSave(i)) out.append(i);
  return out;
}

QList<CustomIssue> visibleGroupIssues(const QList<CustomIssue>& groupIssues, const QList<CustomIssue>& filterIssues,
                                      bool isNew, bool saveAttempted) {
  QList<CustomIssue> out;
  const bool hideFresh = isNew && !saveAttempted;
  for (const CustomIssue& i : groupIssues) {
    // Only these three kinds wait for the first save attempt; a duplicate name or a loop shows at
    // once, even in a new group.
    if (hideFresh && (i.is<NoProxySourceIssue>() || i.is<CoreRejectedIssue>() || i.is<EmptyNameIssue>())) continue;
    out.append(i);
  }
  out.append(filterIssues);
  return out;
}

bool isGroupNameIssue(const CustomIssue& issue) {
  return issue.is<DuplicateNameIssue>() || issue.is<ReservedNameIssue>() || issue.is<EmptyNameIssue>();
}

}  // namespace ov
