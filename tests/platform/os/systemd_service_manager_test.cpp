#include "platform/os/systemd_service_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "helper/support/unit_exec_start.h"
#include "platform/os/account_sid.h"
#include "platform/os/atomic_file.h"
#include "temp_folder.h"

namespace ovplat {
namespace {

using namespace std::chrono_literals;

TEST(SystemdServiceManager, QuotesExecStartArguments) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"/usr/lib/helper", "\"/usr/lib/helper\""},
      {"/opt/with space/helper", "\"/opt/with space/helper\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"100%", "\"100%%\""},
      {"$HOME", "\"$$HOME\""},
      {"a\nb\tc\x01", "\"a\\nb\\tc\\x01\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemdServiceManager::quoteArgument(c.argument), c.quoted);
}

TEST(SystemdServiceManager, WritesANotifyUnitAndItsRecovery) {
  ServiceConfig config{"OstrelVeltraHelperService", "OstrelVeltraHelperService",
                       {"/opt/ov/OstrelVeltraHelperService", "--owner-sid", "S-1-22-1-1000"}};
  EXPECT_EQ(SystemdServiceManager::unitText(config),
            "[Unit]\nDescription=OstrelVeltraHelperService\n\n[Service]\nType=notify\nNotifyAccess=main\n"
            "ExecStart=\"/opt/ov/OstrelVeltraHelperService\" \"--owner-sid\" \"S-1-22-1-1000\"\n"
            "KillMode=control-group\nDelegate=yes\n\n[Install]\nWantedBy=multi-user.target\n");
  EXPECT_EQ(SystemdServiceManager::recoveryText(RecoveryPolicy{86400s, {5000ms, 5000ms, 5000ms}}),
            "[Unit]\nStartLimitIntervalSec=15000ms\nStartLimitBurst=5\n\n[Service]\nRestart=on-failure\nRestartSec=5000ms\n");
  EXPECT_EQ(SystemdServiceManager::recoveryText(RecoveryPolicy{86400s, {}}), "[Service]\nRestart=no\n");
}

TEST(SystemdServiceManager, ATemplateNamesItsInstanceWhereTheMarkerStood) {
  struct Case {
    std::vector<std::string> commandLine;
    const char* execStart;
    std::vector<std::string> forInstance1000;
  };
  const Case cases[] = {
      {{"/opt/h", "--owner-sid", "S-1-22-1-<uid>"},
       "\"/opt/h\" \"--owner-sid\" \"S-1-22-1-%i\"",
       {"/opt/h", "--owner-sid", "S-1-22-1-1000"}},
      {{"/opt/h", "<uid>", "a<uid>b<uid>", "<uid"}, "\"/opt/h\" \"%i\" \"a%ib%i\" \"<uid\"",
       {"/opt/h", "1000", "a1000b1000", "<uid"}},
      // What is escaped stays escaped beside the specifier.
      {{"/opt/with space/h", "100%<uid>$HOME\"\\"}, "\"/opt/with space/h\" \"100%%%i$$HOME\\\"\\\\\"",
       {"/opt/with space/h", "100%1000$HOME\"\\"}},
      {{"/opt/h", "\t<uid>\n"}, "\"/opt/h\" \"\\t%i\\n\"", {"/opt/h", "\t1000\n"}},
  };
  for (const Case& c : cases) {
    const std::string unit = SystemdServiceManager::templateUnitText({"svc", "svc", c.commandLine}, "<uid>");
    EXPECT_NE(unit.find(std::string("\nExecStart=") + c.execStart + "\n"), std::string::npos) << unit;
    EXPECT_EQ(ovtest::unitExecStart(unit, "1000"), c.forInstance1000) << unit;
  }
  // Without the marker a template is the plain unit.
  const ServiceConfig plain{"svc", "svc", {"/opt/h", "--owner-sid", "S-1-22-1-5"}};
  EXPECT_EQ(SystemdServiceManager::templateUnitText(plain, "<uid>"), SystemdServiceManager::unitText(plain));
  EXPECT_EQ(ovtest::unitExecStart(SystemdServiceManager::unitText(plain), "1000"), plain.commandLine);
}

// systemd's start limit as it counts: a start is refused when `burst` starts already fell
// within the last `interval`; reset-failed forgets them.
struct StartLimit {
  long long intervalMs = 0;
  long long burst = 0;
  std::vector<long long> starts;

  bool start(long long atMs) {
    long long recent = 0;
    for (long long at : starts) recent += (atMs - at < intervalMs) ? 1 : 0;
    if (recent >= burst) return false;
    starts.push_back(atMs);
    return true;
  }

  static StartLimit of(const std::string& recovery) {
    auto value = [&](const std::string& key) {
      size_t at = recovery.find(key + "=");
      EXPECT_NE(at, std::string::npos) << key;
      return std::stoll(recovery.substr(at + key.size() + 1));
    };
    return StartLimit{value("StartLimitIntervalSec"), value("StartLimitBurst"), {}};
  }
};

TEST(SystemdServiceManager, CrashRestartsNeverRunIntoTheStartLimit) {
  const RecoveryPolicy policy{86400s, {5000ms, 5000ms, 5000ms}};
  const std::string recovery = SystemdServiceManager::recoveryText(policy);
  ASSERT_NE(recovery.find("StartLimitIntervalSec=15000ms\n"), std::string::npos) << "the limit is read in ms";
  StartLimit limit = StartLimit::of(recovery);
  // A service that crashes at once after every start, restarted RestartSec later, for an hour.
  long long at = 0;
  for (int restart = 0; restart < 720; ++restart, at += 5000) {
    ASSERT_TRUE(limit.start(at)) << "restart " << restart << " hit the start limit";
  }
  // The old limit of one day with four starts stopped the fourth crash restart for good.
  StartLimit old{86400LL * 1000, 4, {}};
  bool stuck = false;
  for (int restart = 0; restart < 5 && !stuck; ++restart) stuck = !old.start(restart * 5000LL);
  EXPECT_TRUE(stuck);
}

TEST(SystemdServiceManager, MapsActiveStatesToServiceStates) {
  EXPECT_EQ(SystemdServiceManager::stateOfActiveState("active"), ServiceState::Running);
  EXPECT_EQ(SystemdServiceManager::stateOfActiveState("activating"), ServiceState::StartPending);
  EXPECT_EQ(SystemdServiceManager::stateOfActiveState("deactivating"), ServiceState::StopPending);
  EXPECT_EQ(SystemdServiceManager::stateOfActiveState("failed"), ServiceState::Stopped);
  EXPECT_EQ(SystemdServiceManager::stateOfActiveState("inactive"), ServiceState::Stopped);
}

// systemctl answered by a script: the unit's active state is whatever the test says.
class SystemdCommandsTest : public ::testing::Test {
protected:
  std::vector<std::string> commandLines() const {
    std::vector<std::string> lines;
    for (const auto& argv : runner.commands) {
      std::string line;
      for (const auto& arg : argv) line += (line.empty() ? "" : " ") + arg;
      lines.push_back(line);
    }
    return lines;
  }

  TempFolder temp;
  std::string activeState = "inactive";
  int failingExit = 0;
  FakeCommandRunner runner{[this](const std::vector<std::string>& argv) {
    if (argv.size() > 1 && argv[1] == "show") return CommandOutput{0, "LoadState=loaded\nActiveState=" + activeState + "\n"};
    return CommandOutput{failingExit, failingExit ? "Failed to enable unit\n" : ""};
  }};
  SystemdServiceManager manager{runner, temp.path};
  const ServiceConfig config{"svc", "Service", {"/opt/svc", "--owner-sid", "S-1-22-1-1"}};
};

TEST_F(SystemdCommandsTest, InstallsEnablesStartsStopsAndRemovesTheUnit) {
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceDoesNotExist);
  ASSERT_TRUE(manager.createService(config).ok());
  EXPECT_EQ(readWholeFile(temp.path / "svc.service").value(), SystemdServiceManager::unitText(config));
  EXPECT_EQ(manager.createService(config).error().osCode(), kServiceExists);
  ASSERT_TRUE(manager.configureRecovery("svc", RecoveryPolicy{86400s, {5000ms}}).ok());
  EXPECT_TRUE(std::filesystem::exists(temp.path / "svc.service.d/recovery.conf"));
  EXPECT_EQ(manager.stopService("svc").error().osCode(), kServiceNotActive);
  ASSERT_TRUE(manager.startService("svc").ok());
  activeState = "activating";
  EXPECT_EQ(manager.queryStatus("svc").value(), ServiceState::StartPending);
  EXPECT_EQ(manager.startService("svc").error().osCode(), kServiceAlreadyRunning);
  EXPECT_EQ(manager.stopService("svc").error().osCode(), kServiceCannotAcceptControl);
  activeState = "active";
  ASSERT_TRUE(manager.stopService("svc").ok());
  ASSERT_TRUE(manager.deleteService("svc").ok());
  EXPECT_FALSE(std::filesystem::exists(temp.path / "svc.service"));
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceMarkedForDelete) << "still active after removal";
  activeState = "inactive";
  EXPECT_EQ(manager.openService("svc").error().osCode(), kServiceDoesNotExist);

  auto lines = commandLines();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("systemctl daemon-reload"));
  EXPECT_TRUE(has("systemctl enable svc.service"));
  EXPECT_TRUE(has("systemctl start --no-block svc.service"));
  EXPECT_TRUE(has("systemctl stop --no-block svc.service"));
  EXPECT_TRUE(has("systemctl disable svc.service"));
}

TEST_F(SystemdCommandsTest, ResetsAFailedUnitBeforeStartingIt) {
  // A systemctl that refuses starts past its limit until reset-failed, as systemd does.
  StartLimit limit{15000, 5, {}};
  long long now = 0;
  FakeCommandRunner limited{[&](const std::vector<std::string>& argv) {
    if (argv[1] == "show") return CommandOutput{0, "LoadState=loaded\nActiveState=failed\n"};
    if (argv[1] == "reset-failed") limit.starts.clear();
    if (argv[1] == "start" && !limit.start(now)) {
      return CommandOutput{1, "Job for svc.service failed: start request repeated too quickly\n"};
    }
    return CommandOutput{0, ""};
  }};
  SystemdServiceManager services{limited, temp.path};
  ASSERT_TRUE(services.createService(config).ok());
  // Crash restarts filled the limit just now.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limit.start(now));
  ASSERT_TRUE(services.startService("svc").ok()) << "a re-install starts a unit stuck at its start limit";
  std::vector<std::string> order;
  for (const auto& argv : limited.commands) {
    if (argv[1] == "reset-failed" || argv[1] == "start") order.push_back(argv[1] + " " + argv.back());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"reset-failed svc.service", "start svc.service"}));
}

TEST_F(SystemdCommandsTest, TurnsAFailedCommandIntoAnError) {
  failingExit = 1;
  Status created = manager.createService(config);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().text(), "systemctl daemon-reload exited with 1: Failed to enable unit (os error 5)");
  EXPECT_EQ(created.error().osCode(), EIO);
}

TEST(ForkExecCommandRunner, RunsAProgramAndCollectsItsOutput) {
  ForkExecCommandRunner runner;
  auto output = runner.run({"sh", "-c", "echo out; echo err >&2; exit 4"});
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->exitCode, 4);
  EXPECT_EQ(output->output, "out\nerr\n");
  EXPECT_EQ(runner.run({"/nonexistent/program"}).error().osCode(), ENOENT);
  EXPECT_EQ(runner.run({"/etc/passwd"}).error().osCode(), EACCES);  // exists, not executable
}

TEST(ForkExecCommandRunner, TheChildGetsNoInheritableDescriptorAndNoBlockedSignal) {
  const int open = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  ASSERT_GE(open, 3);
  sigset_t blocked, previous;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  ForkExecCommandRunner runner;
  auto output = runner.run({"sh", "-c", "test -e /proc/self/fd/" + std::to_string(open) +
                                            " && echo leaked; grep SigBlk /proc/self/status"});
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(open);
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output->output, "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace ovplat
