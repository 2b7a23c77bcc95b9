// Runs the built helper. Every run points the service manager and the registry at a temporary
// folder (OV_HELPER_TEST_ROOT), so the system's own services are never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helper/service/windows/service_install.h"
#include "helper/support/http_clients.h"
#include "helper/support/unit_exec_start.h"
#include "platform/os/daemon_service_manager.h"
#include "platform/os/helper_registration.h"
#include "platform/os/registry_store.h"
#include "platform/os/systemd_service_manager.h"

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

  // This process's environment without a service manager's variables, the helper kept to the
  // test root, and `extraEnv`.
  std::vector<std::string> helperEnvironment(const std::vector<std::string>& extraEnv) const {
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
    return env;
  }

  Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = helperEnvironment(extraEnv);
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

// A datagram socket where a Type=notify service reports, as the service manager keeps one.
class NotifySocket {
public:
  explicit NotifySocket(const std::filesystem::path& path) : path(path) {
    _fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  }
  ~NotifySocket() { ::close(_fd); }
  // The messages received until one holds `line`; false once the timeout passed or `sender`
  // ended without sending it (the process is left to be reaped).
  bool waitFor(const std::string& line, pid_t sender, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Whatever an ended sender sent is queued already: read after looking.
      siginfo_t ended{};
      const bool gone =
          ::waitid(P_PID, static_cast<id_t>(sender), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0;
      for (pollfd fd{_fd, POLLIN, 0}; ::poll(&fd, 1, 0) > 0;) {
        char buffer[4096];
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received += (received.empty() ? "" : "\n") + std::string(buffer, static_cast<size_t>(n));
      }
      if (("\n" + received + "\n").find("\n" + line + "\n") != std::string::npos) return true;
      if (gone || std::chrono::steady_clock::now() >= deadline) return false;
      pollfd fd{_fd, POLLIN, 0};
      ::poll(&fd, 1, 100);
    }
  }
  std::filesystem::path path;
  std::string received;

private:
  int _fd = -1;
};

TEST_F(HelperExecutableTest, TheRegisteredUnitsCommandServesOnlyItsOwner) {
  struct Case {
    const char* name;
    uid_t instance;
    bool answers;
  };
  const Case cases[] = {
      {"this user's instance", ::geteuid(), true},
      {"another user's instance", ::geteuid() + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The command the service manager runs for the unit the helper registers for that owner.
    const auto argv = ovtest::unitExecStart(
        ovplat::SystemdServiceManager::unitText(ovhelper::helperServiceConfig(OV_HELPER_EXE, "S-1-22-1-" + std::to_string(c.instance))),
        "");
    ASSERT_TRUE(argv);
    ASSERT_EQ(argv->front(), OV_HELPER_EXE);

    NotifySocket notify(root / ("notify-" + std::to_string(c.instance)));
    std::vector<std::string> env = helperEnvironment({"NOTIFY_SOCKET=" + notify.path.string()});
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStorage = *argv;
    std::vector<char*> args;
    for (auto& a : argStorage) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()), 0);
    struct EndsHelper {
      pid_t pid;
      ~EndsHelper() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } ends{pid};

    ASSERT_TRUE(notify.waitFor("READY=1", pid, 30000)) << notify.received;
    auto port = publishedPort();
    ASSERT_TRUE(port);
    ovtest::Http1Client client(static_cast<std::uint16_t>(*port));
    auto ping = client.request("GET /ping?coreSha256=" + std::string(64, 'f') + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    if (c.answers) {
      ASSERT_TRUE(ping);
      EXPECT_EQ(ping->status, 409);
      EXPECT_EQ(ping->header("x-harbex-helper-protocol"), "8");
    } else {
      EXPECT_FALSE(ping) << "a helper answered an account other than its owner: " << ping->status;
    }

    // Stopped as the service manager stops it.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(notify.waitFor("STOPPING=1", pid, 30000)) << notify.received;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ends.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(publishedPort()) << "a stopped helper leaves no port behind";
  }
}

}  // namespace
