/*
 * Builds the proxy groups from the core's listing, orders their members and resolves nested
 * selections. buildGroups expands member names into descriptions, sorts through computeSort and
 * lets equal lists share storage last, because sorting writes to the lists and would separate them
 * again. Sorting by delay asks computeProxyDelayState for each member's key, which follows the
 * selection chain to its end before looking up the delay.
 */
#include "app/models/group_computations.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <string_view>

#include "app/common/async.h"
#include "app/common/string.h"

namespace ov {

namespace {

bool isGroupEntry(const Json& entry) {
  static constexpr std::array<std::string_view, 5> kGroupTypes = {"Selector", "URLTest", "Fallback", "LoadBalance",
                                                                  "Relay"};
  if (!entry.is_object()) return false;
  const auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) return false;
  const std::string& name = type->get_ref<const std::string&>();
  return std::find(kGroupTypes.begin(), kGroupTypes.end(), name) != kGroupTypes.end();
}

// Groups whose member lists are equal share one list, so the views built on the groups (the
// search index, the timeout hiding) do the work of a list once, not once per group that has it.
QList<Group> withSharedMembers(QList<Group> groups) {
  QHash<size_t, QList<qsizetype>> byHash;
  for (qsizetype i = 0; i < groups.size(); ++i) {
    QList<Proxy>& members = groups[i].all;
    size_t hash = 0;
    // Name and type only narrow the search; lists with the same hash are still compared in full
    // before they are shared.
    for (const Proxy& p : members) hash = qHashMulti(hash, p.name, p.type);
    QList<qsizetype>& candidates = byHash[hash];
    bool shared = false;
    for (qsizetype j : candidates)
      if (groups[j].all == members) {
        members = groups[j].all;
        shared = true;
        break;
      }
    // Only the first group with a given list becomes a candidate, so later groups are compared
    // with distinct lists only.
    if (!shared) candidates.append(i);
  }
  return groups;
}

}  // namespace

QList<Group> buildGroups(const ComputeGroupsState& state) {
  const ProxiesData& data = state.proxiesData;
  if (data.proxies.isEmpty()) return {};
  QList<Group> groups;
  for (const QString& name : data.all) {
    const Json* entry = data.proxies.find(name);
    if (!entry || !isGroupEntry(*entry)) continue;
    // The listing belongs to the caller's state, so the names are replaced in a copy.
    Json copy = *entry;
    // Stays empty when the entry has no "all" array, so the group reader gets an array in every
    // case.
    Json members = Json::array();
    if (const auto own = entry->find("all"); own != entry->end() && own->is_array()) {
      for (const Json& member : *own) {
        if (!member.is_string()) continue;
        if (const Json* described = data.proxies.find(fromUtf8(member.get_ref<const std::string&>())))
          members.push_back(*described);
      }
    }
    copy["all"] = std::move(members);
    try {
      groups.append(Group::fromJson(copy));
    } catch (const JsonReadError& e) {
      // Puts the group's name in the error path; one rejected group fails the whole build.
      throw e.under(name);
    }
  }
  // Equal member lists come back as one shared list.
  return withSharedMembers(computeSort(state.defaultTestUrl, state.delayMap, groups, state.selectedMap, state.sortType));
}

// The state is taken by value because a coroutine may outlive the caller's arguments, and a
// reference could dangle once it suspends.
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state) {
  co_return co_await compute([](const ComputeGroupsState& s) { return buildGroups(s); }, std::move(state));
}

QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const OrderedMap<QString, QString>& selectedMap, ProxiesSortType sortType) {
  if (sortType == ProxiesSortType::none) return groups;
  QList<Group> sorted;
  sorted.reserve(groups.size());
  for (const Group& group : groups) {
    // Sorts a copy, so that the delay lookup below keeps resolving names through the unchanged
    // input groups.
    Group out = group;
    QList<Proxy>& members = out.all;
    if (sortType == ProxiesSortType::name) {
      std::stable_sort(members.begin(), members.end(), [](const Proxy& a, const Proxy& b) { return a.name < b.name; });
    } else {
      const QString testUrl = takeFirstValid(group.testUrl, {defaultTestUrl});
      // Keys are computed before the sort, since working them out inside the comparison would
      // follow the selection chain again each time two members are compared.
      QList<std::pair<DelayState, Proxy>> keyed;
      keyed.reserve(members.size());
      for (const Proxy& member : members)
        keyed.append({computeProxyDelayState(delayMap, groups, member.name, selectedMap, testUrl), member});
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first.compareTo(b.first) < 0; });
      for (qsizetype i = 0; i < keyed.size(); ++i) members[i] = std::move(keyed[i].second);
    }
    sorted.append(std::move(out));
  }
  return sorted;
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const OrderedMap<QString, QString>& selectedMap, const QString& testUrl) {
  const SelectedProxyState resolved = computeRealSelectedProxyState(proxyName, groups, selectedMap);
  const QString url = takeFirstValid(resolved.testUrl, {testUrl});
  // An unknown URL, an unknown proxy and a recorded null all leave the delay at 0.
  qint64 delay = 0;
  if (const auto* byName = delayMap.find(url))
    if (const auto* recorded = byName->find(resolved.proxyName)) delay = recorded->value_or(0);
  return {delay, resolved.group};
}

SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const OrderedMap<QString, QString>& selectedMap) {
  return getRealSelectedProxyState({proxyName, false, std::nullopt}, groups, selectedMap);
}

SelectedProxyState getRealSelectedProxyState(SelectedProxyState state, const QList<Group>& groups,
                                             const OrderedMap<QString, QString>& selectedMap) {
  // If A selects B and B selects A, starting at A visits A, then B, and stops on returning to A,
  // with B's test URL.
  QSet<QString> passed;  // groups already followed; a selection cycle ends at the first repeat
  while (!state.proxyName.isEmpty()) {
    state.group = true;
    if (passed.contains(state.proxyName)) return state;
    const std::optional<Group> group = getGroup(groups, state.proxyName);
    if (!group) return state;
    const QString selection = group->getCurrentSelectedName(selectedMap.value(state.proxyName));
    // A group without a selection is itself the result, and the test URL stays that of the group
    // before it, if there was one.
    if (selection.isEmpty()) return state;
    passed.insert(state.proxyName);
    state.proxyName = selection;
    state.testUrl = group->testUrl;
  }
  return state;
}

}  // namespace ov
