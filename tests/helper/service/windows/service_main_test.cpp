#include "helper/service/windows/service_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "helper/service/hub/fake_core_operations.h"
#include "platform/os/account_sid.h"
#include "platform/os/helper_registration.h"

namespace ovhelper {
namespace {

using ovplat::ServiceState;
using ovplat::ServiceStatus;

const ServiceStatus kStartPending{ServiceState::StartPending, 0, 0, 1, 10000};
const ServiceStatus kRunning{ServiceState::Running, ovplat::kAcceptStop, 0, 0, 0};
const ServiceStatus kStopPending{ServiceState::StopPending, 0, 0, 1, 10000};
ServiceStatus stopped(std::uint32_t code) { return {ServiceState::Stopped, 0, code, 0, 0}; }

class ServiceMainTest : public ::testing::Test {
protected:
  // Runs the service main on its own thread, as the dispatcher does; returns once it serves
  // (or has ended).
  void startService(std::optional<std::string> owner = ovplat::sidOfUid(::geteuid())) {
    auto serving = std::make_shared<std::promise<void>>();
    auto future = serving->get_future();
    parts.onServing = [serving](std::uint16_t) { serving->set_value(); };
    _thread = std::thread([this, owner, serving] {
      returned = serviceMain({"ignored", "arguments"}, host, owner, parts);
      try {
        serving->set_value();
      } catch (...) {
      }
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  void join() {
    if (_thread.joinable()) _thread.join();
  }
  void TearDown() override {
    if (_thread.joinable()) {
      host.sendControl(ovplat::kControlStop);
      _thread.join();
    }
  }

  ovplat::FakeServiceHost host;
  ovplat::Status returned;
  ovplat::FakeRegistry registry;
  ovplat::ProcPeerAccountLookup peers;
  FakeCoreOperations core;
  HelperLog log;
  ServiceParts parts{registry, peers, core, log, [] { return std::make_unique<HelperRuntime>(2, 2); }};

private:
  std::thread _thread;
};

TEST_F(ServiceMainTest, ReportsEachStateFromStartToStop) {
  startService();
  EXPECT_EQ(host.registeredName(), "OstrelVeltraHelperService");
  EXPECT_TRUE(registry.hasKey(ovplat::kHelperRuntimeKey));
  for (std::uint32_t control : {ovplat::kControlPause, ovplat::kControlShutdown, ovplat::kControlPreshutdown,
                                ovplat::kControlParamChange, std::uint32_t{128}, std::uint32_t{255}, std::uint32_t{77}}) {
    EXPECT_EQ(host.sendControl(control), ovplat::kResultCallNotImplemented) << control;
  }
  EXPECT_EQ(host.sendControl(ovplat::kControlInterrogate), ovplat::kResultNoError);
  EXPECT_EQ(host.reports(), (std::vector<ServiceStatus>{kStartPending, kRunning})) << "those controls change nothing";

  EXPECT_EQ(host.sendControl(ovplat::kControlStop), ovplat::kResultNoError);
  join();
  EXPECT_EQ(host.reports(), (std::vector<ServiceStatus>{kStartPending, kRunning, kStopPending, stopped(0)}));
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey));
  EXPECT_EQ(core.calls(), std::vector<std::string>{"terminate"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "no managed core, nothing logged";

  // A stop after the server has ended is answered and changes nothing.
  EXPECT_EQ(host.sendControl(ovplat::kControlStop), ovplat::kResultNoError);
  EXPECT_EQ(host.reports().size(), 4u);
}

TEST_F(ServiceMainTest, StillStopsCleanlyWhenTheCoreCannotBeEnded) {
  core.failTermination = true;
  startService();
  host.sendControl(ovplat::kControlStop);
  join();
  EXPECT_EQ(host.reports().back(), stopped(0));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"Helper could not stop the managed Core on shutdown: Core did not exit after termination"});
}

TEST_F(ServiceMainTest, StopsWithExitCodeOneWhenThePortCannotBePublished) {
  registry.failCreate = EACCES;
  startService();
  join();
  EXPECT_EQ(host.reports(), (std::vector<ServiceStatus>{kStartPending, stopped(1)})) << "never running";
}

TEST_F(ServiceMainTest, StopsWithExitCodeOneWithoutARuntime) {
  parts.makeRuntime = []() -> std::unique_ptr<HelperRuntime> { throw std::system_error(EAGAIN, std::generic_category()); };
  startService();
  join();
  EXPECT_EQ(host.reports(), (std::vector<ServiceStatus>{kStartPending, stopped(1)}));
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey));
}

TEST_F(ServiceMainTest, RefusesToServeWhenTheInstanceIsClaimedAlready) {
  parts.claimInstance = [] { return ovplat::Status(ovplat::Error("another helper instance is serving")); };
  startService();
  join();
  EXPECT_EQ(host.reports(), (std::vector<ServiceStatus>{kStartPending, stopped(1)}));
  ASSERT_FALSE(returned.ok());
  EXPECT_EQ(returned.error().text(), "another helper instance is serving");
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey)) << "no port of its own published";
}

TEST_F(ServiceMainTest, EndsEarlyWithoutAnOwnerOrAHandler) {
  startService(std::nullopt);
  join();
  EXPECT_EQ(host.registeredName(), std::nullopt);
  EXPECT_EQ(host.reports(), std::vector<ServiceStatus>{});

  host.failRegistration = EACCES;
  startService();
  join();
  EXPECT_EQ(host.reports(), std::vector<ServiceStatus>{});

  host.failRegistration.reset();
  host.failReports = {0};
  startService();
  join();
  EXPECT_EQ(host.reports(), std::vector<ServiceStatus>{}) << "a failed start-pending report ends it";
  EXPECT_FALSE(registry.hasKey(ovplat::kHelperRuntimeKey));
}

}  // namespace
}  // namespace ovhelper
