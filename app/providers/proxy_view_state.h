#pragma once

// How the proxies screens, the tray, the navigation and the delay tests see the core's proxy
// groups: the groups of the current mode (selections stripped, so a pick recomputes no list),
// timed-out proxies hidden against the delays of the last finished test batch, a search applied;
// each group's selection as the user sees it and the proxy a chain of selections ends at, with
// its delay and test phase; the proxies page's tab state; and the inputs of the system proxy.
// All derived and auto-dispose; a selection of one field recomputes only when that field moves.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/core_config.h"
#include "app/enum/core_event.h"
#include "app/models/common/group.h"
#include "app/models/state.h"
#include "app/providers/state/container.h"

namespace ov {

extern const Provider<GroupsState> currentGroupsStateProvider;
extern const Provider<GroupsState> visibleGroupsStateProvider;
extern const ProviderFamily<QString, GroupsState> filterGroupsStateProvider;  // keyed by the query
extern const Provider<ProxiesListState> proxiesListStateProvider;
extern const Provider<ProxiesTabState> proxiesTabStateProvider;
extern const Provider<ProxiesTabControllerState> proxiesTabControllerStateProvider;
extern const Provider<bool> currentGroupDelayTestingProvider;
extern const Provider<OrderedMap<QString, QString>> selectedMapProvider;
extern const Provider<OrderedSet<QString>> unfoldSetProvider;
extern const ProviderFamily<QString, std::optional<QString>> proxyNameProvider;
extern const ProviderFamily<QString, std::optional<QString>> selectedProxyNameProvider;
extern const ProviderFamily<QString, SelectedProxyState> realSelectedProxyStateProvider;
extern const ProviderFamily<std::optional<QString>, QString> realTestUrlProvider;

struct DelayKey {
  QString proxyName;
  std::optional<QString> testUrl;
  OV_RECORD(DelayKey, field("proxyName", &DelayKey::proxyName, kNoJson), field("testUrl", &DelayKey::testUrl, kNoJson))
};
extern const ProviderFamily<DelayKey, std::optional<qint64>> delayProvider;
extern const ProviderFamily<DelayKey, std::optional<DelayTestPhase>> delayTestPhaseProvider;
// Why its last test failed; empty when it did not, or the core gave no reason.
extern const ProviderFamily<DelayKey, QString> delayFailureProvider;

// The delay data as it stood when the last test batch ended (or when all delays were cleared).
extern const Provider<DelayMap> delaysAtLastTestBatchProvider;
extern const Provider<ProxyState> proxyStateProvider;

// Groups of a mode: none in direct mode; those not hidden (an absent flag hides too) in rule
// mode; all in global mode. Each with its own and its members' `now` emptied.
QList<Group> groupsOfMode(const QList<Group>& groups, Mode mode);

// `shown` with the members whose delay in `delays` is 0 or less hidden, unless a member is the
// group's current pick, a group, resolves to a proxy of a type that never times out ("Reject",
// "Pass", "Dns" and the like) or has no recorded delay. A group that would lose every member
// keeps them all. Each member name is resolved once per call.
QList<Group> computeHideTimeout(const QList<Group>& allGroups, const QString& defaultTestUrl, const DelayMap& delays,
                                const QList<Group>& shown, const OrderedMap<QString, QString>& selectedMap);

// The members of `groups` whose name and type (lower-cased, joined by a line feed) contain
// every term; groups left without members are dropped. Terms are lower case; each distinct
// (name, type) is matched once.
QList<Group> filterGroups(const QList<Group>& groups, const QList<QString>& terms);

// The lower-cased pieces of a query split at runs of white space, without empty ones.
QList<QString> queryTerms(const QString& query);

}  // namespace ov
