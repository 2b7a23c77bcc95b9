#pragma once

// Fixed heights of proxy cards and group headers, from one-line text heights only, so that the
// views compute where a proxy sits without laying anything out.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/enum/proxies_view.h"
#include "app/models/clash_config.h"

namespace ov {

// One-line heights, in logical pixels, of the type-ramp styles the cards use, at the current
// text scale.
struct ProxyLineHeights {
  double callout = 0;
  double subheadline = 0;
  double footnote = 0;
  double caption1 = 0;
};

inline constexpr double kProxyRowGap = 8;

double listHeaderHeight(const ProxyLineHeights& lines);
double getItemHeight(const ProxyLineHeights& lines, ProxyCardType cardType);
// The card height plus the gap between rows.
double getRowExtent(const ProxyLineHeights& lines, ProxyCardType cardType);

// The offset of the row holding the first proxy named `selectedName` (columns at least 1), or
// none when no proxy has that name.
std::optional<double> selectedRowOffset(int columns, const QList<Proxy>& proxies,
                                        const std::optional<QString>& selectedName, double rowExtent);

// Grid columns of a tab page of width `width`: its 16-pixel side insets taken off first.
int tabPageColumns(ProxiesLayout layout, double width);

// The text under which a tab page keeps its scroll offset: one per profile and group.
QString tabPageStorageText(const std::optional<qint64>& profileId, const QString& groupName);

// Finds a card again by proxy name when the member list changes. The name index is built on the
// first lookup and kept for the life of the finder.
class ProxyIndexFinder final {
 public:
  explicit ProxyIndexFinder(QList<Proxy> proxies) : _proxies(std::move(proxies)) {}
  std::optional<int> operator()(const QString& name);

 private:
  QList<Proxy> _proxies;
  std::optional<QHash<QString, int>> _index;
};

}  // namespace ov
