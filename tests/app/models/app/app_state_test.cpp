/*
 * Pins what AppState::initial returns before anything has been reported to it, so that a changed
 * default is noticed here. Brightness and OS version are passed in and must come back unchanged.
 */
#include "app/models/app.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

TEST(AppState, StartValues) {
  const AppState state = AppState::initial(Brightness::dark, 12);
  EXPECT_FALSE(state.isInit);
  EXPECT_EQ(state.pageLabel, PageLabel::dashboard);
  EXPECT_TRUE(state.delayMap.isEmpty());
  EXPECT_TRUE(state.groups.isEmpty());
  EXPECT_EQ(state.viewSize, QSizeF(0, 0));
  EXPECT_EQ(state.brightness, Brightness::dark);
  // Not known yet is std::nullopt, which stays distinct from a run time of zero or an empty
  // address.
  EXPECT_EQ(state.runTime, std::nullopt);
  EXPECT_EQ(state.localIp, std::nullopt);
  EXPECT_EQ(state.requests.version(), 0);
  // The caps on closed requests, log entries and traffic samples are part of the start state, so
  // changing one means changing this test.
  EXPECT_EQ(state.requests.maxClosed(), 2000);
  EXPECT_TRUE(state.requests.list().isEmpty());
  EXPECT_EQ(state.osVersion, 12);
  EXPECT_EQ(state.logs.maxLength(), 5000);
  EXPECT_TRUE(state.logs.isEmpty());
  EXPECT_EQ(state.traffics.maxLength(), 30);
  EXPECT_EQ(state.totalTraffic, (Traffic{0, 0}));
  EXPECT_EQ(state.authorizedTunEnable, TunAuthorizationState::none);
  EXPECT_EQ(state.coreStatus, CoreStatus::connecting);
  EXPECT_TRUE(state.packages.isEmpty());
  EXPECT_TRUE(state.providers.isEmpty());
  EXPECT_EQ(state.systemUiOverlayStyle, SystemUiOverlayStyle{});
  EXPECT_EQ(state.systemUiOverlayStyle.statusBarColor, std::nullopt);
  // Each start-up has a log of its own.
  EXPECT_FALSE(AppState::initial(Brightness::light, 12).requests.sharesStoreWith(state.requests));
}

}  // namespace
}  // namespace ov
