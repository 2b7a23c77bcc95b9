/*
 * Compares hits by host, so two lists with no host in common, or an empty one, count as agreeing.
 */
#include "app/providers/probes/routed_probe.h"

#include <QHash>

namespace ov {

bool sameExits(const QList<RouteHit>& earlier, const QList<RouteHit>& later) {
  QHash<QString, QString> exits;
  // A host listed twice keeps its last exit.
  for (const RouteHit& hit : earlier) exits.insert(hit.host, hit.exit);
  for (const RouteHit& hit : later) {
    const auto it = exits.constFind(hit.host);
    if (it != exits.cend() && *it != hit.exit) return false;
  }
  return true;
}

}  // namespace ov
