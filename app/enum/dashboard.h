#pragma once

// The dashboard.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QList>

#include "app/common/record.h"
#include "app/enum/platform.h"

namespace ov {

// A dashboard card.
enum class DashboardWidget {
  currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover, serviceStatus, profiles,
  proxyGroups, connectionStats, intranetIp, memoryInfo
};

template <>
struct EnumTraits<DashboardWidget> {
  static constexpr std::string_view typeName = "DashboardWidget";
  static constexpr std::array<EnumEntry<DashboardWidget>, 11> entries{{
      {DashboardWidget::currentOutbound, "currentOutbound", "currentOutbound"},
      {DashboardWidget::networkSpeed, "networkSpeed", "networkSpeed"},
      {DashboardWidget::outboundMode, "outboundMode", "outboundMode"},
      {DashboardWidget::vpnButton, "vpnButton", "vpnButton"},
      {DashboardWidget::networkTakeover, "networkTakeover", "networkTakeover"},
      {DashboardWidget::serviceStatus, "serviceStatus", "serviceStatus"},
      {DashboardWidget::profiles, "profiles", "profiles"},
      {DashboardWidget::proxyGroups, "proxyGroups", "proxyGroups"},
      {DashboardWidget::connectionStats, "connectionStats", "connectionStats"},
      {DashboardWidget::intranetIp, "intranetIp", "intranetIp"},
      {DashboardWidget::memoryInfo, "memoryInfo", "memoryInfo"}}};
};

// The platforms on which the card is offered.
const QList<SupportPlatform>& dashboardWidgetPlatforms(DashboardWidget widget);

}  // namespace ov
