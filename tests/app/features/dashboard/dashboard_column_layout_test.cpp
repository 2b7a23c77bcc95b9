// The narrow column shows the stored cards of this platform in their stored order, at most 560
// wide and centred.
#include <gtest/gtest.h>

#include "app/features/dashboard/dashboard_column_layout.h"

namespace ov {
namespace {

using W = DashboardWidget;

TEST(DashboardColumnTest, ShowsTheStoredCardsOfThePlatformInOrder) {
  struct Case {
    QList<W> stored;
    SupportPlatform platform;
    QList<W> shown;
  } cases[] = {
      {{W::intranetIp, W::currentOutbound, W::networkSpeed}, SupportPlatform::Windows, {W::intranetIp, W::currentOutbound, W::networkSpeed}},
      // The VPN card is Android's: stored, never shown on Windows.
      {{W::currentOutbound, W::vpnButton, W::networkTakeover}, SupportPlatform::Windows, {W::currentOutbound, W::networkTakeover}},
      {{W::currentOutbound, W::vpnButton, W::networkTakeover}, SupportPlatform::Android, {W::currentOutbound, W::vpnButton}},
      {{}, SupportPlatform::Windows, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shownDashboardWidgets(c.stored, c.platform), c.shown);
}

TEST(DashboardColumnTest, TheColumnIsAtMost560WideAndCentred) {
  const std::pair<double, double> cases[] = {{300, 16}, {592, 16}, {600, 20}, {1000, 220}};
  for (auto [width, side] : cases) EXPECT_DOUBLE_EQ(dashboardColumnSidePadding(width), side) << width;
}

}  // namespace
}  // namespace ov
