#include "app/models/custom_profile_checks.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include "app/enum/rule.h"
#include "app/models/common/text_hash.h"

namespace ov {

namespace {

const QList<QString>& noNames() {
  static const QList<QString> none;
  return none;
}

// Groups and the members of each that are groups too, by index; a later group of a name
// replaces an earlier one.
struct MemberGraph {
  QList<QString> names;
  TextMap<int> index;
  std::vector<std::vector<int>> adjacency;  // member order, repeats kept

  explicit MemberGraph(const QList<std::pair<QString, const QList<QString>*>>& groups) {
    std::vector<const QList<QString>*> members;
    for (const auto& [name, list] : groups) {
      auto [it, added] = index.emplace(name, int(names.size()));
      if (added) {
        names.append(name);
        members.push_back(list);
      } else {
        members[size_t(it->second)] = list;
      }
    }
    adjacency.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i)
      for (const QString& m : *members[i]) {
        auto it = index.find(m);
        if (it != index.end()) adjacency[i].push_back(it->second);
      }
  }

  // The first loop from `start` back to it, depth first in member order, each group expanded
  // once.
  std::optional<QList<QString>> loopFrom(int start) const {
    std::vector<char> visited(adjacency.size(), 0);
    std::vector<std::pair<int, size_t>> frames{{start, 0}};  // the path, with each node's next member
    while (!frames.empty()) {
      auto& [node, next] = frames.back();
      if (next >= adjacency[size_t(node)].size()) {
        frames.pop_back();
        continue;
      }
      const int m = adjacency[size_t(node)][next++];
      if (m == start) {
        QList<QString> path;
        for (const auto& f : frames) path.append(names[f.first]);
        path.append(names[m]);
        return path;
      }
      if (visited[size_t(m)]) continue;
      visited[size_t(m)] = 1;
      frames.push_back({m, 0});
    }
    return std::nullopt;
  }

  // Groups on some loop of groups: a component of several groups, or a group listing itself.
  QSet<QString> namesOnLoops() const {
    QList<QList<int>> lists(qsizetype(adjacency.size()));
    for (size_t i = 0; i < adjacency.size(); ++i) lists[qsizetype(i)] = QList<int>(adjacency[i].begin(), adjacency[i].end());
    const QList<int> component = componentsOf(lists);
    std::vector<int> sizes(adjacency.size(), 0);
    for (int c : component) ++sizes[size_t(c)];
    QSet<QString> out;
    for (size_t i = 0; i < adjacency.size(); ++i) {
      const bool self = std::find(adjacency[i].begin(), adjacency[i].end(), int(i)) != adjacency[i].end();
      if (sizes[size_t(component[qsizetype(i)])] > 1 || self) out.insert(names[qsizetype(i)]);
    }
    return out;
  }
};

const QList<QString>& membersOf(const ProxyGroup& g) { return g.proxies ? *g.proxies : noNames(); }

// Analysis of a snapshot's stored groups, shared by the checks of all its groups.
struct StoredGroups {
  const ProxyGroup* first = nullptr;  // the snapshot's own records, compared by address
  qsizetype count = 0;
  TextMap<int> nameCounts;
  std::optional<MemberGraph> graph;
  QSet<QString> looping;
  OrderedMap<QString, QList<CustomIssue>> dialerLoops;

  bool holds(const ProxyGroup& g) const { return count > 0 && &g >= first && &g < first + count; }
};

const StoredGroups& storedGroupsOf(const CustomProfileData& data) {
  return data.remembered<StoredGroups>(CustomProfileData::kStoredGroups, [](const CustomProfileData& d) {
    StoredGroups s;
    s.first = d.proxyGroups().constData();
    s.count = d.proxyGroups().size();
    QList<std::pair<QString, const QList<QString>*>> groups;
    for (const ProxyGroup& g : d.proxyGroups()) {
      ++s.nameCounts[g.name];
      groups.append({g.name, &membersOf(g)});
    }
    s.graph.emplace(groups);
    s.looping = s.graph->namesOnLoops();
    s.dialerLoops = dialLoopsIn(d).issuesByGroup;
    return s;
  });
}

bool hasSource(const ProxyGroup& group, const CustomProfileData& data) {
  if ((group.proxies && !group.proxies->isEmpty()) || (group.use && !group.use->isEmpty()) ||
      group.includeAllProxies.value_or(false))
    return true;
  if (!group.includeAllProviders.value_or(false)) return false;
  for (const ProxyGroup& other : data.proxyGroups()) {
    if (other.id == group.id || !other.use) continue;
    for (const QString& provider : *other.use)
      if (data.proxyProviders().contains(provider)) return true;
  }
  return false;
}

// "(RULE-SET,name," or "(RULE-SET,name)" inside a logic rule's payload, any letter case.
const QRegularExpression& nestedRuleSetPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((\(\s*RULE-SET\s*,\s*)([^,()]+?)(\s*[,)]))"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

}  // namespace

bool isReservedProxyName(const QString& name) { return ruleTargets().contains(name); }
bool isReservedGroupName(const QString& name) { return baseTargets().contains(name); }

QList<CustomIssue> customProxyIssues(const CustomProxy& proxy, const QSet<QString>& groupNames,
                                     const QList<CustomProxy>& proxies, const std::optional<QString>& coreError) {
  QList<CustomIssue> issues;
  const QString name = proxy.name();
  if (name.isEmpty()) {
    issues.append(EmptyNameIssue{});
  } else if (isReservedProxyName(name)) {
    issues.append(ReservedNameIssue{name});
  } else {
    bool duplicate = groupNames.contains(name);
    for (qsizetype i = 0; !duplicate && i < proxies.size(); ++i)
      duplicate = proxies[i].id != proxy.id && proxies[i].name() == name;
    if (duplicate) issues.append(DuplicateNameIssue{name});
  }
  if (coreError) issues.append(CoreRejectedIssue{*coreError});
  return issues;
}

OrderedMap<qint64, QList<CustomIssue>> customProxyListIssues(const QList<CustomProxy>& proxies,
                                                             const QSet<QString>& groupNames,
                                                             const OrderedMap<qint64, QString>& coreErrors) {
  QHash<QString, QList<CustomProxy>> byName;
  for (const CustomProxy& p : proxies) byName[p.name()].append(p);
  OrderedMap<qint64, QList<CustomIssue>> out;
  for (const CustomProxy& p : proxies) {
    const QString* error = coreErrors.find(p.id);
    auto issues = customProxyIssues(p, groupNames, byName.value(p.name()),
                                    error ? std::optional<QString>(*error) : std::nullopt);
    if (!issues.isEmpty()) out.insert(p.id, std::move(issues));
  }
  return out;
}

std::optional<QList<QString>> proxyGroupLoop(const ProxyGroup& group, const QList<ProxyGroup>& groups) {
  QList<std::pair<QString, const QList<QString>*>> members;
  for (const ProxyGroup& g : groups)
    if (g.id != group.id) members.append({g.name, &membersOf(g)});
  members.append({group.name, &membersOf(group)});
  const MemberGraph graph(members);
  return graph.loopFrom(graph.index.at(group.name));
}

QList<CustomIssue> proxyGroupIssues(const ProxyGroup& group, const CustomProfileData& data) {
  const bool source = hasSource(group, data);

  QList<QString> missingMembers;
  for (const QString& m : group.proxies.value_or(QList<QString>()))
    if (!data.ruleTargets().contains(m) && !data.proxies().contains(m)) missingMembers.append(m);

  const QString fallback = group.emptyFallback.value_or(QString());
  const bool badFallback =
      !fallback.isEmpty() && !isReservedGroupName(fallback) && !data.namedProxies().contains(fallback);

  QList<QString> missingProviders;
  for (const QString& p : group.use.value_or(QList<QString>()))
    if (!data.proxyProviders().contains(p)) missingProviders.append(p);

  const StoredGroups& stored = storedGroupsOf(data);
  std::optional<QList<QString>> loop;
  bool duplicate;
  QList<CustomIssue> dialerIssues;
  auto count = stored.nameCounts.find(group.name);
  if (stored.holds(group) && count != stored.nameCounts.end() && count->second == 1) {
    if (stored.looping.contains(group.name)) loop = stored.graph->loopFrom(stored.graph->index.at(group.name));
    duplicate = data.proxies().contains(group.name);
    dialerIssues = stored.dialerLoops.value(group.name);
  } else {
    QList<ProxyGroup> groups;
    for (const ProxyGroup& g : data.proxyGroups())
      if (g.id != group.id) groups.append(g);
    groups.append(group);
    loop = proxyGroupLoop(group, data.proxyGroups());
    duplicate = data.proxies().contains(group.name);
    for (qsizetype i = 0; !duplicate && i < data.proxyGroups().size(); ++i)
      duplicate = data.proxyGroups()[i].id != group.id && data.proxyGroups()[i].name == group.name;
    dialerIssues = DialLoops::of(groups, data.dialers()).issuesByGroup.value(group.name);
  }

  QList<CustomIssue> issues;
  if (group.name.isEmpty())
    issues.append(EmptyNameIssue{});
  else if (isReservedGroupName(group.name))
    issues.append(ReservedNameIssue{group.name});
  else if (duplicate)
    issues.append(DuplicateNameIssue{group.name});
  if (!source) issues.append(NoProxySourceIssue{});
  if (!missingMembers.isEmpty()) issues.append(MissingProxiesIssue{missingMembers});
  if (!missingProviders.isEmpty()) issues.append(MissingProvidersIssue{missingProviders});
  if (loop) issues.append(GroupLoopIssue{*loop});
  issues += dialerIssues;
  if (badFallback) issues.append(InvalidEmptyFallbackIssue{fallback});
  return issues;
}

bool isRuleLineTarget(const std::optional<QString>& target, const CustomProfileData& data) {
  return target && data.isRuleTarget(*target) && !target->contains(u',');
}

QList<QString> ruleSetsOf(const Rule& rule) {
  if (rule.ruleAction == RuleAction::RULE_SET) return rule.ruleProvider ? QList<QString>{*rule.ruleProvider} : QList<QString>();
  QList<QString> out;
  if (!nestsRules(rule.ruleAction) || !rule.content) return out;
  auto it = nestedRuleSetPattern().globalMatch(*rule.content);
  while (it.hasNext()) out.append(it.next().captured(2));
  return out;
}

QList<CustomIssue> customRuleIssues(const Rule& rule, const CustomProfileData& data) {
  if (auto error = rule.payloadError()) return {InvalidPayloadIssue{*error}};
  const QList<QString> sets =
      rule.ruleAction == RuleAction::RULE_SET ? QList<QString>{rule.ruleProvider.value_or(QString())} : ruleSetsOf(rule);
  for (const QString& name : sets)
    if (!data.ruleProviders().contains(name)) return {MissingRuleSetIssue{name}};
  if (rule.ruleAction == RuleAction::SUB_RULE) return {MissingSubRuleIssue{rule.subRule.value_or(QString())}};
  if (!isRuleLineTarget(rule.ruleTarget, data)) return {MissingTargetIssue{rule.ruleTarget.value_or(QString())}};
  return {};
}

QList<CustomIssue> proxyDialerIssues(const CustomProxy& proxy, const std::optional<QString>& target,
                                     const CustomProfileData& data) {
  if (!target) return {};
  if (!data.isRuleTarget(*target)) return {MissingDialerIssue{*target}};
  const QString name = proxy.name();
  const QString* stored = data.dialers().find(name);
  const bool loops = (stored && *stored == *target)
                         ? dialLoopsIn(data).loopingProxies.contains(name)
                         : !dialerLoop(*target, data.proxyGroups(), data.dialers(), name).isEmpty();
  if (loops) return {DialerLoopIssue{name, *target}};
  return {};
}

qint64 groupWorkOf(const CustomProfileData& data) {
  return data.remembered<qint64>(CustomProfileData::kGroupWork, [](const CustomProfileData& d) {
    qint64 work = d.proxyGroups().size();
    for (const ProxyGroup& g : d.proxyGroups()) work += g.proxies ? g.proxies->size() : 0;
    return work;
  });
}

const DialLoops& dialLoopsIn(const CustomProfileData& data) {
  return data.remembered<DialLoops>(CustomProfileData::kDialLoops, [](const CustomProfileData& d) {
    return DialLoops::of(d.proxyGroups(), d.dialers());
  });
}

QList<CustomProxy> dialedProxies(const QList<CustomProxy>& customProxies, const CustomProfileData& data) {
  QList<CustomProxy> out;
  for (const CustomProxy& p : customProxies) {
    const QString name = p.name();
    if (data.dialers().contains(name) && data.namedProxies().contains(name)) out.append(p);
  }
  return out;
}

qint64 issueWorkOf(const IssueCheckInput& input) { return groupWorkOf(input.data) + input.rules.size(); }

CustomProfileIssues collectIssues(const IssueCheckInput& input) {
  const CustomProfileData& data = input.data;
  CustomProfileIssues out;
  for (const ProxyGroup& g : data.proxyGroups()) {
    auto issues = proxyGroupIssues(g, data);
    if (!issues.isEmpty()) out.proxyGroups.insert(g.id, std::move(issues));
  }
  for (const Rule& r : input.rules) {
    auto issues = customRuleIssues(r, data);
    if (!issues.isEmpty()) out.rules.insert(r.id, std::move(issues));
  }
  for (const CustomProxy& p : input.dialed) {
    const QString* target = data.dialers().find(p.name());
    auto issues = proxyDialerIssues(p, target ? std::optional<QString>(*target) : std::nullopt, data);
    if (!issues.isEmpty()) out.dialers.insert(p.id, std::move(issues));
  }
  QList<QString> missingDns;
  for (const QString& name : input.dnsProxies)
    if (!data.isRuleTarget(name)) missingDns.append(name);
  if (!missingDns.isEmpty()) out.dns.append(MissingProxiesIssue{missingDns});
  if (input.ntpProxy && !data.isRuleTarget(*input.ntpProxy)) out.ntp.append(MissingDialerIssue{*input.ntpProxy});
  return out;
}

}  // namespace ov
