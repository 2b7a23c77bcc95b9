/*
 * Picks the platforms of a dashboard card from three fixed lists.
 */
#include "app/enum/dashboard.h"

namespace ov {

const QList<SupportPlatform>& dashboardWidgetPlatforms(DashboardWidget widget) {
  // Static, so the returned reference stays valid after the call.
  static const QList<SupportPlatform> all{SupportPlatform::Windows, SupportPlatform::MacOS,
                                          SupportPlatform::Linux, SupportPlatform::Android};
  static const QList<SupportPlatform> mobile{SupportPlatform::Android};
  static const QList<SupportPlatform> desktop{SupportPlatform::Linux, SupportPlatform::MacOS,
                                              SupportPlatform::Windows};
  switch (widget) {
    case DashboardWidget::vpnButton:
      return mobile;
    case DashboardWidget::networkTakeover:
      return desktop;
    // A newly added card lands here and is offered on all four platforms unless given a case.
    default:
      return all;
  }
}

}  // namespace ov
