/*
 * Finds custom proxies whose dialer leads back to them and builds the proxies payload with such
 * dialers left out. Groups and dialing proxies become nodes of one graph keyed by name, with links
 * stored in both directions. A test for a single proxy walks backwards from it once, then forwards
 * from each candidate inside what that walk found. The pass over a whole profile numbers the
 * names, collapses cycles into components and spreads one bit per dialer edge across them. The
 * payload needs that pass finished before it writes its first definition.
 */
#include "app/models/proxy_dialer.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "app/common/print.h"
#include "app/models/common/text_hash.h"

namespace ov {

namespace {

bool isBlank(const std::optional<QString>& v) { return !v || v->isEmpty(); }

// A function-local static outlives the call, so namesUnder can return a reference even for a name
// the map does not hold.
const QList<QString>& noNames() {
  static const QList<QString> none;
  return none;
}

const QList<QString>& namesUnder(const OrderedMap<QString, QList<QString>>& map, const QString& key) {
  const QList<QString>* found = map.find(key);
  return found ? *found : noNames();
}

}  // namespace

// low[v] is the smallest visit number found from v among nodes still on the stack; v closes a
// component when low[v] equals its own visit number. For 0->1, 1->0 and 1->2, node 2 closes first
// as component 0, then 1 and 0 close together as component 1, giving {1, 1, 0}.
QList<int> componentsOf(const QList<QList<int>>& adjacency) {
  const qsizetype n = adjacency.size();
  QList<int> visit(n, -1), low(n, 0), component(n, -1);
  QList<int> stack;
  int visitCounter = 0, componentCounter = 0;
  struct Frame {
    int node;
    qsizetype next;
  };
  std::vector<Frame> frames;  // the recursion of connect(), made explicit
  auto enter = [&](int v) {
    visit[v] = low[v] = visitCounter++;
    stack.append(v);
    frames.push_back({v, 0});
  };
  for (int start = 0; start < n; ++start) {
    if (visit[start] != -1) continue;
    enter(start);
    while (!frames.empty()) {
      const int v = frames.back().node;
      const QList<int>& successors = adjacency[v];
      if (frames.back().next < successors.size()) {
        // The index moves on before enter(), which appends to frames and may relocate the current
        // frame.
        const int w = successors[frames.back().next++];
        // A visited successor without a component is still on the stack and so on an open cycle
        // with v. One that already has a component cannot lead back to v and is ignored.
        if (visit[w] == -1)
          enter(w);
        else if (component[w] == -1)
          low[v] = std::min(low[v], visit[w]);
        continue;
      }
      // Nothing below v on the stack is reachable from it, so v and all nodes above it form one
      // complete component.
      if (low[v] == visit[v]) {
        int w;
        do {
          w = stack.takeLast();
          component[w] = componentCounter;
        } while (w != v);
        ++componentCounter;
      }
      frames.pop_back();
      if (!frames.empty()) {
        const int parent = frames.back().node;
        // The step a recursive version takes when the call for v returns; without it the parent
        // would miss cycles found deeper down.
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  return component;
}

bool takesInEveryProxy(const ProxyGroup& group) {
  return group.includeAllProxies.value_or(false) && isBlank(group.filter) && isBlank(group.excludeFilter) &&
         isBlank(group.excludeType);
}

// Order matters: the listed names decide which dialers count, and the dialers must be complete
// before the groups, because a group taking in every proxy gets all their names as successors.
DialerGraph::DialerGraph(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers) {
  for (const ProxyGroup& g : groups)
    if (g.proxies)
      for (const QString& member : *g.proxies) listedNames.insert(member);
  for (const auto& [proxy, dialer] : dialers) {
    if (!listedNames.contains(proxy)) continue;
    dialerOf.insert(proxy, dialer);
    successors.insert(proxy, {dialer});
  }
  for (const ProxyGroup& g : groups) {
    QList<QString> next = g.proxies.value_or(QList<QString>());
    const bool every = takesInEveryProxy(g);
    if (every) next += dialerOf.keys();
    successors.insert(g.name, next);
    groupNames.insert(g.name);
    // When two groups share a name the later one decides, hence the removal.
    if (every)
      everyProxyGroups.insert(g.name);
    else
      everyProxyGroups.remove(g.name);
  }
  // Built in place, then moved over in the order the names first occur.
  QList<std::pair<QString, QList<QString>>> inverse;
  // Maps a name to its index in inverse, which stays valid while that list grows. Successors a:
  // {b, c} and d: {b} give b: {a, d} and c: {a}.
  QHash<QString, qsizetype> slot;
  for (const auto& [node, targets] : successors) {
    for (const QString& t : targets) {
      auto it = slot.constFind(t);
      qsizetype i;
      if (it == slot.cend()) {
        i = inverse.size();
        slot.insert(t, i);
        inverse.append({t, {}});
      } else {
        i = *it;
      }
      inverse[i].second.append(node);
    }
  }
  for (auto& [name, preds] : inverse) predecessors.insert(name, std::move(preds));
}

// Walks the predecessor lists from the proxy and collects each node that leads to it. This is done
// once, so testing many candidates repeats only the forward walk.
DialerLoopTest::DialerLoopTest(std::shared_ptr<const DialerGraph> graph, const QString& name)
    : _graph(std::move(graph)), _name(name) {
  // Reads go through _graph because the parameter has been moved from.
  _listed = _graph->listedNames.contains(name);
  if (!_listed) return;
  const bool isGroup = _graph->groupNames.contains(name);
  _noDialer = !_graph->dialerOf.contains(name);
  // A proxy without a dialer is no member of the groups that take in every proxy yet, but would
  // be one as soon as it had a dialer: count those groups as leading to it.
  QList<QString> pending = namesUnder(_graph->predecessors, name);
  if (_noDialer) pending += _graph->everyProxyGroups.items();
  while (!pending.isEmpty()) {
    const QString item = pending.takeLast();
    // The walk does not pass through the proxy itself, so a plain proxy never enters _reach. A
    // name that is also a group's may enter, since the group can lie on the way.
    if (!isGroup && item == name) continue;
    if (_reach.contains(item)) continue;
    _reach.insert(item);
    pending += namesUnder(_graph->predecessors, item);
  }
}

// A depth-first walk from the candidate that enters only nodes in _reach, so dead ends are left
// out. The result doubles as the visited set and holds the names in the order they were first
// entered.
OrderedSet<QString> DialerLoopTest::operator()(const QString& candidate) const {
  OrderedSet<QString> result;
  if (!_listed) return result;
  if (candidate == _name) return {_name};
  struct Frame {
    QString node;
    qsizetype next = 0;
    bool tailDone = false;
  };
  std::vector<Frame> frames;
  auto visit = [&](const QString& node) {
    if (!_reach.contains(node) || result.contains(node)) return;
    result.insert(node);
    frames.push_back({node});
  };
  visit(candidate);
  while (!frames.empty()) {
    // This reference may dangle once visit() pushes a frame, so next and tailDone are updated
    // before each call and the loop then fetches the top again.
    Frame& top = frames.back();
    const QList<QString>& next = namesUnder(_graph->successors, top.node);
    if (top.next < next.size()) {
      const QString child = next[top.next++];
      visit(child);
      continue;
    }
    // Such a group would gain the proxy as a member once it had a dialer, but the graph has no
    // link for that yet. It is followed here as one extra last successor; for a plain proxy
    // visit() then adds nothing, as its name is not in _reach.
    if (!top.tailDone && _noDialer && _graph->everyProxyGroups.contains(top.node)) {
      top.tailDone = true;
      visit(_name);
      continue;
    }
    frames.pop_back();
  }
  return result;
}

// Builds the graph once; keep the returned object when checking several candidates, as dialerLoop
// builds a new graph on each call.
DialerLoopTest dialerLoopsOf(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers,
                             const QString& name) {
  return DialerLoopTest(std::make_shared<const DialerGraph>(groups, dialers), name);
}

OrderedSet<QString> dialerLoop(const QString& dialer, const QList<ProxyGroup>& groups,
                               const OrderedMap<QString, QString>& dialers, const QString& proxyName) {
  return dialerLoopsOf(groups, dialers, proxyName)(dialer);
}

DialLoops DialLoops::of(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers) {
  DialLoops out;
  if (dialers.isEmpty()) return out;
  const DialerGraph graph(groups, dialers);
  struct Edge {
    QString proxy, target;
  };
  QList<Edge> edges;
  // The position k of an edge in this list is its bit number in the sets below, so the list must
  // not change from here on.
  for (const auto& [proxy, dialer] : dialers)
    if (graph.listedNames.contains(proxy)) edges.append({proxy, dialer});
  if (edges.isEmpty()) return out;

  TextMap<int> number;
  // The size is taken before the insertion, so a new name gets the next free number and a known
  // name keeps its own.
  auto numberOf = [&](const QString& name) { return number.emplace(name, int(number.size())).first->second; };
  QList<QList<int>> adjacency;
  for (const auto& [key, targets] : graph.successors) {
    const int from = numberOf(key);
    QList<int> list;
    for (const QString& t : targets) list.append(numberOf(t));
    if (adjacency.size() <= from) adjacency.resize(from + 1);
    adjacency[from] = std::move(list);
  }
  // Names that occur only as targets have a number but no list yet; they get an empty one, so each
  // number is a valid index.
  adjacency.resize(qsizetype(number.size()));
  const QList<int> component = componentsOf(adjacency);
  const int count = component.isEmpty() ? 0 : *std::max_element(component.begin(), component.end()) + 1;
  QList<QList<int>> nodesOf(count);
  for (int node = 0; node < component.size(); ++node) nodesOf[component[node]].append(node);

  // One bit per dialer edge and component: R, the component reaches the edge's proxy; T, the
  // component is reached from the edge's target.
  const qsizetype words = (edges.size() + 31) / 32;
  std::vector<std::uint32_t> reaches(size_t(count * words), 0), reached(size_t(count * words), 0);
  auto bit = [&](std::vector<std::uint32_t>& set, int c, qsizetype k) -> std::uint32_t& {
    return set[size_t(c * words + k / 32)];
  };
  auto test = [&](const std::vector<std::uint32_t>& set, int c, qsizetype k) {
    return (set[size_t(c * words + k / 32)] >> (k % 32)) & 1u;
  };
  auto orInto = [&](std::vector<std::uint32_t>& set, int into, int from) {
    for (qsizetype w = 0; w < words; ++w) set[size_t(into * words + w)] |= set[size_t(from * words + w)];
  };
  for (qsizetype k = 0; k < edges.size(); ++k) {
    bit(reaches, component[number.at(edges[k].proxy)], k) |= 1u << (k % 32);
    auto t = number.find(edges[k].target);
    if (edges[k].target != edges[k].proxy && t != number.end())
      bit(reached, component[t->second], k) |= 1u << (k % 32);
  }
  // Links between components lead to lower numbers, so going upwards each successor's R bits are
  // final before they are merged in.
  for (int c = 0; c < count; ++c)
    for (int node : nodesOf[c])
      for (int s : adjacency[node])
        if (component[s] != c) orInto(reaches, c, component[s]);
  // T travels the other way, from a component to its successors, so it goes downwards: all
  // predecessors have higher numbers and are already done.
  for (int c = count - 1; c >= 0; --c)
    for (int node : nodesOf[c])
      for (int s : adjacency[node])
        if (component[s] != c) orInto(reached, component[s], c);

  for (qsizetype k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    auto t = number.find(e.target);
    // The proxy dials its target by definition, so a target that reaches the proxy closes the
    // loop. If B dials G and G lists B, both share a component whose R bit for the edge is set.
    if (e.target == e.proxy || (t != number.end() && test(reaches, component[t->second], k)))
      out.loopingProxies.insert(e.proxy);
  }
  // Edges whose proxy bears a group's name follow their own rule below.
  QHash<QString, QList<qsizetype>> edgesOfProxy;
  for (qsizetype k = 0; k < edges.size(); ++k) edgesOfProxy[edges[k].proxy].append(k);
  for (const QString& g : graph.groupNames) {
    const int c = component[number.at(g)];
    // A component of one node is a cycle only if the node is its own successor.
    const bool cyclic = nodesOf[c].size() >= 2 || namesUnder(graph.successors, g).contains(g);
    const QList<qsizetype> own = edgesOfProxy.value(g);
    QList<qsizetype> through;
    // The target leads to the group and the group leads back to the proxy. A self-dialing edge
    // never has its T bit set, so it cannot show up here.
    for (qsizetype w = 0; w < words; ++w) {
      std::uint32_t both = reaches[size_t(c * words + w)] & reached[size_t(c * words + w)];
      while (both) {
        const qsizetype k = w * 32 + std::countr_zero(both);
        // Clears the lowest set bit. With both = 0b1010 in word 1, the loop yields k = 33, then
        // 35.
        both &= both - 1;
        if (edges[k].proxy != g) through.append(k);
      }
    }
    // A group named like the dialing proxy: itself when the proxy dials itself, else when it lies
    // on a cycle that the target reaches.
    for (qsizetype k : own)
      if (edges[k].target == edges[k].proxy || (cyclic && test(reached, c, k))) through.append(k);
    if (through.isEmpty()) continue;
    // The group's own edges were appended last; sorting brings the issues back into the order of
    // the dialers.
    std::sort(through.begin(), through.end());
    QList<CustomIssue> issues;
    for (qsizetype k : through) issues.append(DialerLoopIssue{edges[k].proxy, edges[k].target});
    out.issuesByGroup.insert(g, std::move(issues));
  }
  return out;
}

QList<Json> appProxiesPayload(const QList<CustomProxy>& customProxies, const OrderedMap<qint64, QString>& dialers,
                              const QList<ProxyGroup>& groups) {
  QSet<QString> listed;
  for (const ProxyGroup& g : groups)
    if (g.proxies)
      for (const QString& member : *g.proxies) listed.insert(member);
  // Dialers arrive keyed by proxy id while the graph works on names, so they are translated here,
  // for listed proxies only.
  OrderedMap<QString, QString> recorded;
  for (const CustomProxy& p : customProxies) {
    const QString name = p.name();
    if (!listed.contains(name)) continue;
    if (const QString* dialer = dialers.find(p.id)) recorded.insert(name, *dialer);
  }
  const DialLoops loops = DialLoops::of(groups, recorded);
  QList<Json> out;
  for (const CustomProxy& p : customProxies) {
    const QString name = p.name();
    if (!listed.contains(name)) continue;
    Json definition = p.definition;
    const QString* dialer = dialers.find(p.id);
    if (dialer && !loops.loopingProxies.contains(name)) {
      definition["dialer-proxy"] = toUtf8(*dialer);
    } else {
      // Also removes a key the definition brought along itself, even when no dialer is recorded;
      // the warning is only for a recorded one.
      definition.erase("dialer-proxy");
      if (dialer)
        commonPrint().log(QStringLiteral("Dropped the dialer of ") + name + QStringLiteral(": ") + *dialer +
                              QStringLiteral(" leads back to it"),
                          LogLevel::warning);
    }
    out.append(std::move(definition));
  }
  return out;
}

}  // namespace ov
