#pragma once

// A heavy custom profile for the screen benchmarks: `members` SOCKS5 proxies named "node-<n>"
// on loopback, and `groups` groups sharing them out, each group either a run of neighbours or
// every `groups`-th proxy.

#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"

namespace ov::bench {

inline QList<CustomProxy> manyCustomProxies(int members, qint64 firstId) {
  QList<CustomProxy> proxies;
  proxies.reserve(members);
  for (int m = 0; m < members; ++m) {
    CustomProxy p;
    p.id = firstId + m;
    p.definition = Json{{"name", QStringLiteral("node-%1").arg(m).toStdString()}, {"type", "socks5"},
                        {"server", "127.0.0.1"}, {"port", 1080 + m % 1000}};
    proxies.append(p);
  }
  return proxies;
}

enum class MemberSpread { runs, strided };

inline QList<ProxyGroup> manyCustomGroups(qint64 profile, int groups, int members, qint64 firstId, MemberSpread spread) {
  QList<ProxyGroup> out;
  out.reserve(groups);
  for (int g = 0; g < groups; ++g) {
    ProxyGroup group;
    group.profileId = profile;
    group.id = firstId + g;
    group.name = QStringLiteral("Group %1").arg(g);
    QList<QString> names;
    if (spread == MemberSpread::runs) {
      for (int m = g * members / groups; m < (g + 1) * members / groups; ++m) names.append(QStringLiteral("node-%1").arg(m));
    } else {
      for (int m = g; m < members; m += groups) names.append(QStringLiteral("node-%1").arg(m));
    }
    group.proxies = names;
    group.order = QStringLiteral("a%1").arg(g, 4, 10, QChar(u'0'));
    out.append(group);
  }
  return out;
}

}  // namespace ov::bench
