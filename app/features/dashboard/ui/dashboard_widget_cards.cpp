#include "app/features/dashboard/ui/dashboard_widget_cards.h"

#include "app/features/dashboard/ui/intranet_ip_card.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/dashboard/ui/network_takeover_card.h"
#include "app/features/dashboard/ui/outbound_mode_card.h"
#include "app/features/dashboard/ui/vpn_card.h"

namespace ov {

tk::WidgetRef dashboardCardOf(DashboardWidget widget) {
  switch (widget) {
    case DashboardWidget::networkSpeed: return tk::make<NetworkSpeedCard>();
    case DashboardWidget::outboundMode: return tk::make<OutboundModeCard>();
    case DashboardWidget::vpnButton: return tk::make<VpnCard>();  // another platform's: never shown here
    case DashboardWidget::networkTakeover: return tk::make<NetworkTakeoverCard>();
    case DashboardWidget::intranetIp: return tk::make<IntranetIpCard>();
    case DashboardWidget::memoryInfo: return tk::make<MemoryCard>();
    default: break;
  }
  return nullptr;
}

}  // namespace ov
