#include "helper/service/windows/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "helper/service/windows/service_main.h"
#include "helper/support/unit_exec_start.h"
#include "platform/os/root_owned_file.h"
#include "platform/os/systemd_service_manager.h"

namespace ovhelper {
namespace {

using Op = ovplat::FakeServiceManager::Op;
using ovplat::ServiceState;
using namespace std::chrono_literals;

class RecordingDispatcher final : public ovplat::ServiceDispatcher {
public:
  ovplat::Status run(std::string_view name, ovplat::ServiceMain) override {
    runs.emplace_back(name);
    if (failure) return ovplat::Error::fromOs(*failure);
    return {};
  }
  std::vector<std::string> runs;
  std::optional<int> failure;
};

class CommandLineTest : public ::testing::Test {
protected:
  int run(std::vector<std::string> args) {
    err.str("");
    return helperMain(args, env, err);
  }

  ovplat::FakeServiceManager services;
  ovplat::FakeClock clock;
  RecordingDispatcher dispatcher;
  std::map<std::uint32_t, std::string> accounts{{42, "S-1-22-1-1000"}};
  CommandEnvironment env{
      InstallEnvironment{services, clock,
                         [this](std::uint32_t pid) -> ovplat::Result<std::string> {
                           auto it = accounts.find(pid);
                           if (it == accounts.end()) return ovplat::Error::fromOs(ESRCH);
                           return it->second;
                         },
                         [this] { return ovplat::Result<std::filesystem::path>(executable); },
                         [this](const std::filesystem::path& program) { return checkExecutable(program); }},
      dispatcher, {}};
  std::filesystem::path executable = "/opt/ov helper/OstrelVeltraHelperService";
  std::function<ovplat::Status(const std::filesystem::path&)> checkExecutable = [](const std::filesystem::path&) {
    return ovplat::Status{};
  };
  std::ostringstream err;
};

TEST_F(CommandLineTest, ChecksTheShapeOfTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "the helper service was registered without an owner; reinstall it"},
      {{"install"}, "install takes exactly --owner-pid <pid>"},
      {{"install", "--owner-pid"}, "install takes exactly --owner-pid <pid>"},
      {{"install", "--owner-pid", "1", "2"}, "install takes exactly --owner-pid <pid>"},
      {{"install", "--pid", "1"}, "install takes exactly --owner-pid <pid>"},
      {{"uninstall", "now"}, "unknown helper command: uninstall"},
      {{"Install", "--owner-pid", "1"}, "unknown helper command: Install"},
      {{"--owner-sid"}, "unknown helper command: --owner-sid"},
      {{"--owner-sid", "S-1-5-18", "x"}, "unknown helper command: --owner-sid"},
      {{"--help"}, "unknown helper command: --help"},
      {{"bad\xFFword"}, "unknown helper command: bad\xEF\xBF\xBDword"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.message;
    EXPECT_EQ(err.str(), "Error: " + c.message + "\n");
  }
  EXPECT_EQ(services.calls(), std::vector<std::string>{});
  EXPECT_EQ(dispatcher.runs, std::vector<std::string>{});
}

TEST_F(CommandLineTest, ChecksTheOwnerSid) {
  const std::string sixteen = "S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16";
  for (const std::string& bad : {std::string("s-1-5-18"), std::string("S-1-"), std::string("S-1-5--18"),
                                 std::string("S-1-5-18-"), sixteen + "-17", std::string("S-1-5-x"), std::string("S-1")}) {
    EXPECT_EQ(run({"--owner-sid", bad}), 1) << bad;
    EXPECT_EQ(err.str(), "Error: --owner-sid is not a SID\n") << bad;
  }
  EXPECT_EQ(dispatcher.runs.size(), 0u);
  for (const std::string& good : {std::string("S-1-5-18"), sixteen}) {
    EXPECT_EQ(run({"--owner-sid", good}), 0) << good;
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(serviceOwnerSid(), good);
  }
  EXPECT_EQ(dispatcher.runs, (std::vector<std::string>{"OstrelVeltraHelperService", "OstrelVeltraHelperService"}));
}

TEST_F(CommandLineTest, TheRegisteredUnitStartsTheServiceForItsOwner) {
  ASSERT_EQ(run({"install", "--owner-pid", "42"}), 0) << err.str();
  const std::string unit = ovplat::SystemdServiceManager::unitText(services.service("OstrelVeltraHelperService")->config);
  auto argv = ovtest::unitExecStart(unit, "");
  ASSERT_TRUE(argv) << unit;
  EXPECT_EQ(argv->front(), "/opt/ov helper/OstrelVeltraHelperService");
  dispatcher.runs.clear();
  EXPECT_EQ(run({argv->begin() + 1, argv->end()}), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(dispatcher.runs, std::vector<std::string>{"OstrelVeltraHelperService"});
  EXPECT_EQ(serviceOwnerSid(), "S-1-22-1-1000");
}

// A helper the system starts as root at boot runs only a program that root alone can change.
TEST_F(CommandLineTest, RefusesToRegisterAHelperOthersCanReplace) {
  checkExecutable = &ovplat::requireRootOwnedProgram;
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("ov-owned-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "bin");
  struct Removes {
    std::filesystem::path path;
    ~Removes() { std::filesystem::remove_all(path); }
  } removes{base};
  executable = base / "bin" / "OstrelVeltraHelperService";
  { std::ofstream(executable) << "#!/bin/sh\n"; }
  ::chmod(base.c_str(), 0755);
  ::chmod((base / "bin").c_str(), 0755);
  ::chmod(executable.c_str(), 0755);
  const std::string refusal = "Error: refusing to register " + executable.string() + " as a system service: ";
  const std::string advice = "; install the package, or put the helper in a folder that only root owns and can write\n";
  if (::geteuid() != 0) {
    // The test's own files stand for a build in a user's home folder; the other cases need root.
    EXPECT_EQ(run({"install", "--owner-pid", "42"}), 1);
    EXPECT_EQ(err.str(), refusal + executable.string() + " is not owned by root" + advice);
    EXPECT_EQ(services.calls(), std::vector<std::string>{});
    return;
  }
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string err;  // empty: registered
  };
  const std::vector<Case> cases = {
      {"a build folder of a user", [&] { ::chown(executable.c_str(), 65534, 65534); },
       refusal + executable.string() + " is not owned by root" + advice},
      {"its folder writable by the group", [&] { ::chmod((base / "bin").c_str(), 0775); },
       refusal + (base / "bin").string() + " can be written by others than root" + advice},
      {"a folder above not root's", [&] { ::chown(base.c_str(), 65534, 65534); },
       refusal + base.string() + " is not owned by root" + advice},
      {"a link in place of the program", [&] {
         std::filesystem::rename(executable, base / "bin" / "real");
         std::filesystem::create_symlink(base / "bin" / "real", executable);
       },
       refusal + executable.string() + " is not a regular file" + advice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(run({"install", "--owner-pid", "42"}), 1);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_FALSE(services.service("OstrelVeltraHelperService")) << "nothing registered";
    // Undone for the next case.
    if (std::filesystem::is_symlink(executable)) {
      std::filesystem::remove(executable);
      std::filesystem::rename(base / "bin" / "real", executable);
    }
    ::chmod((base / "bin").c_str(), 0755);
    ::chown(executable.c_str(), 0, 0);
    ::chown(base.c_str(), 0, 0);
  }
  EXPECT_EQ(services.calls(), std::vector<std::string>{}) << "refused before the service manager is asked";
  // Root's own program in root's own folders registers.
  EXPECT_EQ(run({"install", "--owner-pid", "42"}), 0) << err.str();
  EXPECT_TRUE(services.service("OstrelVeltraHelperService"));
}

TEST_F(CommandLineTest, PrintsADispatcherThatCannotStart) {
  dispatcher.failure = ovplat::kServiceNoManagerConnection;
  EXPECT_EQ(run({"--owner-sid", "S-1-5-18"}), 1);
  EXPECT_EQ(err.str(), "Error: IO error in winapi call\n\nCaused by:\n    " +
                           ovplat::osErrorText(ovplat::kServiceNoManagerConnection) + "\n");
}

TEST_F(CommandLineTest, ChecksTheOwnerProcessId) {
  for (const char* bad : {"0", "-5", "4294967296", "+", "", "++1", "1x", " 1"}) {
    EXPECT_EQ(parseProcessId(bad), std::nullopt) << bad;
    EXPECT_EQ(run({"install", "--owner-pid", bad}), 1);
    EXPECT_EQ(err.str(), "Error: --owner-pid is not a process ID\n");
  }
  EXPECT_EQ(parseProcessId("+42"), 42u);
  EXPECT_EQ(parseProcessId("4294967295"), 4294967295u);
}

TEST_F(CommandLineTest, InstallsAndWaitsUntilTheServiceRuns) {
  services.startPendingQueries = 3;
  EXPECT_EQ(run({"install", "--owner-pid", "+42"}), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  auto service = services.service("OstrelVeltraHelperService");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->config, (ovplat::ServiceConfig{"OstrelVeltraHelperService", "OstrelVeltraHelperService",
                                                    {"/opt/ov helper/OstrelVeltraHelperService", "--owner-sid",
                                                     "S-1-22-1-1000"}}));
  EXPECT_EQ(service->recovery, (ovplat::RecoveryPolicy{86400s, {5000ms, 5000ms, 5000ms}}));
  EXPECT_EQ(service->state, ServiceState::Running);
  EXPECT_EQ(services.calls(),
            (std::vector<std::string>{"connect", "open OstrelVeltraHelperService", "create OstrelVeltraHelperService",
                                      "recovery OstrelVeltraHelperService", "start OstrelVeltraHelperService",
                                      "query OstrelVeltraHelperService", "query OstrelVeltraHelperService",
                                      "query OstrelVeltraHelperService", "query OstrelVeltraHelperService"}));
}

TEST_F(CommandLineTest, ReplacesARunningServiceWhenInstalling) {
  services.addService({{"OstrelVeltraHelperService", "old", {"/old", "--owner-sid", "S-1-22-1-7"}}, {}, ServiceState::Running});
  EXPECT_EQ(run({"install", "--owner-pid", "42"}), 0) << err.str();
  auto calls = services.calls();
  auto position = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(position("stop OstrelVeltraHelperService"), position("delete OstrelVeltraHelperService"));
  EXPECT_LT(position("delete OstrelVeltraHelperService"), position("create OstrelVeltraHelperService"));
  EXPECT_EQ(services.service("OstrelVeltraHelperService")->config.commandLine.back(), "S-1-22-1-1000");
}

TEST_F(CommandLineTest, StillWaitsWhenTheServiceWasRunningAlready) {
  services.startAnswersAlreadyRunning = true;
  services.startPendingQueries = 2;
  EXPECT_EQ(run({"install", "--owner-pid", "42"}), 0) << err.str();
  auto calls = services.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "query OstrelVeltraHelperService"), 3);
}

TEST_F(CommandLineTest, GivesUpOnAServiceThatDoesNotStartInTenSeconds) {
  services.startPendingQueries = -1;
  const auto before = clock.now();
  EXPECT_EQ(run({"install", "--owner-pid", "42"}), 1);
  EXPECT_EQ(err.str(), "Error: timed out waiting for helper service to run from StartPending\n");
  EXPECT_EQ(clock.now() - before, 10s);
  auto calls = services.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "query OstrelVeltraHelperService"), 101) << "a query every 100 ms";
}

TEST_F(CommandLineTest, NamesTheStepThatFailed) {
  struct Case {
    Op op;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {Op::Connect, EACCES, "open Windows service manager"},
      {Op::Create, EACCES, "create helper service"},
      {Op::ConfigureRecovery, EIO, "configure helper service recovery"},
      {Op::Start, EACCES, "start helper service"},
      {Op::Query, EIO, "query helper service after starting"},
      {Op::Open, EACCES, "open existing helper service"},
  };
  for (const Case& c : cases) {
    services.reset();
    services.failNext(c.op, c.code);
    EXPECT_EQ(run({"install", "--owner-pid", "42"}), 1) << c.text;
    EXPECT_EQ(err.str(), "Error: " + c.text + "\n\nCaused by:\n    0: IO error in winapi call\n    1: " +
                             ovplat::osErrorText(c.code) + "\n");
  }
  services.reset();
  EXPECT_EQ(run({"install", "--owner-pid", "7"}), 1);
  EXPECT_EQ(err.str(), "Error: read the account of process 7\n\nCaused by:\n    No such process (os error 3)\n");
  services.stopsDuringStartup = true;
  EXPECT_EQ(run({"install", "--owner-pid", "42"}), 1);
  EXPECT_EQ(err.str(), "Error: helper service stopped during startup\n");
}

TEST_F(CommandLineTest, UninstallsNothingWithoutWaiting) {
  const auto before = clock.now();
  EXPECT_EQ(run({"uninstall"}), 0);
  EXPECT_EQ(clock.now(), before);
  EXPECT_EQ(services.calls(), (std::vector<std::string>{"connect", "open OstrelVeltraHelperService"}));
}

TEST_F(CommandLineTest, StopsAndDeletesTheService) {
  services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Running});
  services.stopPendingQueries = 2;
  services.failNext(Op::Stop, ovplat::kServiceCannotAcceptControl);
  EXPECT_EQ(run({"uninstall"}), 0) << err.str();
  EXPECT_FALSE(services.service("OstrelVeltraHelperService"));
  auto calls = services.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop OstrelVeltraHelperService"), 2) << "1061 is tried again";
}

TEST_F(CommandLineTest, ToleratesTheCodesOfAServiceAlreadyGoing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"not active when stopped", [&] {
         services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Running});
         services.failNext(Op::Stop, ovplat::kServiceNotActive);
         services.failNext(Op::Open, 0);
         services.failNext(Op::Open, ovplat::kServiceDoesNotExist);
       }},
      {"deleted meanwhile", [&] {
         services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Stopped});
         services.failNext(Op::Delete, ovplat::kServiceDoesNotExist);
         services.failNext(Op::Open, 0);
         services.failNext(Op::Open, ovplat::kServiceDoesNotExist);
       }},
      {"marked for deletion", [&] {
         services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Stopped});
         services.failNext(Op::Delete, ovplat::kServiceMarkedForDelete);
         services.failNext(Op::Open, 0);
         services.failNext(Op::Open, ovplat::kServiceMarkedForDelete);
         services.failNext(Op::Open, ovplat::kServiceDoesNotExist);
       }},
  };
  for (const Case& c : cases) {
    services.reset();
    c.arrange();
    EXPECT_EQ(run({"uninstall"}), 0) << c.name << ": " << err.str();
  }
}

TEST_F(CommandLineTest, GivesUpOnAServiceThatDoesNotGo) {
  services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Running});
  services.stopPendingQueries = -1;
  EXPECT_EQ(run({"uninstall"}), 1);
  EXPECT_EQ(err.str(), "Error: timed out waiting for helper service to stop from StopPending\n");

  services.reset();
  services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Running, true});
  const auto before = clock.now();
  EXPECT_EQ(run({"uninstall"}), 1);
  EXPECT_EQ(err.str(), "Error: timed out waiting for helper service deletion\n");
  EXPECT_EQ(clock.now() - before, 10s);

  services.reset();
  services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Stopped});
  services.failNext(Op::Delete, EACCES);
  EXPECT_EQ(run({"uninstall"}), 1);
  EXPECT_TRUE(err.str().starts_with("Error: delete helper service\n")) << err.str();
}

TEST_F(CommandLineTest, ReportsAFailedDeletionCheck) {
  services.addService({{"OstrelVeltraHelperService", "x", {"/x"}}, {}, ServiceState::Stopped});
  services.failNext(Op::Open, 0);
  services.failNext(Op::Open, EACCES);
  EXPECT_EQ(run({"uninstall"}), 1);
  EXPECT_EQ(err.str(),
            "Error: check helper service deletion\n\nCaused by:\n    0: IO error in winapi call\n    1: "
            "Permission denied (os error 13)\n");
}

}  // namespace
}  // namespace ovhelper
