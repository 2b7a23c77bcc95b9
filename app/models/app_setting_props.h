#pragma once

// The app's behaviour settings ("appSettingProps" of the settings document) and the named
// proxy-name filters among them.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/appearance.h"
#include "app/enum/backup.h"
#include "app/enum/dashboard.h"
#include "app/enum/editor.h"
#include "app/enum/update.h"

namespace ov {

// One named proxy-name filter; both texts are required.
struct Filter {
  QString label;
  QString regex;

  OV_RECORD(Filter, field("label", &Filter::label), field("regex", &Filter::regex))

  static Filter fromJson(const Json& json);
};

// The dashboard's ten default cards, in order.
const QList<DashboardWidget>& platformDefaultDashboardWidgets();
// The user-agent texts a fresh document keeps.
const QList<QString>& defaultUserAgents();
// The eleven default filters: seven regions, then four kinds of information entries.
const QList<Filter>& defaultFilters();

// The bounds of the delay test's time-out, in milliseconds.
inline constexpr qint64 kMinDelayTestTimeout = 1;
inline constexpr qint64 kMaxDelayTestTimeout = 3'600'000;
// A stored delay test time-out: any JSON number (the fraction dropped) within those bounds;
// throws JsonReadError saying them otherwise.
qint64 delayTestTimeoutFromJson(const Json& value);

// The cards of a stored list, older layouts and card names mapped onto the current cards;
// never throws (unreadable names are dropped). Null gives the default cards.
QList<DashboardWidget> dashboardWidgetsFromJson(const Json& list);

struct AppSettingProps {
  std::optional<QString> locale;  // none follows the system's
  QList<DashboardWidget> dashboardWidgets = platformDefaultDashboardWidgets();
  bool onlyStatisticsProxy = false;
  bool showNotificationStopAction = true;
  bool autoLaunch = false;
  bool silentLaunch = false;
  bool autoRun = false;
  bool openLogs = false;
  bool closeConnections = true;
  qint64 delayTestTimeout = 8000;  // milliseconds
  TabAnimation tabAnimation = TabAnimation::fade;
  bool floatingNavigationBar = true;
  bool autoCheckUpdate = true;
  UpdateChannel updateChannel = UpdateChannel::stable;
  bool sidebarExpanded = true;
  qint64 acceptedDisclaimerVersion = 0;
  bool minimizeOnExit = true;
  bool hidden = false;
  bool developerMode = false;
  RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
  bool showTrayTitle = true;
  bool monochromeTrayIcon = true;
  bool checkCertificate = true;
  QList<QString> userAgents = defaultUserAgents();
  QList<Filter> filters = defaultFilters();
  bool hideIp = false;
  bool editorLineWrap = false;
  EditorFontSize editorFontSize = EditorFontSize::standard;
  QList<QString> serviceOrder;
  QList<QString> disabledServices;
  OrderedMap<QString, OrderedMap<QString, double>> tableColumnWidths;  // table → column → width

  OV_RECORD(AppSettingProps, field("locale", &AppSettingProps::locale),
            field("dashboardWidgets", "dashboardWidgets", &AppSettingProps::dashboardWidgets, 0,
                  &dashboardWidgetsFromJson),
            field("onlyStatisticsProxy", &AppSettingProps::onlyStatisticsProxy),
            field("showNotificationStopAction", &AppSettingProps::showNotificationStopAction),
            field("autoLaunch", &AppSettingProps::autoLaunch),
            field("silentLaunch", &AppSettingProps::silentLaunch),
            field("autoRun", &AppSettingProps::autoRun),
            field("openLogs", &AppSettingProps::openLogs),
            field("closeConnections", &AppSettingProps::closeConnections),
            field("delayTestTimeout", "delayTestTimeout", &AppSettingProps::delayTestTimeout, 0,
                  &delayTestTimeoutFromJson),
            field("tabAnimation", &AppSettingProps::tabAnimation),
            field("floatingNavigationBar", &AppSettingProps::floatingNavigationBar),
            field("autoCheckUpdate", &AppSettingProps::autoCheckUpdate),
            field("updateChannel", &AppSettingProps::updateChannel),
            field("sidebarExpanded", &AppSettingProps::sidebarExpanded),
            field("acceptedDisclaimerVersion", &AppSettingProps::acceptedDisclaimerVersion),
            field("minimizeOnExit", &AppSettingProps::minimizeOnExit),
            field("hidden", &AppSettingProps::hidden),
            field("developerMode", &AppSettingProps::developerMode),
            field("restoreStrategy", &AppSettingProps::restoreStrategy),
            field("showTrayTitle", &AppSettingProps::showTrayTitle),
            field("monochromeTrayIcon", &AppSettingProps::monochromeTrayIcon),
            field("checkCertificate", &AppSettingProps::checkCertificate),
            field("userAgents", &AppSettingProps::userAgents),
            field("filters", &AppSettingProps::filters), field("hideIp", &AppSettingProps::hideIp),
            field("editorLineWrap", &AppSettingProps::editorLineWrap),
            field("editorFontSize", &AppSettingProps::editorFontSize),
            field("serviceOrder", &AppSettingProps::serviceOrder),
            field("disabledServices", &AppSettingProps::disabledServices),
            field("tableColumnWidths", &AppSettingProps::tableColumnWidths))

  // Strict: throws JsonReadError on a wrong type or an unlisted name. Understands the older
  // keys "isAnimateToPage", "showLabel" and "customUserAgent" where the current key is absent.
  static AppSettingProps fromJson(const Json& json);
  // Null gives the defaults; damage falls back to defaults, logged under "app settings".
  static AppSettingProps safeFromJson(const Json& json);
};
OV_RECORD_EXTERN(AppSettingProps);

}  // namespace ov
