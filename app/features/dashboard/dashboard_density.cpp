/*
 * Sorts a page size into a density after dividing it by the text scale, so larger text acts like a
 * smaller page, and names the feeds.
 */
#include "app/features/dashboard/dashboard_density.h"

#include <algorithm>

namespace ov {

namespace DashboardDensityExt {

DashboardDensity of(QSizeF size) {
  const double w = size.width();
  if (w < 640) return DashboardDensity::mobile;
  // Height has no say in this band: 900 × 900 is compact, while 700 × 900 and 1100 × 900 go on to
  // the height test and are standard.
  if (w >= 860 && w < 1040) return DashboardDensity::compact;
  return size.height() >= 824 ? DashboardDensity::standard : DashboardDensity::compact;
}

double textScaleFactor(double platformScale) { return std::max(1.0, platformScale); }

DashboardDensity ofScaled(QSizeF size, double platformScale) { return of(size / textScaleFactor(platformScale)); }

}  // namespace DashboardDensityExt

namespace DashboardFeedExt {

QString label(const AppLocalizations& l10n, DashboardFeed feed) {
  switch (feed) {
    case DashboardFeed::connections: return l10n.liveConnections();
    case DashboardFeed::requests: return l10n.recentRequests();
    case DashboardFeed::dns: return l10n.dnsQueries();
  }
  return {};
}

}  // namespace DashboardFeedExt

}  // namespace ov
