#pragma once

// The state behind the dashboard's service card: the service targets in the user's order, the
// enabled ones, how many the card shows, and the probe of one target through the core, tagged
// with the route it ran on.

#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/ordered_map.h"
#include "app/core/desktop/core_service.h"
#include "app/providers/route_tracker.h"
#include "app/providers/state/container.h"

namespace ov {

enum class ServiceTarget {
  google, github, youtube, chatgpt, claude, gemini, netflix, disneyPlus, primeVideo, spotify, tiktok, discord,
  bilibili
};
// Every target in declared order.
const QList<ServiceTarget>& allServiceTargets();
// The identifier the core's check and the settings use.
QString serviceTargetId(ServiceTarget target);
QString serviceTargetLabel(ServiceTarget target);
// The target's picture: "assets/images/services/" + its icon name + ".svg".
QString serviceTargetIcon(ServiceTarget target);

// The targets named by `order` (unknown names skipped, repeats once), then the others in
// declared order.
QList<ServiceTarget> orderServiceTargets(const QList<QString>& order);

extern const Provider<QList<ServiceTarget>> serviceTargetsProvider;
// The ordered targets without the disabled ones; all of them when none would be left.
extern const Provider<QList<ServiceTarget>> enabledServiceTargetsProvider;

class ShownServiceCount final : public AutoDisposeNotifierMixin<qint64> {
 public:
  qint64 build(Ref&) override { return 2; }
};
extern const NotifierProvider<ShownServiceCount> shownServiceCountProvider;  // keep-alive

struct ServiceProbeAnswer {
  ServiceCheck check;
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  QList<RouteHit> hits;
  bool timedOut = false;
  friend bool operator==(const ServiceProbeAnswer&, const ServiceProbeAnswer&) = default;
};

// The core's status text as a status; unknown texts are failures.
ServiceProbeStatus serviceProbeStatusOf(const QString& text);

class ServiceStatus final : public AutoDisposeNotifierMixin<OrderedMap<ServiceTarget, ServiceCheck>> {
 public:
  OrderedMap<ServiceTarget, ServiceCheck> build(Ref&) override { return {}; }
  // Checks one target: through the current routing when the route is proxied, else "DIRECT";
  // empty when the answer lacks the target.
  QCoro::Task<OrderedMap<ServiceTarget, ServiceProbeAnswer>> probe(ServiceTarget target, RouteState route);
};
extern const NotifierProvider<ServiceStatus> serviceStatusProvider;  // keep-alive

}  // namespace ov
