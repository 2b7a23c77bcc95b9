#include "app/features/dashboard/ui/dashboard_widget_cards.h"

#include "app/features/dashboard/ui/connection_stats_card.h"
#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/features/dashboard/ui/intranet_ip_card.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/dashboard/ui/network_takeover_card.h"
#include "app/features/dashboard/ui/outbound_mode_card.h"
#include "app/features/dashboard/ui/profiles_card.h"
#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/features/dashboard/ui/service_status_card.h"
#include "app/features/dashboard/ui/vpn_card.h"

namespace ov::DashboardWidgetView {

tk::WidgetRef card(DashboardWidget widget) {
  switch (widget) {
    case DashboardWidget::currentOutbound: return tk::make<CurrentOutboundCard>();
    case DashboardWidget::networkSpeed: return tk::make<NetworkSpeedCard>();
    case DashboardWidget::outboundMode: return tk::make<OutboundModeCard>();
    case DashboardWidget::vpnButton: return tk::make<VpnCard>();  // another platform's: never shown here
    case DashboardWidget::networkTakeover: return tk::make<NetworkTakeoverCard>();
    case DashboardWidget::serviceStatus: return tk::make<ServiceStatusCard>(2);
    case DashboardWidget::profiles: return tk::make<ProfilesCard>();
    case DashboardWidget::proxyGroups: return tk::make<ProxyGroupsCard>();
    case DashboardWidget::connectionStats: return tk::make<ConnectionStatsCard>();
    case DashboardWidget::intranetIp: return tk::make<IntranetIpCard>();
    case DashboardWidget::memoryInfo: return tk::make<MemoryCard>();
  }
  return nullptr;
}

QString label(const AppLocalizations& t, DashboardWidget widget) {
  switch (widget) {
    case DashboardWidget::currentOutbound: return t.status();
    case DashboardWidget::networkSpeed: return t.networkSpeed();
    case DashboardWidget::outboundMode: return t.outboundMode();
    case DashboardWidget::vpnButton: return QStringLiteral("VPN");
    case DashboardWidget::networkTakeover: return t.networkTakeover();
    case DashboardWidget::serviceStatus: return t.serviceStatus();
    case DashboardWidget::profiles: return t.profile();
    case DashboardWidget::proxyGroups: return t.proxyGroup();
    case DashboardWidget::connectionStats: return t.connectionStats();
    case DashboardWidget::intranetIp: return t.intranetIP();
    case DashboardWidget::memoryInfo: return t.memoryInfo();
  }
  return {};
}

std::optional<QString> description(const AppLocalizations& t, DashboardWidget widget) {
  switch (widget) {
    case DashboardWidget::currentOutbound: return t.currentOutboundDesc();
    case DashboardWidget::connectionStats: return t.connectionStatsDesc();
    case DashboardWidget::memoryInfo: return t.memoryInfoDesc();
    default: break;
  }
  return std::nullopt;
}

}  // namespace ov::DashboardWidgetView
