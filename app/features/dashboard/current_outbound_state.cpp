/*
 * Turns the run flags, the probe entry and the quality lookup into plain values for the card to
 * draw, keeping no state between calls. outboundViewOf fills its fields in a fixed order, since
 * failed, quality and loading each build on earlier ones; addressLine() and chips() then pick one
 * display from them by precedence. The other functions choose labels, cell text, sizes by density
 * and where the badge stops turning.
 */
#include "app/features/dashboard/current_outbound_state.h"

#include <cmath>

namespace ov {

OutboundRunStatus outboundRunStatusOf(bool running, bool suspended) {
  if (running && suspended) return OutboundRunStatus::suspended;
  return running ? OutboundRunStatus::running : OutboundRunStatus::notRunning;
}

QString outboundRunStatusLabel(const AppLocalizations& l10n, OutboundRunStatus status) {
  switch (status) {
    case OutboundRunStatus::notRunning: return l10n.notRunning();
    case OutboundRunStatus::running: return l10n.running();
    case OutboundRunStatus::suspended: return l10n.suspended();
  }
  return {};
}

QString startToggleLabel(const AppLocalizations& l10n, OutboundRunStatus status) {
  switch (status) {
    case OutboundRunStatus::notRunning: return l10n.start();
    case OutboundRunStatus::running: return l10n.stop();
    case OutboundRunStatus::suspended: return l10n.suspended();
  }
  return {};
}

OutboundAddressLine OutboundView::addressLine() const {
  if (info) return OutboundAddressLine::address;
  return failed ? OutboundAddressLine::failed : OutboundAddressLine::skeleton;
}

OutboundChips OutboundView::chips() const {
  if (failed) return OutboundChips::retryHint;
  if (quality) return OutboundChips::known;
  if (loading) return OutboundChips::skeletons;
  // For a view from outboundViewOf, this means the address is known but its lookup ended without a
  // value or was not given.
  return OutboundChips::unknownType;
}

OutboundView outboundViewOf(bool running, bool suspended, bool hasProfiles, const ProbeEntry<IpInfo>& entry,
                            const std::optional<AsyncValue<IpQuality>>& quality) {
  OutboundView v;
  v.status = outboundRunStatusOf(running, suspended);
  v.enabled = hasProfiles;
  v.info = entry.value;
  // An address still in the entry outranks a failed phase, so the card shows it instead of the
  // failure.
  v.failed = entry.phase == ProbePhase::failed && !v.info;
  if (v.info && quality) {
    v.quality = quality->valueOrPrevious();
    v.qualityPending = quality->isLoading() && !v.quality;
  }
  v.loading = (!v.info && !v.failed) || (v.info && v.qualityPending);
  // A new probe with address and quality at hand spins the badge but leaves loading false.
  v.spinning = entry.phase == ProbePhase::probing || v.qualityPending;
  return v;
}

OrganizationCell organizationCellOf(const std::optional<IpQuality>& quality, bool loading) {
  if (quality && quality->organization && !quality->organization->isEmpty()) return {*quality->organization, false};
  // An empty organization falls through to here, so a number of 64500 reads "AS64500".
  if (quality && quality->asn) return {QStringLiteral("AS") + QString::number(*quality->asn), false};
  return {std::nullopt, loading};
}

bool retryReloadsQuality(const std::optional<AsyncValue<IpQuality>>& quality) { return quality && quality->hasError(); }

OutboundMetrics outboundMetricsOf(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return {22, 20, 22, 20, 16, 10, 28, 48, 104, 120, 290, -64, -87};
    case DashboardDensity::compact: return {20, 16, 20, 16, 16, 8, 22, 40, 84, 100, 250, -64, -75};
    case DashboardDensity::standard: return {20, 18, 16, 18, 10, 12, 24, 48, 88, 88, 240, -60, -66};
  }
  return outboundMetricsOf(DashboardDensity::mobile);
}

// At 0.3 turns, ceil(1.2) / 4 = 0.5 leaves 0.2 of a turn, or 300 ms; exactly 0.25 is already at
// rest and takes 0 ms.
double badgeRestTarget(double turns) { return std::ceil(4 * turns) / 4; }

std::chrono::milliseconds badgeRestDuration(double turns) {
  return std::chrono::milliseconds(std::llround(double(kBadgeTurn.count()) * (badgeRestTarget(turns) - turns)));
}

}  // namespace ov
