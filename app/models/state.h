#pragma once

// The small records that subsystem state derives for the screens, one per view concern. A
// provider notifies its listeners only when its new record differs from the old one, so equality
// is what keeps a screen from rebuilding. No JSON forms.

#include <QList>
#include <QString>
#include <optional>
#include <typeinfo>

#include "app/common/record.h"
#include "app/core/proxies_data.h"
#include "app/enum/appearance.h"
#include "app/enum/core_config.h"
#include "app/enum/dashboard.h"
#include "app/enum/hot_key.h"
#include "app/enum/navigation.h"
#include "app/enum/proxies_view.h"
#include "app/models/common/group.h"
#include "app/models/hot_key_action.h"
#include "app/models/navigation_item.h"
#include "app/models/profile.h"

namespace ov {

// A derived collection wrapped so that a newly built but equal one is not a change.
template <class T>
struct SelectValue {
  T value;

  friend bool operator==(const SelectValue& a, const SelectValue& b) { return a.value == b.value; }
  friend size_t qHash(const SelectValue& s, size_t seed = 0) {
    return hashCombine(hashCombine(seed, typeid(T).hash_code()), hashValue(s.value));
  }
  QString toText() const { return QStringLiteral("SelectValue(value: ") + textOf(value) + u')'; }
};

// The proxy groups to show: those of the current mode, those without timed-out proxies, or
// those matching a search of the proxies page.
struct GroupsState {
  QList<Group> value;
  OV_RECORD(GroupsState, field("value", &GroupsState::value, kNoJson))
};

// What the tray icon and menu show.
struct TrayState {
  Mode mode = Mode::rule;
  qint64 port = 0;
  bool autoLaunch = false;
  bool systemProxy = false;
  bool tunEnable = false;
  bool isStart = false;
  bool suspended = false;  // always false while the proxy is not running
  QList<Group> groups;     // the groups of the current mode
  OrderedMap<QString, QString> selectedMap;  // the current profile's picks
  bool showTrayTitle = false;
  bool monochromeTrayIcon = false;
  bool safeMode = false;
  OrderedMap<HotAction, HotKeyAction> hotKeys;  // shown beside the tray entries

  OV_RECORD(TrayState, field("mode", &TrayState::mode, kNoJson), field("port", &TrayState::port, kNoJson),
            field("autoLaunch", &TrayState::autoLaunch, kNoJson),
            field("systemProxy", &TrayState::systemProxy, kNoJson),
            field("tunEnable", &TrayState::tunEnable, kNoJson), field("isStart", &TrayState::isStart, kNoJson),
            field("suspended", &TrayState::suspended, kNoJson), field("groups", &TrayState::groups, kNoJson),
            field("selectedMap", &TrayState::selectedMap, kNoJson),
            field("showTrayTitle", &TrayState::showTrayTitle, kNoJson),
            field("monochromeTrayIcon", &TrayState::monochromeTrayIcon, kNoJson),
            field("safeMode", &TrayState::safeMode, kNoJson), field("hotKeys", &TrayState::hotKeys, kNoJson))

  // The bindings worth showing: a key and at least one of control, alt, shift or meta, for an
  // action whose registration did not fail; keyed by action.
  static OrderedMap<HotAction, HotKeyAction> shownHotKeys(const QList<HotKeyAction>& bindings,
                                                          const OrderedSet<HotAction>& failed);
  // The state as the tray reads it: not suspended while the proxy is not running.
  TrayState normalized() const;
};

// All stored profiles in their order, and the current one.
struct ProfilesState {
  QList<Profile> profiles;
  std::optional<qint64> currentProfileId;
  OV_RECORD(ProfilesState, field("profiles", &ProfilesState::profiles, kNoJson),
            field("currentProfileId", &ProfilesState::currentProfileId, kNoJson))
};

// The proxies page in list layout.
struct ProxiesListState {
  QList<Group> groups;                  // matching the page's search query
  OrderedSet<QString> currentUnfoldSet;  // the current profile's unfolded groups
  ProxyCardType proxyCardType = ProxyCardType::standard;
  OV_RECORD(ProxiesListState, field("groups", &ProxiesListState::groups, kNoJson),
            field("currentUnfoldSet", &ProxiesListState::currentUnfoldSet, kNoJson),
            field("proxyCardType", &ProxiesListState::proxyCardType, kNoJson))
};

// The proxies page in tab layout.
struct ProxiesTabState {
  QList<Group> groups;  // matching the page's search query
  std::optional<QString> currentGroupName;
  ProxyCardType proxyCardType = ProxyCardType::standard;
  OV_RECORD(ProxiesTabState, field("groups", &ProxiesTabState::groups, kNoJson),
            field("currentGroupName", &ProxiesTabState::currentGroupName, kNoJson),
            field("proxyCardType", &ProxiesTabState::proxyCardType, kNoJson))
};

// The tab controller changes only with the group names or the current group, not with members.
struct ProxiesTabControllerState {
  QList<QString> groupNames;
  std::optional<QString> currentGroupName;
  OV_RECORD(ProxiesTabControllerState, field("groupNames", &ProxiesTabControllerState::groupNames, kNoJson),
            field("currentGroupName", &ProxiesTabControllerState::currentGroupName, kNoJson))

  static ProxiesTabControllerState of(const ProxiesTabState& tabs);
};

// The theme colour picker.
struct ThemeColorsSelectorState {
  std::optional<qint64> primaryColor;  // ARGB
  QList<qint64> primaryColors;         // the palette offered, ARGB, in order
  ColorStyle colorStyle = ColorStyle::vivid;
  bool isDefault = false;  // the colour, palette (in order) and style are the theme defaults

  OV_RECORD(ThemeColorsSelectorState, field("primaryColor", &ThemeColorsSelectorState::primaryColor, kNoJson),
            field("primaryColors", &ThemeColorsSelectorState::primaryColors, kNoJson),
            field("colorStyle", &ThemeColorsSelectorState::colorStyle, kNoJson),
            field("isDefault", &ThemeColorsSelectorState::isDefault, kNoJson))

  static ThemeColorsSelectorState make(std::optional<qint64> primaryColor, QList<qint64> primaryColors,
                                       ColorStyle colorStyle);
};

// The cards of the dashboard, in order: the app setting `dashboardWidgets`.
struct DashboardState {
  QList<DashboardWidget> dashboardWidgets;
  OV_RECORD(DashboardState, field("dashboardWidgets", &DashboardState::dashboardWidgets, kNoJson))
};

// The inputs of the system-proxy setting.
struct ProxyState {
  bool isStart = false;       // running and not suspended
  bool systemProxy = false;
  QList<QString> bassDomain;  // the bypass domains after the enabled MITM modules' edit (spelt so)
  qint64 port = 0;
  std::optional<QString> pacScript;  // only while PAC mode is on

  OV_RECORD(ProxyState, field("isStart", &ProxyState::isStart, kNoJson),
            field("systemProxy", &ProxyState::systemProxy, kNoJson),
            field("bassDomain", &ProxyState::bassDomain, kNoJson), field("port", &ProxyState::port, kNoJson),
            field("pacScript", &ProxyState::pacScript, kNoJson))

  static ProxyState make(bool running, bool suspended, bool systemProxy, QList<QString> bypassDomain, qint64 port,
                         bool pacMode, const QString& pacScript);
};

// The system-proxy settings as the settings view shows them.
struct SystemProxySelectorState {
  bool systemProxy = false;
  QList<QString> bypassDomain;  // unedited
  std::optional<QString> pacScript;  // only while PAC mode is on

  OV_RECORD(SystemProxySelectorState, field("systemProxy", &SystemProxySelectorState::systemProxy, kNoJson),
            field("bypassDomain", &SystemProxySelectorState::bypassDomain, kNoJson),
            field("pacScript", &SystemProxySelectorState::pacScript, kNoJson))

  static SystemProxySelectorState make(bool systemProxy, QList<QString> bypassDomain, bool pacMode,
                                       const QString& pacScript);
};

// The proxy that a selection finally resolves to.
struct SelectedProxyState {
  QString proxyName;
  bool group = false;  // true once the resolution looked the name up among the groups
  std::optional<QString> testUrl;  // of the last group passed through, when it has one

  OV_RECORD(SelectedProxyState, field("proxyName", &SelectedProxyState::proxyName, kNoJson),
            field("group", &SelectedProxyState::group, kNoJson),
            field("testUrl", &SelectedProxyState::testUrl, kNoJson))
};

// Navigation entries: every entry the navigation offers, or those of the current layout.
struct NavigationItemsState {
  QList<NavigationItem> value;
  OV_RECORD(NavigationItemsState, field("value", &NavigationItemsState::value, kNoJson))
};

// The navigation shell.
struct NavigationState {
  PageLabel pageLabel = PageLabel::dashboard;  // the page shown
  QList<NavigationItem> navigationItems;       // the entries of the current layout
  ViewMode viewMode = ViewMode::mobile;
  std::optional<QString> locale;
  qint64 currentIndex = 0;  // of the last entry labelled `pageLabel`; 0 when none is

  OV_RECORD(NavigationState, field("pageLabel", &NavigationState::pageLabel, kNoJson),
            field("navigationItems", &NavigationState::navigationItems, kNoJson),
            field("viewMode", &NavigationState::viewMode, kNoJson),
            field("locale", &NavigationState::locale, kNoJson),
            field("currentIndex", &NavigationState::currentIndex, kNoJson))

  static NavigationState make(PageLabel pageLabel, QList<NavigationItem> navigationItems, ViewMode viewMode,
                              std::optional<QString> locale);
};

// The entries that the tools selector lists.
struct MoreToolsSelectorState {
  QList<NavigationItem> navigationItems;
  OV_RECORD(MoreToolsSelectorState, field("navigationItems", &MoreToolsSelectorState::navigationItems, kNoJson))

  // Those of `items` shown in the more or full more layout that are either not desktop entries
  // or are listed in the mobile view mode.
  static MoreToolsSelectorState make(const QList<NavigationItem>& items, ViewMode viewMode);
};

// The input of the background group build; the worker receives a copy.
struct ComputeGroupsState {
  ProxiesData proxiesData;  // the core's answer
  ProxiesSortType sortType = ProxiesSortType::none;
  DelayMap delayMap;                         // by test URL, then proxy name
  OrderedMap<QString, QString> selectedMap;  // group name to selected member
  QString defaultTestUrl;                    // for groups without their own

  OV_RECORD(ComputeGroupsState, field("proxiesData", &ComputeGroupsState::proxiesData, kNoJson),
            field("sortType", &ComputeGroupsState::sortType, kNoJson),
            field("delayMap", &ComputeGroupsState::delayMap, kNoJson),
            field("selectedMap", &ComputeGroupsState::selectedMap, kNoJson),
            field("defaultTestUrl", &ComputeGroupsState::defaultTestUrl, kNoJson))
};

}  // namespace ov
