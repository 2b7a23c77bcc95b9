#pragma once

// What the group editor does with the findings of its two checks (the group-issue check and the
// core's verdict on the filter patterns): which it shows, which block a save, and the issues
// made of the core's filter messages.

#include <QList>
#include <QString>

#include "app/common/ordered_map.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_issue.h"
#include "app/models/proxy_group.h"

namespace ov {

// [filter, excludeFilter], an unset one as empty text: the list the core judges, by index.
QList<QString> groupFiltersOf(const ProxyGroup& group);
// An invalid-filter issue for each pattern the core refused: "Filter" (index 0), then
// "Exclude filter" (index 1).
QList<CustomIssue> groupFilterIssues(const AppLocalizations& t, const OrderedMap<qint64, QString>& errors);

// The kinds that keep a group from being saved: a name that is empty, reserved or taken, no
// source of proxies, a loop of groups or of dialers, an empty fallback that is no target.
bool blocksGroupSave(const CustomIssue& issue);
// The issues among `issues` that block a save, in order.
QList<CustomIssue> groupSaveBlockers(const QList<CustomIssue>& issues);

// The issues the editor shows: the group's, then the filter issues. A new group hides the
// empty name, the missing source and the core's refusal until its first save attempt.
QList<CustomIssue> visibleGroupIssues(const QList<CustomIssue>& groupIssues, const QList<CustomIssue>& filterIssues,
                                      bool isNew, bool saveAttempted);
// An empty, reserved or taken name: the name row is marked.
bool isGroupNameIssue(const CustomIssue& issue);

}  // namespace ov
