#pragma once

// The current outbound card's decisions, made from what it watches on every build: whether the
// proxy runs, is suspended or can start; the state of the current route's outbound address and
// of its quality lookup; what the address line, the chips and the cells show; and the card's
// sizes by density. Also which names are the core's built-in outbounds.

#include <QString>

#include <chrono>
#include <optional>

#include "app/features/dashboard/dashboard_density.h"
#include "app/l10n/l10n.h"
#include "app/models/common/ip_info.h"
#include "app/models/ip_quality.h"
#include "app/providers/probes/routed_probe.h"
#include "app/providers/state/container.h"

namespace ov {

enum class OutboundRunStatus { notRunning, running, suspended };
OutboundRunStatus outboundRunStatusOf(bool running, bool suspended);
// The status chip: "Suspended…", "Running", "Not running".
QString outboundRunStatusLabel(const AppLocalizations& l10n, OutboundRunStatus status);
// The start toggle's tooltip and label: "Suspended…", "Stop", "Start".
QString startToggleLabel(const AppLocalizations& l10n, OutboundRunStatus status);

// What the address line shows.
enum class OutboundAddressLine { failed, skeleton, address };
// What stands under the address line.
enum class OutboundChips { retryHint, known, skeletons, unknownType };

struct OutboundView {
  OutboundRunStatus status = OutboundRunStatus::notRunning;
  bool enabled = false;  // a profile exists, so the toggle can start the proxy
  std::optional<IpInfo> info;
  std::optional<IpQuality> quality;  // a reload keeps the old value
  bool failed = false;         // the probe failed and has no address
  bool qualityPending = false;  // the lookup runs and has no value yet
  bool loading = false;
  bool spinning = false;  // the country badge turns and takes no press

  OutboundAddressLine addressLine() const;
  OutboundChips chips() const;
  // The run time while the proxy runs and is not suspended; else the dash.
  bool showsRunTime() const { return status == OutboundRunStatus::running; }
};

// `quality` is the lookup of `entry`'s address; none when there is no address.
OutboundView outboundViewOf(bool running, bool suspended, bool hasProfiles, const ProbeEntry<IpInfo>& entry,
                            const std::optional<AsyncValue<IpQuality>>& quality);

// The organization cell: the organization when not empty, else "AS" and the number, else a
// skeleton while loading, else the dash.
struct OrganizationCell {
  std::optional<QString> text;  // none: a skeleton or the dash
  bool skeleton = false;
  friend bool operator==(const OrganizationCell&, const OrganizationCell&) = default;
};
OrganizationCell organizationCellOf(const std::optional<IpQuality>& quality, bool loading);

// A retry of the badge refreshes the probe; it also runs the address's lookup again when that
// holds an error.
bool retryReloadsQuality(const std::optional<AsyncValue<IpQuality>>& quality);

// The card's sizes by density, in logical pixels.
struct OutboundMetrics {
  double paddingStart, paddingTop, paddingEnd, paddingBottom;
  double columnGap;  // between the text column and the toggle column
  double headerGap;  // under the header
  double cellGap;
  double badgeSize;
  double toggleSize;
  double toggleColumnWidth;
  double shapeDiameter;  // the background shape
  double shapeEndOffset, shapeTopOffset;  // negative: it runs over the card's edges
};
OutboundMetrics outboundMetricsOf(DashboardDensity density);

// The country badge, stopping: it runs on to the next quarter turn at the speed it turned (one
// turn per 1500 ms). `turns` is the fraction of a turn in [0, 1).
inline constexpr std::chrono::milliseconds kBadgeTurn{1500};
double badgeRestTarget(double turns);
std::chrono::milliseconds badgeRestDuration(double turns);

}  // namespace ov
