#pragma once

// The app's proxy groups from the core's proxy listing, the order of their members, and the
// proxy that a selection finally resolves to. Pure functions of their arguments.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/models/common/group.h"
#include "app/models/state.h"

namespace ov {

// The groups of the listing in the core's order: the entries whose "type" is exactly
// "Selector", "URLTest", "Fallback", "LoadBalance" or "Relay", each with its member names
// replaced by the members' descriptions (names the listing lacks are left out), then sorted as
// `computeSort` says. Throws JsonReadError for a group entry the group reader rejects.
QList<Group> buildGroups(const ComputeGroupsState& state);

// `buildGroups` on a background worker, on its own copy of the state.
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state);

// Each group with its members ordered by `sortType`: the core's order, by name (UTF-16 code
// units), or by the delay of the proxy each member resolves to. Delay states are computed once
// per member; members that compare equal keep their order.
QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const OrderedMap<QString, QString>& selectedMap, ProxiesSortType sortType);

// The sort key of one member: the delay of the proxy it resolves to, under the test URL of the
// last group passed through or else `testUrl`; 0 when nothing is recorded.
DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const OrderedMap<QString, QString>& selectedMap, const QString& testUrl);

// The resolution of a bare name.
SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const OrderedMap<QString, QString>& selectedMap);

// Follows a selection through nested groups to the proxy at the end of the chain, with the test
// URL of the last group passed. An empty name is returned unchanged; any other name comes back
// with `group` set. A chain that comes back to a group already passed ends at that group.
SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const QList<Group>& groups,
                                             const OrderedMap<QString, QString>& selectedMap);

}  // namespace ov
