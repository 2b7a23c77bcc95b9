#include "app/features/dashboard/proxy_groups_card_layout.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

constexpr double kGroupsTileMinWidth = 172;
constexpr double kGroupsIconOverlap = 8;
constexpr int kGroupsStackIcons = 4;

}  // namespace

ProxyGroupsGridMetrics proxyGroupsGridMetrics(DashboardDensity density, double scale) {
  const bool standard = density != DashboardDensity::compact;
  ProxyGroupsGridMetrics m;
  m.paddingTop = standard ? 18 : 16;
  m.bottomPadding = m.paddingTop;
  m.tileHeight = (standard ? 60 : 52) * scale;
  m.spacing = standard ? 8 : 6;
  m.iconSize = m.tileHeight - 20;
  return m;
}

int proxyGroupsColumns(double width, double scale, double spacing) {
  return width >= kGroupsTileMinWidth * scale * 2 + spacing ? 2 : 1;
}

double proxyGroupsTilesGap(double tableTop, double cardTopPadding, double scale) {
  return tableTop - cardTopPadding - 24 * scale;
}

bool proxyGroupsGridOverflows(int groups, int columns, double tileHeight, double spacing, double bottomPadding, double height) {
  if (groups <= 0 || columns <= 0) return false;
  const int rows = (groups + columns - 1) / columns;
  return rows * tileHeight + (rows - 1) * spacing + bottomPadding > height;
}

ProxyGroupsIconStack proxyGroupsIconStack(int groups, double size) {
  ProxyGroupsIconStack s;
  s.icons = std::clamp(groups, 0, kGroupsStackIcons);
  s.more = std::max(0, groups - s.icons);
  const int items = s.icons + (s.more > 0 ? 1 : 0);
  s.width = items == 0 ? 0 : items * size - (items - 1) * kGroupsIconOverlap;
  return s;
}

double proxyGroupsIconOffset(int index, double size) { return index * (size - kGroupsIconOverlap); }

double proxyGroupsFigureIconSize(DashboardDensity density) { return density == DashboardDensity::compact ? 34 : 40; }

int timedOutGroupCount(const QList<std::optional<qint64>>& delays) {
  return int(std::count_if(delays.begin(), delays.end(), [](const std::optional<qint64>& d) { return d && *d < 0; }));
}

QString selectedProxyLine(const std::optional<QString>& name) {
  return name && !name->isEmpty() ? *name : QStringLiteral("—");
}

ProxyGroupsEmptyTexts proxyGroupsEmptyTexts(const AppLocalizations& t, bool coreConnected) {
  if (coreConnected) return {t.nullTip(t.proxyGroup()), std::nullopt};
  return {t.memoryCoreNotRunning(), t.proxyGroupsAfterStart()};
}

}  // namespace ov
