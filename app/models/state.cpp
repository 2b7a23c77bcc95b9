#include "app/models/state.h"

namespace ov {

namespace {

constexpr qint64 kDefaultPrimaryColor = 0xFF5433EB;
const QList<qint64>& defaultPrimaryColors() {
  static const QList<qint64> colors = {0xFF5433EB, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                       0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
  return colors;
}

}  // namespace

OrderedMap<HotAction, HotKeyAction> TrayState::shownHotKeys(const QList<HotKeyAction>& bindings,
                                                            const OrderedSet<HotAction>& failed) {
  OrderedMap<HotAction, HotKeyAction> out;
  for (const HotKeyAction& b : bindings) {
    if (!b.key || failed.contains(b.action)) continue;
    const bool modified = b.modifiers.contains(KeyboardModifier::control) || b.modifiers.contains(KeyboardModifier::alt) ||
                          b.modifiers.contains(KeyboardModifier::shift) || b.modifiers.contains(KeyboardModifier::meta);
    if (modified) out.insert(b.action, b);
  }
  return out;
}

TrayState TrayState::normalized() const {
  TrayState out = *this;
  if (!out.isStart) out.suspended = false;
  return out;
}

ProxiesTabControllerState ProxiesTabControllerState::of(const ProxiesTabState& tabs) {
  ProxiesTabControllerState out;
  out.groupNames.reserve(tabs.groups.size());
  for (const Group& g : tabs.groups) out.groupNames.append(g.name);
  out.currentGroupName = tabs.currentGroupName;
  return out;
}

ThemeColorsSelectorState ThemeColorsSelectorState::make(std::optional<qint64> primaryColor,
                                                         QList<qint64> primaryColors, ColorStyle colorStyle) {
  const bool isDefault = primaryColor == kDefaultPrimaryColor && primaryColors == defaultPrimaryColors() &&
                         colorStyle == ColorStyle::vivid;
  return ThemeColorsSelectorState{primaryColor, std::move(primaryColors), colorStyle, isDefault};
}

ProxyState ProxyState::make(bool running, bool suspended, bool systemProxy, QList<QString> bypassDomain, qint64 port,
                            bool pacMode, const QString& pacScript) {
  return ProxyState{running && !suspended, systemProxy, std::move(bypassDomain), port,
                    pacMode ? std::optional<QString>(pacScript) : std::nullopt};
}

SystemProxySelectorState SystemProxySelectorState::make(bool systemProxy, QList<QString> bypassDomain, bool pacMode,
                                                        const QString& pacScript) {
  return SystemProxySelectorState{systemProxy, std::move(bypassDomain),
                                  pacMode ? std::optional<QString>(pacScript) : std::nullopt};
}

NavigationState NavigationState::make(PageLabel pageLabel, QList<NavigationItem> navigationItems, ViewMode viewMode,
                                      std::optional<QString> locale) {
  qint64 currentIndex = 0;
  for (qsizetype i = 0; i < navigationItems.size(); ++i)
    if (navigationItems[i].label == pageLabel) currentIndex = i;  // the later of two namesakes
  return {pageLabel, std::move(navigationItems), viewMode, std::move(locale), currentIndex};
}

MoreToolsSelectorState MoreToolsSelectorState::make(const QList<NavigationItem>& items, ViewMode viewMode) {
  using M = NavigationItemMode;
  QList<NavigationItem> listed;
  for (const NavigationItem& item : items) {
    const bool inMore = item.modes.contains(M::more) || item.modes.contains(M::moreFull);
    if (inMore && (!item.modes.contains(M::desktop) || viewMode == ViewMode::mobile)) listed.append(item);
  }
  return {std::move(listed)};
}

}  // namespace ov
