#include "platform/os/service_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovplat {
namespace {

TEST(SignalServiceDispatcher, RefusesAProcessNoServiceManagerStarted) {
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("OV_SERVICE_STATUS_FILE");
  SignalServiceDispatcher dispatcher;
  bool ran = false;
  Status status = dispatcher.run("svc", [&](std::vector<std::string>, ServiceHost&) { ran = true; });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().osCode(), kServiceNoManagerConnection);
  EXPECT_FALSE(ran);
}

TEST(FakeServiceHost, RecordsReportsAndDeliversControls) {
  FakeServiceHost host;
  EXPECT_EQ(host.sendControl(kControlStop), std::nullopt);
  auto handle = host.registerControlHandler("svc", [](std::uint32_t control, std::uint32_t) { return control * 10; });
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(host.registeredName(), "svc");
  EXPECT_EQ(host.sendControl(kControlInterrogate), 40u);
  host.failReports = {1};
  EXPECT_TRUE(handle.value()->report({ServiceState::StartPending}).ok());
  EXPECT_FALSE(handle.value()->report({ServiceState::Running}).ok());
  EXPECT_EQ(host.reports().size(), 1u);
}

}  // namespace
}  // namespace ovplat
