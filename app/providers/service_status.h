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
#include "app/providers/probes/routed_probe.h"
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

using ServiceProbeAnswer = ProbeAnswer<ServiceCheck>;

// The core's status text as a status; unknown texts are failures.
ServiceProbeStatus serviceProbeStatusOf(const QString& text);

// "probe.services" for `targets` through `proxyName` (empty: as the core routes the machine's
// traffic; "DIRECT": straight): each reported item as the check of its target, a later item for
// a target replacing an earlier one; unknown names and unreported targets are absent. A
// failure of the call propagates.
QCoro::Task<OrderedMap<ServiceTarget, ServiceCheck>> checkServices(std::shared_ptr<CoreHandlerInterface> core,
                                                                   QString proxyName, QList<ServiceTarget> targets);

// Whether each service can be used along the current route: a routed probe keyed by target.
// Failures (no check, or a check that timed out or failed) are confirmed, shown and then
// rechecked after 60, 120 and every 300 seconds while the window is visible.
class ServiceStatus final : public RoutedProbe<ServiceTarget, ServiceCheck> {
 public:
  State build(Ref& ref) override { return buildProbe(ref); }
  // Checks one target: through the current routing when the route is proxied, else "DIRECT";
  // empty when the answer lacks the target.
  QCoro::Task<Answers> probe(ServiceTarget target, RouteState route) override;

 protected:
  bool usable(const ServiceCheck& check) const override {
    return check.status != ServiceProbeStatus::timeout && check.status != ServiceProbeStatus::failed;
  }
  bool rechecksFailures() const override { return true; }
};
extern const NotifierProvider<ServiceStatus> serviceStatusProvider;  // keep-alive

}  // namespace ov
