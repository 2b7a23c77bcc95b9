#pragma once

// The proxy groups cards' decisions and arithmetic, in logical pixels: the grid's metrics by
// density, its columns and where its first row starts, when it overflows and fades, the icon
// stack of the summary card, the time-out count, the selected-proxy line and the empty texts.

#include <QList>
#include <QString>

#include <optional>

#include "app/features/dashboard/dashboard_density.h"
#include "app/l10n/l10n.h"

namespace ov {

// The grid card in the wide densities (the narrow one shows the summary card instead).
struct ProxyGroupsGridMetrics {
  double paddingHorizontal = 20;
  double paddingTop = 0;     // the card has no bottom padding of its own
  double bottomPadding = 0;  // given to the grid after its last row
  double tileHeight = 0;     // × scale
  double spacing = 0;        // between rows and between columns
  double iconSize = 0;       // tile height − 20
  friend bool operator==(const ProxyGroupsGridMetrics&, const ProxyGroupsGridMetrics&) = default;
};
ProxyGroupsGridMetrics proxyGroupsGridMetrics(DashboardDensity density, double scale);

// 2 when two tiles of 172 × scale and the spacing fit the width, else 1.
int proxyGroupsColumns(double width, double scale, double spacing);

// The gap between the header and the first row of tiles that puts the row level with the first
// row of the connections table beside the card (`tableTop` from the table card's top edge).
double proxyGroupsTilesGap(double tableTop, double cardTopPadding, double scale);

// Whether `groups` tiles in `columns` with `bottomPadding` after the last row are higher than
// `height`: then the grid's bottom edge fades.
bool proxyGroupsGridOverflows(int groups, int columns, double tileHeight, double spacing, double bottomPadding, double height);

// The summary card's overlapping icons: the first four groups, then a "+m" badge for the rest,
// each item `size` square and overlapping the previous one by 8.
struct ProxyGroupsIconStack {
  int icons = 0;
  int more = 0;  // the badge's number; no badge when 0
  double width = 0;
  friend bool operator==(const ProxyGroupsIconStack&, const ProxyGroupsIconStack&) = default;
};
ProxyGroupsIconStack proxyGroupsIconStack(int groups, double size);
// The start offset of the item at `index`.
double proxyGroupsIconOffset(int index, double size);

// The summary figure's icon size: 34 in compact density, 40 otherwise.
double proxyGroupsFigureIconSize(DashboardDensity density);

// Groups whose latest delay is known and below 0 (a time-out or a failure).
int timedOutGroupCount(const QList<std::optional<qint64>>& delays);

// A tile's selected-proxy line: the name, "—" when there is none or it is empty.
QString selectedProxyLine(const std::optional<QString>& name);

// The empty state: "No Proxy group yet" while the core runs; otherwise that the core is not
// running and when groups will show.
struct ProxyGroupsEmptyTexts {
  QString title;
  std::optional<QString> subtitle;
  friend bool operator==(const ProxyGroupsEmptyTexts&, const ProxyGroupsEmptyTexts&) = default;
};
ProxyGroupsEmptyTexts proxyGroupsEmptyTexts(const AppLocalizations& t, bool coreConnected);

}  // namespace ov
