#include "app/models/navigation_item.h"

#include <cmath>

namespace ov {

bool appHasProxies(bool isInit, bool hasCurrentGroups, bool hasProfiles) {
  return isInit ? hasCurrentGroups : hasProfiles;
}

QList<NavigationItem> Navigation::getItems(const NavigationPages& pages, bool hasProxies) {
  using M = NavigationItemMode;
  const auto item = [](const NavigationPage& page, PageLabel label, QList<M> modes) {
    return NavigationItem{page.glyph, label, page.builder, std::move(modes)};
  };
  return {
      item(pages.dashboard, PageLabel::dashboard, {M::mobile, M::desktop}),
      item(pages.proxies, PageLabel::proxies, hasProxies ? QList<M>{M::mobile, M::desktop} : QList<M>{}),
      item(pages.profiles, PageLabel::profiles, {M::mobile, M::desktop}),
      item(pages.tools, PageLabel::tools, {M::desktop, M::mobile}),
  };
}

NavigationItemMode navigationModeForWidth(double viewWidth) {
  if (std::isnan(viewWidth)) return NavigationItemMode::desktop;
  return viewWidth > 600 ? NavigationItemMode::desktop : NavigationItemMode::mobile;
}

QList<NavigationItem> navigationItemsFor(const QList<NavigationItem>& items, NavigationItemMode mode) {
  QList<NavigationItem> out;
  for (const NavigationItem& item : items)
    if (item.modes.contains(mode)) out.append(item);
  return out;
}

}  // namespace ov
