#pragma once

// How much room the dashboard has: the three densities its cards lay themselves out in, the rule
// that picks one from the page's size, the text-scale factor, and the connection cards' feeds.

#include <QSizeF>
#include <QString>

#include "app/l10n/l10n.h"

namespace ov {

enum class DashboardDensity { mobile, compact, standard };

namespace DashboardDensityExt {
// The density for a size in logical pixels already divided by the text-scale factor: below
// 640 wide mobile; 860 to 1039 wide compact; otherwise standard from 824 high, compact below.
DashboardDensity of(QSizeF size);
// The factor the page divides its size by: the platform's text scale applied to 1, at least 1.
double textScaleFactor(double platformScale);
// The density of a page area in logical pixels as the platform scales text.
DashboardDensity ofScaled(QSizeF size, double platformScale);
}  // namespace DashboardDensityExt

// The feeds of the connection cards, in the order the stats card shows them.
enum class DashboardFeed { connections, requests, dns };

namespace DashboardFeedExt {
QString label(const AppLocalizations& l10n, DashboardFeed feed);
}  // namespace DashboardFeedExt

}  // namespace ov
