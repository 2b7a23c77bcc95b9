#include "app/providers/proxy_view_state.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "app/common/string.h"
#include "app/models/group_computations.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/delay.h"
#include "app/providers/profile_state.h"

namespace ov {

namespace {

// Proxy types whose members answer no delay test; they are never hidden as timed out.
bool neverTimesOut(const QString& type) {
  static const QSet<QString> types{QStringLiteral("Reject"),     QStringLiteral("RejectDrop"),
                                   QStringLiteral("Pass"),       QStringLiteral("PassRule"),
                                   QStringLiteral("Rematch"),    QStringLiteral("Compatible"),
                                   QStringLiteral("Dns")};
  return types.contains(type);
}

// Member lists stripped of their picks, by the list they came from: groups that share a list
// (the group builder shares equal ones) share the stripped list too, and it is made once.
// Keyed by where a list's members start and how many it has: lists equal in both share them.
using ListKey = std::pair<const Proxy*, qsizetype>;
using StrippedLists = QHash<ListKey, QList<Proxy>>;

Group withoutSelection(Group group, StrippedLists& stripped) {
  group.now = QString();
  if (group.all.isEmpty()) return group;
  const ListKey source{group.all.constData(), group.all.size()};
  if (const auto it = stripped.constFind(source); it != stripped.constEnd()) {
    group.all = *it;
    return group;
  }
  const bool hasSelection =
      std::any_of(group.all.cbegin(), group.all.cend(), [](const Proxy& p) { return p.now && !p.now->isEmpty(); });
  if (hasSelection)
    for (Proxy& p : group.all)
      if (p.now && !p.now->isEmpty()) p.now = QString();
  stripped.insert(source, group.all);
  return group;
}

// The search side of the current groups, built once per groups value: each distinct member
// (by name and type) with its lower-cased search text, and the member lists as indices. Groups
// with equal member lists share one entry, so a search filters each distinct list once.
// Each text also knows where it stands in the distinct lists, so a narrow search visits only the
// places of the texts it matches instead of every member of every list.
struct SearchIndex {
  QHash<QString, int> lastOfName;  // member name -> the last of its texts (distinct types)
  QList<int> previousOfName;        // per text: the one before it of the same name, or -1
  QList<QString> types;             // per text: its member's type
  QList<QString> texts;
  QList<QList<int>> lists;   // distinct member lists, as indices into `texts`
  QList<qsizetype> firstOf;  // per list: the first group that has it
  QList<int> listOfGroup;    // per group: its list
  QList<QList<quint64>> places;  // per text: (list << 32 | position) of each of its places
  qint64 members = 0;            // entries of all distinct lists
};
struct SearchIndexRef {
  std::shared_ptr<const SearchIndex> index;
  friend bool operator==(const SearchIndexRef& a, const SearchIndexRef& b) { return a.index == b.index; }
};

// The index of a member in `index`, or -1.
int textIndexOf(const SearchIndex& index, const QString& name, const QString& type) {
  for (int i = index.lastOfName.value(name, -1); i >= 0; i = index.previousOfName[i])
    if (index.types[i] == type) return i;
  return -1;
}

// `previous`, when given, is the index of the groups before: the texts of members it has are
// taken from it instead of being made again (new groups from the core list mostly the same
// proxies).
SearchIndex buildSearchIndex(const QList<Group>& groups, const SearchIndex* previous = nullptr) {
  SearchIndex index;
  if (previous) index.lastOfName.reserve(previous->lastOfName.size());
  QHash<size_t, QList<int>> listsByHash;
  QHash<ListKey, int> listsByData;  // groups sharing one member list share its entry at once
  index.listOfGroup.reserve(groups.size());
  for (qsizetype gi = 0; gi < groups.size(); ++gi) {
    const Group& g = groups[gi];
    if (!g.all.isEmpty())
      if (const auto it = listsByData.constFind(ListKey{g.all.constData(), g.all.size()}); it != listsByData.constEnd()) {
        index.listOfGroup.append(*it);
        continue;
      }
    QList<int> members;
    members.reserve(g.all.size());
    for (const Proxy& p : g.all) {
      const auto last = index.lastOfName.find(p.name);
      int found = -1;
      if (last != index.lastOfName.end())
        for (int i = *last; i >= 0 && found < 0; i = index.previousOfName[i])
          if (index.types[i] == p.type) found = i;
      if (found < 0) {
        found = int(index.texts.size());
        if (const int before = previous ? textIndexOf(*previous, p.name, p.type) : -1; before >= 0) {
          index.texts.append(previous->texts[before]);
        } else {
          QList<QString> fields;
          for (const QString& f : p.searchFields())
            if (!f.isNull()) fields.append(f);
          index.texts.append(fields.join(u'\n').toLower());
        }
        index.types.append(p.type);
        if (last == index.lastOfName.end()) {
          index.previousOfName.append(-1);
          index.lastOfName.insert(p.name, found);
        } else {
          index.previousOfName.append(*last);
          *last = found;
        }
      }
      members.append(found);
    }
    const size_t hash = qHashRange(members.cbegin(), members.cend());
    int list = -1;
    for (int candidate : listsByHash.value(hash))
      if (index.lists[candidate] == members && groups[index.firstOf[candidate]].all == g.all) list = candidate;
    if (list < 0) {
      list = int(index.lists.size());
      index.places.resize(index.texts.size());
      for (qsizetype m = 0; m < members.size(); ++m)
        index.places[members[m]].append(quint64(list) << 32 | quint64(m));
      index.members += members.size();
      index.lists.append(std::move(members));
      index.firstOf.append(gi);
      listsByHash[hash].append(list);
    }
    index.listOfGroup.append(list);
    if (!g.all.isEmpty()) listsByData.insert(ListKey{g.all.constData(), g.all.size()}, list);
  }
  return index;
}

// Selections: each recomputes its dependents only when its one field changes.
const Provider<Mode> modeProvider("modeProvider", [](Ref& ref) { return ref.watch(patchClashConfigProvider).mode; });
const Provider<QString> configTestUrlProvider("configTestUrlProvider",
                                              [](Ref& ref) { return ref.watch(patchClashConfigProvider).testUrl; });
const Provider<qint64> mixedPortProvider("mixedPortProvider",
                                         [](Ref& ref) { return ref.watch(patchClashConfigProvider).mixedPort; });
const Provider<bool> hideTimeoutProxiesProvider(
    "hideTimeoutProxiesProvider", [](Ref& ref) { return ref.watch(proxiesStyleSettingProvider).hideTimeoutProxies; });
const Provider<ProxyCardType> cardTypeProvider("cardTypeProvider",
                                               [](Ref& ref) { return ref.watch(proxiesStyleSettingProvider).cardType; });
const Provider<std::optional<QString>> currentGroupNameProvider("currentGroupNameProvider", [](Ref& ref) {
  const auto profile = ref.watch(currentProfileProvider);
  return profile ? profile->currentGroupName : std::nullopt;
});
const Provider<bool> delayDataEmptyProvider("delayDataEmptyProvider",
                                            [](Ref& ref) { return ref.watch(delayDataSourceProvider).isEmpty(); });
const Provider<SystemProxySelectorState> systemProxySelectorProvider("systemProxySelectorProvider", [](Ref& ref) {
  const NetworkProps& n = ref.watch(networkSettingProvider);
  return SystemProxySelectorState::make(n.systemProxy, n.bypassDomain, n.pacMode, n.pacScript);
});
// The last index built, for the next build to take its texts from. Its value is one holder for
// as long as the index is watched (a search is open); the index's build writes into it, so a
// change of the holder's content recomputes nothing.
struct LastSearchIndex {
  std::shared_ptr<const SearchIndex> index;
};
const Provider<std::shared_ptr<LastSearchIndex>> lastSearchIndexProvider(
    "lastSearchIndexProvider", [](Ref&) { return std::make_shared<LastSearchIndex>(); });

const Provider<SearchIndexRef> searchIndexProvider("searchIndexProvider", [](Ref& ref) {
  const std::shared_ptr<LastSearchIndex> last = ref.watch(lastSearchIndexProvider);
  auto index = std::make_shared<const SearchIndex>(
      buildSearchIndex(ref.watch(currentGroupsStateProvider).value, last->index.get()));
  last->index = index;
  return SearchIndexRef{std::move(index)};
});

QList<Group> hideTimeouts(Ref& ref, const QList<Group>& shown) {
  if (!ref.watch(hideTimeoutProxiesProvider)) return shown;
  return computeHideTimeout(ref.watch(groupsProvider), ref.watch(realTestUrlProvider(std::nullopt)),
                            ref.watch(delaysAtLastTestBatchProvider), shown, ref.watch(selectedMapProvider));
}

}  // namespace

QList<Group> groupsOfMode(const QList<Group>& groups, Mode mode) {
  QList<Group> shown;
  if (mode == Mode::direct) return shown;
  StrippedLists stripped;  // keyed by the groups' own lists, which live through this call
  for (const Group& g : groups)
    if (mode == Mode::global || g.hidden == false) shown.append(withoutSelection(g, stripped));
  return shown;
}

QList<Group> computeHideTimeout(const QList<Group>& allGroups, const QString& defaultTestUrl, const DelayMap& delays,
                                const QList<Group>& shown, const OrderedMap<QString, QString>& selectedMap) {
  QSet<QString> groupNames;
  for (const Group& g : allGroups) groupNames.insert(g.name);
  QList<Group> result;
  result.reserve(shown.size());
  for (const Group& group : shown) {
    const std::optional<Group> stored = getGroup(allGroups, group.name);
    const QString selected = (stored ? *stored : group).getCurrentSelectedName(selectedMap.value(group.name));
    // A member that is no group resolves to itself with no test URL of its own, so its delay
    // is looked up under the group's test URL.
    const QString url = takeFirstValid(group.testUrl, {defaultTestUrl});
    const auto* byName = delays.find(url);
    QList<Proxy> kept;
    kept.reserve(group.all.size());
    for (const Proxy& p : group.all) {
      bool keep = p.name == selected || groupNames.contains(p.name) || neverTimesOut(p.type);
      if (!keep) {
        const std::optional<qint64>* delay = byName ? byName->find(p.name) : nullptr;
        keep = !delay || !delay->has_value() || **delay > 0;
      }
      if (keep) kept.append(p);
    }
    if (kept.isEmpty() || kept.size() == group.all.size()) {
      result.append(group);
    } else {
      Group g = group;
      g.all = std::move(kept);
      result.append(std::move(g));
    }
  }
  return result;
}

QList<QString> queryTerms(const QString& query) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return query.toLower().split(spaces, Qt::SkipEmptyParts);
}

namespace {

QList<Group> filterWithIndex(const QList<Group>& groups, const SearchIndex& index, const QList<QString>& terms) {
  std::vector<char> matches(size_t(index.texts.size()));
  for (qsizetype i = 0; i < index.texts.size(); ++i) {
    const QString& text = index.texts[i];
    matches[size_t(i)] = std::all_of(terms.cbegin(), terms.cend(), [&](const QString& t) { return text.contains(t); });
  }
  // Each distinct list filtered once; groups sharing it share the (implicitly shared) result.
  std::vector<std::optional<QList<Proxy>>> kept(size_t(index.lists.size()));
  // A narrow search gathers the places of its matches, far fewer than the members of the lists.
  qint64 matchedPlaces = 0;
  for (qsizetype i = 0; i < index.texts.size(); ++i)
    if (matches[size_t(i)]) matchedPlaces += index.places[i].size();
  if (matchedPlaces * 8 < index.members) {
    std::vector<std::vector<quint32>> at(size_t(index.lists.size()));
    for (qsizetype i = 0; i < index.texts.size(); ++i) {
      if (!matches[size_t(i)]) continue;
      for (quint64 place : index.places[i]) at[size_t(place >> 32)].push_back(quint32(place));
    }
    for (size_t list = 0; list < at.size(); ++list) {
      std::vector<quint32>& positions = at[list];
      std::sort(positions.begin(), positions.end());
      const QList<Proxy>& all = groups[index.firstOf[qsizetype(list)]].all;
      QList<Proxy>& members = kept[list].emplace();
      members.reserve(qsizetype(positions.size()));
      for (quint32 m : positions) members.append(all[m]);
    }
  }
  QList<Group> result;
  for (qsizetype g = 0; g < groups.size(); ++g) {
    const int list = index.listOfGroup[g];
    auto& members = kept[size_t(list)];
    if (!members) {
      const QList<int>& indices = index.lists[list];
      const QList<Proxy>& all = groups[index.firstOf[list]].all;
      members.emplace();
      for (qsizetype m = 0; m < indices.size(); ++m)
        if (matches[size_t(indices[m])]) members->append(all[m]);
    }
    if (members->isEmpty()) continue;
    const Group& group = groups[g];
    if (members->size() == group.all.size()) {
      result.append(group);
    } else {
      Group copy = group;
      copy.all = *members;
      result.append(std::move(copy));
    }
  }
  return result;
}

}  // namespace

QList<Group> filterGroups(const QList<Group>& groups, const QList<QString>& terms) {
  return filterWithIndex(groups, buildSearchIndex(groups), terms);
}

const Provider<GroupsState> currentGroupsStateProvider("currentGroupsStateProvider", [](Ref& ref) {
  const Mode mode = ref.watch(modeProvider);
  return GroupsState{groupsOfMode(ref.watch(groupsProvider), mode)};
});

const Provider<GroupsState> visibleGroupsStateProvider("visibleGroupsStateProvider", [](Ref& ref) {
  return GroupsState{hideTimeouts(ref, ref.watch(currentGroupsStateProvider).value)};
});

const ProviderFamily<QString, GroupsState> filterGroupsStateProvider(
    "filterGroupsStateProvider", providerMembers<QString, GroupsState>([](Ref& ref, const QString& query) {
      const QList<QString> terms = queryTerms(query);
      if (terms.isEmpty()) return ref.watch(visibleGroupsStateProvider);
      const QList<Group> groups = ref.watch(currentGroupsStateProvider).value;
      const SearchIndexRef index = ref.watch(searchIndexProvider);
      return GroupsState{hideTimeouts(ref, filterWithIndex(groups, *index.index, terms))};
    }));

const Provider<OrderedMap<QString, QString>> selectedMapProvider("selectedMapProvider", [](Ref& ref) {
  const auto profile = ref.watch(currentProfileProvider);
  return profile ? profile->selectedMap : OrderedMap<QString, QString>();
});

const Provider<OrderedSet<QString>> unfoldSetProvider("unfoldSetProvider", [](Ref& ref) {
  const auto profile = ref.watch(currentProfileProvider);
  return profile ? profile->unfoldSet : OrderedSet<QString>();
});

const Provider<ProxiesListState> proxiesListStateProvider("proxiesListStateProvider", [](Ref& ref) {
  const QString query = ref.watch(queryProvider(QueryTag::proxies));
  return ProxiesListState{ref.watch(filterGroupsStateProvider(query)).value, ref.watch(unfoldSetProvider),
                          ref.watch(cardTypeProvider)};
});

const Provider<ProxiesTabState> proxiesTabStateProvider("proxiesTabStateProvider", [](Ref& ref) {
  const QString query = ref.watch(queryProvider(QueryTag::proxies));
  return ProxiesTabState{ref.watch(filterGroupsStateProvider(query)).value, ref.watch(currentGroupNameProvider),
                         ref.watch(cardTypeProvider)};
});

const Provider<ProxiesTabControllerState> proxiesTabControllerStateProvider(
    "proxiesTabControllerStateProvider",
    [](Ref& ref) { return ProxiesTabControllerState::of(ref.watch(proxiesTabStateProvider)); });

namespace {
const Provider<std::optional<QString>> tabGroupNameProvider("tabGroupNameProvider", [](Ref& ref) {
  return ref.watch(proxiesTabControllerStateProvider).currentGroupName;
});
}  // namespace

const Provider<bool> currentGroupDelayTestingProvider("currentGroupDelayTestingProvider", [](Ref& ref) {
  const auto name = ref.watch(tabGroupNameProvider);
  return name && ref.watch(delayTestingGroupsProvider).contains(*name);
});

const ProviderFamily<QString, std::optional<QString>> proxyNameProvider(
    "proxyNameProvider", providerMembers<QString, std::optional<QString>>([](Ref& ref, const QString& group) {
      const auto* picked = ref.watch(selectedMapProvider).find(group);
      return picked ? std::optional<QString>(*picked) : std::nullopt;
    }));

namespace {
// The group of that name among the core's groups, compared by content.
const ProviderFamily<QString, std::optional<Group>> groupByNameProvider(
    "groupByNameProvider", providerMembers<QString, std::optional<Group>>([](Ref& ref, const QString& name) {
      return getGroup(ref.watch(groupsProvider), name);
    }));
}  // namespace

const ProviderFamily<QString, std::optional<QString>> selectedProxyNameProvider(
    "selectedProxyNameProvider", providerMembers<QString, std::optional<QString>>([](Ref& ref, const QString& name) {
      const auto picked = ref.watch(proxyNameProvider(name));
      const auto group = ref.watch(groupByNameProvider(name));
      if (!group) return std::optional<QString>();
      return std::optional<QString>(group->getCurrentSelectedName(picked.value_or(QString())));
    }));

const ProviderFamily<QString, SelectedProxyState> realSelectedProxyStateProvider(
    "realSelectedProxyStateProvider", providerMembers<QString, SelectedProxyState>([](Ref& ref, const QString& name) {
      // The walk stops at a group it has passed already: a group without members accepts any
      // stored pick, so picks can form a loop the core never sees.
      return computeRealSelectedProxyState(name, ref.watch(groupsProvider), ref.watch(selectedMapProvider));
    }));

const ProviderFamily<std::optional<QString>, QString> realTestUrlProvider(
    "realTestUrlProvider",
    providerMembers<std::optional<QString>, QString>([](Ref& ref, const std::optional<QString>& testUrl) {
      return takeFirstValid(testUrl, {ref.watch(configTestUrlProvider)});
    }));

namespace {
struct ResolvedTest {
  QString url;
  QString proxyName;
};
ResolvedTest resolvedTest(Ref& ref, const DelayKey& key) {
  const QString realUrl = ref.watch(realTestUrlProvider(key.testUrl));
  const SelectedProxyState state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
  return {takeFirstValid(state.testUrl, {realUrl}), state.proxyName};
}
}  // namespace

const ProviderFamily<DelayKey, std::optional<qint64>> delayProvider(
    "delayProvider", providerMembers<DelayKey, std::optional<qint64>>([](Ref& ref, const DelayKey& key) {
      const ResolvedTest test = resolvedTest(ref, key);
      const auto* byName = ref.watch(delayDataSourceProvider).find(test.url);
      if (!byName) return std::optional<qint64>();
      const auto* delay = byName->find(test.proxyName);
      return delay ? *delay : std::nullopt;
    }));

const ProviderFamily<DelayKey, std::optional<DelayTestPhase>> delayTestPhaseProvider(
    "delayTestPhaseProvider",
    providerMembers<DelayKey, std::optional<DelayTestPhase>>([](Ref& ref, const DelayKey& key) {
      const ResolvedTest test = resolvedTest(ref, key);
      const auto* phase = ref.watch(pendingDelayTestsProvider).find(delayTestKey(test.url, test.proxyName));
      return phase ? std::optional<DelayTestPhase>(*phase) : std::nullopt;
    }));

const ProviderFamily<DelayKey, QString> delayFailureProvider(
    "delayFailureProvider", providerMembers<DelayKey, QString>([](Ref& ref, const DelayKey& key) {
      const ResolvedTest test = resolvedTest(ref, key);
      return ref.watch(delayFailuresProvider).value(delayTestKey(test.url, test.proxyName));
    }));

const Provider<DelayMap> delaysAtLastTestBatchProvider("delaysAtLastTestBatchProvider", [](Ref& ref) {
  ref.watch(sortNumProvider);
  // Taken again when every delay was cleared; delays arriving during a batch wait for its end.
  ref.listen(delayDataEmptyProvider, [&ref](const std::optional<bool>&, bool empty) {
    if (empty) ref.invalidateSelf();
  });
  // A value copy: the delay data's maps are never changed in place.
  return ref.read(delayDataSourceProvider);
});

const Provider<ProxyState> proxyStateProvider("proxyStateProvider", [](Ref& ref) {
  const bool suspended = ref.watch(suspendProvider);
  const bool running = ref.watch(isStartProvider);
  const SystemProxySelectorState selector = ref.watch(systemProxySelectorProvider);
  // The enabled MITM modules edit no bypass list: their merged network is always empty.
  return ProxyState{running && !suspended, selector.systemProxy, selector.bypassDomain,
                    ref.watch(mixedPortProvider), selector.pacScript};
});

}  // namespace ov
