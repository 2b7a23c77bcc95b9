/*
 * Computes card, header and row sizes and finds proxies by arithmetic and name alone. Row extents
 * build on card heights, and scroll offsets are whole multiples of a row extent.
 */
#include "app/features/proxies/proxy_geometry.h"

#include <algorithm>

#include "app/common/num.h"

namespace ov {

double listHeaderHeight(const ProxyLineHeights& lines) { return lines.callout + 20 + 2 + lines.caption1 + 2; }

// With a subheadline of 20 and a footnote of 16 the base is 40 + 16 + 16 + 8 + 4 = 84; compact
// drops one subheadline line (64), loose adds a footnote line and 6 (106).
double getItemHeight(const ProxyLineHeights& lines, ProxyCardType cardType) {
  const double base = 2 * lines.subheadline + 16 + lines.footnote + 8 + 4;
  switch (cardType) {
    case ProxyCardType::compact: return base - lines.subheadline;
    case ProxyCardType::loose: return base + lines.footnote + 6;
    case ProxyCardType::standard: break;
  }
  return base;
}

double getRowExtent(const ProxyLineHeights& lines, ProxyCardType cardType) {
  return getItemHeight(lines, cardType) + kProxyRowGap;
}

std::optional<double> selectedRowOffset(int columns, const QList<Proxy>& proxies,
                                        const std::optional<QString>& selectedName, double rowExtent) {
  if (!selectedName) return std::nullopt;
  const auto it = std::find_if(proxies.begin(), proxies.end(), [&](const Proxy& p) { return p.name == *selectedName; });
  if (it == proxies.end()) return std::nullopt;
  const auto index = static_cast<int>(it - proxies.begin());
  // The integer division gives the row: index 7 in 3 columns is row 2, so two extents down. The
  // floor of 1 avoids a division by zero.
  return (index / std::max(columns, 1)) * rowExtent;
}

int tabPageColumns(ProxiesLayout layout, double width) { return getProxiesColumns(layout, std::max(width - 32, 0.0)); }

QString tabPageStorageText(const std::optional<qint64>& profileId, const QString& groupName) {
  const QString id = profileId ? QString::number(*profileId) : QStringLiteral("null");
  return id + QStringLiteral("_proxiesTabList_") + groupName;
}

// Positions refer to the list given to the constructor, not to a newer one.
std::optional<int> ProxyIndexFinder::operator()(const QString& name) {
  if (!_index) {
    _index.emplace();
    _index->reserve(_proxies.size());
    for (int i = 0; i < _proxies.size(); ++i)
      if (!_index->contains(_proxies[i].name)) _index->insert(_proxies[i].name, i);  // the first namesake
  }
  const auto it = _index->constFind(name);
  if (it == _index->constEnd()) return std::nullopt;
  return *it;
}

}  // namespace ov
