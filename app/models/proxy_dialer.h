#pragma once

// Dialers chain a custom proxy of a profile through another outbound ("dialer-proxy"). This unit
// holds the record, the dialer graph of a profile with its loop detection, and the "proxies"
// payload of a field-by-field profile, which drops dialers that would loop.
//
// Every walk over the graph keeps a visited set and runs on an explicit stack, so chains that
// loop end and long chains cannot exhaust the call stack.

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/models/custom_issue.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"

namespace ov {

struct ProxyDialer {
  qint64 profileId = 0;
  qint64 proxyId = 0;  // the chained CustomProxy
  QString target;      // the outbound to dial through
  OV_RECORD(ProxyDialer, field("profileId", &ProxyDialer::profileId), field("proxyId", &ProxyDialer::proxyId),
            field("target", &ProxyDialer::target))
};

// Tarjan's strongly connected components of a graph given by adjacency lists of node indices:
// each node's component number, numbered in the order the components complete (so an edge
// between two components always leads to a lower number).
QList<int> componentsOf(const QList<QList<int>>& adjacency);

// A group that includes all proxies with no filter, exclude filter or excluded types: it leads to
// every proxy that has a dialer.
bool takesInEveryProxy(const ProxyGroup& group);

// The graph of groups (to their members) and listed proxies (to their dialer). Dialers of proxies
// that no group lists are ignored.
struct DialerGraph {
  OrderedSet<QString> listedNames;
  OrderedMap<QString, QString> dialerOf;
  OrderedMap<QString, QList<QString>> successors;
  OrderedSet<QString> groupNames;
  OrderedSet<QString> everyProxyGroups;
  OrderedMap<QString, QList<QString>> predecessors;

  // `dialers` maps a proxy name to its dialer, in the profile's order.
  DialerGraph(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers);
};

// For one proxy: the names that would lie on a loop if it dialed through a candidate.
class DialerLoopTest {
 public:
  // Empty for every candidate when `name` is listed by no group.
  DialerLoopTest(std::shared_ptr<const DialerGraph> graph, const QString& name);
  // Empty when the candidate is safe; {name} when the candidate is the proxy itself; else every
  // node on some way from the candidate back to the proxy, starting with the candidate.
  OrderedSet<QString> operator()(const QString& candidate) const;

 private:
  std::shared_ptr<const DialerGraph> _graph;
  QString _name;
  bool _listed = false;
  bool _noDialer = false;
  QSet<QString> _reach;  // nodes from which the proxy can be reached
};

DialerLoopTest dialerLoopsOf(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers,
                             const QString& name);
// The names through which `dialer` leads back to the named proxy; empty when it does not.
OrderedSet<QString> dialerLoop(const QString& dialer, const QList<ProxyGroup>& groups,
                               const OrderedMap<QString, QString>& dialers, const QString& proxyName);

// The loops of a whole profile, from one pass over its graph.
struct DialLoops {
  OrderedSet<QString> loopingProxies;                       // proxies whose dialer leads back to them
  OrderedMap<QString, QList<CustomIssue>> issuesByGroup;    // DialerLoopIssues through each group

  static DialLoops of(const QList<ProxyGroup>& groups, const OrderedMap<QString, QString>& dialers);
};

// The "proxies" list of a field-by-field profile: copies of the custom proxies that some group
// lists by name, in their order; each with "dialer-proxy" set to its dialer (by proxy id) unless
// that dialer leads back to it, otherwise without any "dialer-proxy". A dropped looping dialer
// is logged as a warning. The stored definitions are not changed.
QList<Json> appProxiesPayload(const QList<CustomProxy>& customProxies, const OrderedMap<qint64, QString>& dialers,
                              const QList<ProxyGroup>& groups);

}  // namespace ov
