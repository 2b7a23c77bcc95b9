#pragma once

// How the service status card and sheet present one service: the text and colour of its last
// check or of its probe's phase, its dot, the summary chip over the shown services, which
// services the card shows and how its grid stands them in rows, and the badge's dot geometry.

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

#include "app/features/dashboard/dashboard_density.h"
#include "app/l10n/l10n.h"
#include "app/providers/service_status.h"

namespace ov {

// The colour a status is drawn in; `plain` is the on-surface-variant colour.
enum class ServiceTone { plain, success, warning, error };

QString serviceProbeStatusLabel(const AppLocalizations& l10n, ServiceProbeStatus status);
ServiceTone serviceProbeStatusTone(ServiceProbeStatus status);

struct ServiceStatusText {
  QString text;
  ServiceTone tone = ServiceTone::plain;
  friend bool operator==(const ServiceStatusText&, const ServiceStatusText&) = default;
};

// One service as the card and the sheet show it.
struct ServiceView {
  ServiceTarget target = ServiceTarget::google;
  ProbePhase phase = ProbePhase::empty;
  std::optional<ServiceCheck> check;

  // "120 ms" or "Available" for an available service, the status's own text otherwise; without
  // a check, "Loading…", "Check failed" or "Not checked" by the phase.
  ServiceStatusText statusOf(const AppLocalizations& l10n) const;
  // The status's colour with a check, the error colour for a failed probe without one, else none.
  std::optional<ServiceTone> dotOf() const;
  // A check that is not "available", or a failed probe without a check.
  bool abnormal() const;
};

// The views of `targets` from the probe's state (a target without an entry has not been checked).
QList<ServiceView> serviceViewsOf(const QList<ServiceTarget>& targets, const RoutedProbeState<ServiceTarget, ServiceCheck>& state);

// The card's summary chip: "1 issue", "3 issues", "All available", or none while a service
// has no check and none is abnormal.
struct ServiceSummary {
  enum class Kind { none, allAvailable, issues } kind = Kind::none;
  int issues = 0;
  friend bool operator==(const ServiceSummary&, const ServiceSummary&) = default;
};
ServiceSummary serviceSummaryOf(const QList<ServiceView>& views);

// How many services the card shows: one row on mobile, two on the other densities.
int serviceShownCount(DashboardDensity density, int cellsPerRow);
// The first `count` enabled services.
QList<ServiceTarget> shownServicesOf(const QList<ServiceTarget>& enabled, qint64 count);

// The grid's rows of view indexes. With tall cells allowed and every view in one row, that row
// is tall (two cell heights and the spacing high); otherwise rows of at most cellsPerRow views.
struct ServiceGridLayout {
  bool tall = false;
  QList<QList<int>> rows;
  friend bool operator==(const ServiceGridLayout&, const ServiceGridLayout&) = default;
};
ServiceGridLayout serviceGridOf(int views, int cellsPerRow, bool tallAllowed);
// 44 on mobile, 40 on compact, 46 on standard, times the text-scale factor.
double serviceCellHeight(DashboardDensity density, double scale);
// 6 on compact, else 8.
double serviceGridSpacing(DashboardDensity density);

// Which watches a synchronisation adds and drops to go from `watched` to `requested`.
struct ServiceWatchChange {
  QList<ServiceTarget> watch, unwatch;
  friend bool operator==(const ServiceWatchChange&, const ServiceWatchChange&) = default;
};
ServiceWatchChange serviceWatchChangeOf(const QList<ServiceTarget>& watched, const QList<ServiceTarget>& requested);

// The badge's dot for a badge of size s: radius max(s / 10, 4), a gap of max(s / 16, 2) around
// it, its centre at the bottom-right corner moved in by the radius.
struct ServiceBadgeDot {
  double radius = 0;
  double gap = 0;
  QPointF centre;
  friend bool operator==(const ServiceBadgeDot&, const ServiceBadgeDot&) = default;
};
ServiceBadgeDot serviceBadgeDotOf(double size);

}  // namespace ov
