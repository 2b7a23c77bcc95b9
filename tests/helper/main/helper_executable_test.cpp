// Runs the built helper. Every run points the service manager and the registry at a temporary
// folder (OV_HELPER_TEST_ROOT), so the system's own services are never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helper/support/http_clients.h"
#include "platform/os/daemon_service_manager.h"
#include "platform/os/helper_registration.h"
#include "platform/os/registry_store.h"

extern char** environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string err;
};

class HelperExecutableTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-helper-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    run({"uninstall"});
    std::filesystem::remove_all(root);
  }

  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      std::string_view e = *entry;
      if (!e.starts_with("NOTIFY_SOCKET=") && !e.starts_with("OV_SERVICE_STATUS_FILE=") &&
          !e.starts_with("OV_HELPER_TEST_ROOT=")) {
        env.emplace_back(e);
      }
    }
    env.push_back("OV_HELPER_TEST_ROOT=" + root.string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStorage{OV_HELPER_EXE};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);

    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, OV_HELPER_EXE, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    Outcome result;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
      result.err.append(buffer, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
  }

  std::optional<std::uint32_t> publishedPort() {
    ovplat::FileRegistry registry(root / "registry" / "volatile", root / "registry" / "persistent");
    auto port = registry.readDword(ovplat::kHelperRuntimeKey, ovplat::kHelperPortValue);
    return port.ok() ? port.value() : std::nullopt;
  }

  std::filesystem::path root;
};

TEST_F(HelperExecutableTest, PrintsWhatIsWrongWithItsArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "Error: the helper service was registered without an owner; reinstall it\n"},
      {{"--help"}, "Error: unknown helper command: --help\n"},
      {{"install"}, "Error: install takes exactly --owner-pid <pid>\n"},
      {{"install", "--owner-pid", "0"}, "Error: --owner-pid is not a process ID\n"},
      {{"--owner-sid", "S-1-5-18-"}, "Error: --owner-sid is not a SID\n"},
      {{"--owner-sid", "S-1-5-18"},
       "Error: IO error in winapi call\n\nCaused by:\n    the process was not started by a service manager (os error 1063)\n"},
      {{"install", "--owner-pid", "2147483647"},
       "Error: read the account of process 2147483647\n\nCaused by:\n    No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    Outcome result = run(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(run({"uninstall"}).exitCode, 0) << "nothing installed is nothing to remove";
}

TEST_F(HelperExecutableTest, InstallsServesItsOwnerAndUninstalls) {
  Outcome installed = run({"install", "--owner-pid", std::to_string(::getpid())});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
  auto port = publishedPort();
  ASSERT_TRUE(port);

  ovtest::Http1Client client(static_cast<std::uint16_t>(*port));
  auto ping = client.request("GET /ping?coreSha256=" + std::string(64, 'f') + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 409);
  EXPECT_EQ(ping->header("x-harbex-helper-protocol"), "8");
  auto logs = client.request("GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->body, "Helper ping rejected a Core SHA256 mismatch");
  ovtest::Http2Client h2(static_cast<std::uint16_t>(*port));
  EXPECT_EQ(h2.get("/logs").status, 200);

  // A second install replaces the first service.
  ovplat::DaemonServiceManager services(root / "state", root / "run");
  auto firstSupervisor = services.supervisorPid(ovplat::kHelperServiceName);
  ASSERT_TRUE(firstSupervisor);
  Outcome again = run({"install", "--owner-pid", std::to_string(::getpid())});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(services.supervisorPid(ovplat::kHelperServiceName), firstSupervisor);
  EXPECT_TRUE(client.closedByPeer()) << "the replaced service closed its connections";

  Outcome removed = run({"uninstall"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  EXPECT_FALSE(publishedPort()) << "a stopped helper leaves no port behind";
  EXPECT_FALSE(services.supervisorPid(ovplat::kHelperServiceName));
  EXPECT_EQ(services.openService(ovplat::kHelperServiceName).error().osCode(), ovplat::kServiceDoesNotExist);
}

TEST_F(HelperExecutableTest, ASecondInstanceRefusesToStartWhileOneServes) {
  Outcome installed = run({"install", "--owner-pid", std::to_string(::getpid())});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  auto port = publishedPort();
  ASSERT_TRUE(port);

  // The service form run by hand, as a supervisor would run it.
  const std::string statusFile = (root / "second.status").string();
  Outcome second = run({"--owner-sid", "S-1-22-1-" + std::to_string(::geteuid())},
                       {"OV_SERVICE_STATUS_FILE=" + statusFile});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.err, "Error: another instance of OstrelVeltraHelperService is already serving (" +
                            (root / "run" / "OstrelVeltraHelperService.lock").string() + " is locked)\n");
  std::ifstream status(statusFile);
  std::string lastState;
  for (std::string line; std::getline(status, line);) lastState = line;
  EXPECT_EQ(lastState, "Stopped");

  // The first instance still serves, and its key is still published.
  EXPECT_EQ(publishedPort(), port);
  ovtest::Http1Client client(static_cast<std::uint16_t>(*port));
  auto logs = client.request("GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->status, 200);

  // Once it has stopped, an instance may start again.
  ASSERT_EQ(run({"uninstall"}).exitCode, 0);
  Outcome again = run({"install", "--owner-pid", std::to_string(::getpid())});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(publishedPort());
}

}  // namespace
