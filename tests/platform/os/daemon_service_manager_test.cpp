#include "platform/os/daemon_service_manager.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/os/atomic_file.h"
#include "temp_folder.h"

namespace ovplat {
namespace {

using namespace std::chrono_literals;

// Real supervisors running the fake service; states are polled as the installer polls them.
class DaemonServiceManagerTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Whatever a failed test left running is ended through the manager's own stop.
    if (auto pid = manager.supervisorPid("svc")) {
      ::kill(*pid, SIGTERM);
      waitFor(ServiceState::Stopped);
    }
  }

  ServiceConfig config(const std::string& behaviour) {
    return ServiceConfig{"svc", "Service", {OV_FAKE_SERVICE, (temp.path / "starts").string(), behaviour}};
  }

  bool waitFor(ServiceState wanted, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto state = manager.queryStatus("svc");
      if (state.ok() && state.value() == wanted) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  int starts() {
    std::ifstream file(temp.path / "starts");
    int count = 0;
    for (std::string line; std::getline(file, line);) ++count;
    return count;
  }

  TempFolder temp;
  DaemonServiceManager manager{temp.path / "state", temp.path / "run"};
};

TEST_F(DaemonServiceManagerTest, WalksAServiceThroughItsLife) {
  ASSERT_TRUE(manager.connect().ok());
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceDoesNotExist);
  EXPECT_EQ(manager.queryStatus("svc").error().osCode(), kServiceDoesNotExist);
  ASSERT_TRUE(manager.createService(config("run")).ok());
  EXPECT_EQ(manager.createService(config("run")).error().osCode(), kServiceExists);
  EXPECT_TRUE(manager.openService("svc").ok());
  EXPECT_EQ(manager.queryStatus("svc").value(), ServiceState::Stopped);
  EXPECT_EQ(manager.stopService("svc").error().osCode(), kServiceNotActive);

  ASSERT_TRUE(manager.startService("svc").ok());
  ASSERT_TRUE(waitFor(ServiceState::Running));
  EXPECT_EQ(manager.startService("svc").error().osCode(), kServiceAlreadyRunning);
  ASSERT_TRUE(manager.stopService("svc").ok());
  ASSERT_TRUE(waitFor(ServiceState::Stopped));
  EXPECT_FALSE(manager.supervisorPid("svc"));
  EXPECT_EQ(starts(), 1) << "a clean stop is not followed by a restart";

  ASSERT_TRUE(manager.deleteService("svc").ok());
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceDoesNotExist);
  EXPECT_EQ(manager.deleteService("svc").error().osCode(), kServiceDoesNotExist);
}

TEST_F(DaemonServiceManagerTest, DeletesARunningServiceWhenItStops) {
  ASSERT_TRUE(manager.connect().ok());
  ASSERT_TRUE(manager.createService(config("run")).ok());
  ASSERT_TRUE(manager.startService("svc").ok());
  ASSERT_TRUE(waitFor(ServiceState::Running));
  ASSERT_TRUE(manager.deleteService("svc").ok());
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceMarkedForDelete);
  EXPECT_EQ(manager.startService("svc").error().osCode(), kServiceMarkedForDelete);
  ASSERT_TRUE(manager.stopService("svc").ok());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (manager.openService("svc").error().osCode() == kServiceMarkedForDelete &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceDoesNotExist);
}

TEST_F(DaemonServiceManagerTest, RestartsAFailingServiceAsItsPolicySays) {
  ASSERT_TRUE(manager.connect().ok());
  ASSERT_TRUE(manager.createService(config("crash")).ok());
  ASSERT_TRUE(manager.configureRecovery("svc", RecoveryPolicy{86400s, {10ms, 10ms, 10ms}}).ok());
  ASSERT_TRUE(manager.startService("svc").ok());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (manager.supervisorPid("svc") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(manager.supervisorPid("svc"));
  EXPECT_EQ(starts(), 4) << "the first start and three restarts";
  EXPECT_EQ(manager.queryStatus("svc").value(), ServiceState::Stopped);
}

TEST_F(DaemonServiceManagerTest, CannotStopAServiceThatHasNotStartedYet) {
  ASSERT_TRUE(manager.connect().ok());
  ASSERT_TRUE(manager.createService(config("pending")).ok());
  ASSERT_TRUE(manager.startService("svc").ok());
  EXPECT_EQ(manager.queryStatus("svc").value(), ServiceState::StartPending);
  EXPECT_EQ(manager.stopService("svc").error().osCode(), kServiceCannotAcceptControl);
}

TEST_F(DaemonServiceManagerTest, KeepsTheRegistrationWhole) {
  ASSERT_TRUE(manager.connect().ok());
  ServiceConfig odd{"svc", "Display", {"/opt/with space/helper", "--owner-sid", "S-1-22-1-5", "quote\"d\nline"}};
  ASSERT_TRUE(manager.createService(odd).ok());
  ASSERT_TRUE(manager.configureRecovery("svc", RecoveryPolicy{86400s, {5000ms, 5000ms, 5000ms}}).ok());
  std::string content = readWholeFile(temp.path / "state/svc.service").value();
  EXPECT_NE(content.find(std::string("quote\"d\nline\0", 13)), std::string::npos);
  EXPECT_EQ(manager.createService(ServiceConfig{"other", "x", {"relative/path"}}).error().osCode(), EINVAL);
  EXPECT_EQ(manager.createService(ServiceConfig{"../escape", "x", {"/bin/true"}}).error().osCode(), EINVAL);
}

}  // namespace
}  // namespace ovplat
