/*
 * Turns probe results into what the service card and sheet draw. serviceViewsOf joins each target
 * with its probe entry, and the resulting views answer for their own text, dot and abnormality,
 * which serviceSummaryOf then condenses into one chip. Throughout, an existing check outranks the
 * probe's phase. The remaining functions are plain arithmetic on counts, sizes and target lists.
 */
#include "app/features/dashboard/service_status_view.h"

#include <algorithm>

namespace ov {

QString serviceProbeStatusLabel(const AppLocalizations& l10n, ServiceProbeStatus status) {
  switch (status) {
    case ServiceProbeStatus::available: return l10n.serviceAvailable();
    case ServiceProbeStatus::unavailable: return l10n.serviceUnavailable();
    case ServiceProbeStatus::restricted: return l10n.serviceRestricted();
    case ServiceProbeStatus::disallowedIsp: return l10n.serviceDisallowedIsp();
    case ServiceProbeStatus::blocked: return l10n.serviceBlocked();
    case ServiceProbeStatus::unsupportedRegion: return l10n.serviceUnsupportedRegion();
    case ServiceProbeStatus::originalsOnly: return l10n.serviceOriginalsOnly();
    case ServiceProbeStatus::comingSoon: return l10n.serviceComingSoon();
    case ServiceProbeStatus::timeout: return l10n.timeout();
    case ServiceProbeStatus::failed: return l10n.serviceFailed();
  }
  return {};
}

ServiceTone serviceProbeStatusTone(ServiceProbeStatus status) {
  switch (status) {
    case ServiceProbeStatus::available: return ServiceTone::success;
    case ServiceProbeStatus::unavailable:
    case ServiceProbeStatus::timeout:
    case ServiceProbeStatus::failed: return ServiceTone::error;
    // Every status not named above falls here, so a newly added one becomes a warning without any
    // notice from the compiler.
    default: return ServiceTone::warning;
  }
}

// While a check exists the phase is ignored, so a probe running again does not replace the last
// result with the loading text. Available text stays plain; only the dot turns to the success
// colour.
ServiceStatusText ServiceView::statusOf(const AppLocalizations& l10n) const {
  if (check) {
    if (check->status == ServiceProbeStatus::available)
      return {check->delay ? QString::number(*check->delay) + QStringLiteral(" ms") : l10n.serviceAvailable(),
              ServiceTone::plain};
    return {serviceProbeStatusLabel(l10n, check->status), serviceProbeStatusTone(check->status)};
  }
  switch (phase) {
    case ProbePhase::probing: return {l10n.loading(), ServiceTone::plain};
    case ProbePhase::failed: return {l10n.serviceFailed(), ServiceTone::error};
    default: return {l10n.servicePending(), ServiceTone::plain};
  }
}

std::optional<ServiceTone> ServiceView::dotOf() const {
  if (check) return serviceProbeStatusTone(check->status);
  if (phase == ProbePhase::failed) return ServiceTone::error;
  return std::nullopt;
}

bool ServiceView::abnormal() const {
  return check ? check->status != ServiceProbeStatus::available : phase == ProbePhase::failed;
}

QList<ServiceView> serviceViewsOf(const QList<ServiceTarget>& targets, const RoutedProbeState<ServiceTarget, ServiceCheck>& state) {
  QList<ServiceView> out;
  for (ServiceTarget t : targets) {
    const ProbeEntry<ServiceCheck> e = state.entryOf(t);
    out.append(ServiceView{t, e.phase, e.value});
  }
  return out;
}

ServiceSummary serviceSummaryOf(const QList<ServiceView>& views) {
  const int abnormal = int(std::count_if(views.begin(), views.end(), [](const ServiceView& v) { return v.abnormal(); }));
  if (abnormal > 0) return {ServiceSummary::Kind::issues, abnormal};
  // Nothing is abnormal at this point, so having a check means being available. An empty list also
  // passes all_of and reports all available.
  if (std::all_of(views.begin(), views.end(), [](const ServiceView& v) { return v.check.has_value(); }))
    return {ServiceSummary::Kind::allAvailable, 0};
  return {};
}

int serviceShownCount(DashboardDensity density, int cellsPerRow) {
  return cellsPerRow * (density == DashboardDensity::mobile ? 1 : 2);
}

QList<ServiceTarget> shownServicesOf(const QList<ServiceTarget>& enabled, qint64 count) {
  // The clamp matters because mid() reads a negative length as "up to the end". A count beyond the
  // list returns all of it.
  return enabled.mid(0, qsizetype(std::max<qint64>(0, count)));
}

ServiceGridLayout serviceGridOf(int views, int cellsPerRow, bool tallAllowed) {
  ServiceGridLayout g;
  // At least 1, since the loop below steps by this and would never end on 0. Seven views at three
  // per row give 0 1 2, 3 4 5 and 6.
  const int per = std::max(1, cellsPerRow);
  g.tall = tallAllowed && views > 0 && views <= per;
  for (int i = 0; i < views; i += per) {
    QList<int> row;
    for (int j = i; j < std::min(views, i + per); ++j) row.append(j);
    g.rows.append(row);
  }
  return g;
}

double serviceCellHeight(DashboardDensity density, double scale) {
  switch (density) {
    case DashboardDensity::mobile: return 44 * scale;
    case DashboardDensity::compact: return 40 * scale;
    case DashboardDensity::standard: return 46 * scale;
  }
  return 44 * scale;
}

double serviceGridSpacing(DashboardDensity density) { return density == DashboardDensity::compact ? 6 : 8; }

// Going from A, B to B, C watches C and drops A; B is in neither list, so its watch is left alone.
ServiceWatchChange serviceWatchChangeOf(const QList<ServiceTarget>& watched, const QList<ServiceTarget>& requested) {
  ServiceWatchChange c;
  for (ServiceTarget t : requested)
    if (!watched.contains(t)) c.watch.append(t);
  for (ServiceTarget t : watched)
    if (!requested.contains(t)) c.unwatch.append(t);
  return c;
}

// The minimums hold for small badges: size 32 gives radius 4, gap 2 and a centre at 28, 28. Size
// 80 gives 8, 5 and 72, 72.
ServiceBadgeDot serviceBadgeDotOf(double size) {
  const double radius = std::max(size / 10, 4.0);
  return {radius, std::max(size / 16, 2.0), QPointF(size - radius, size - radius)};
}

}  // namespace ov
