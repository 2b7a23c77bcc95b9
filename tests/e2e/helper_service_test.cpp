// The program starting its core through the real helper service: the helper installed in a
// private test root beside a copy of the program, which finds it answering and asks it for the
// core (only root may install the helper; that case is skipped otherwise). And the program as
// built, with the helper and the core's manifest beside it, starting its core itself when no
// helper is installed or the published one answers nothing.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "e2e_support.h"
#include "program.h"

namespace ove2e {
namespace {

namespace fs = std::filesystem;
using namespace ovcoretest;

// The parent of a process, -1 when unknown.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

// The program, its libraries, its core and manifest and the helper in one folder that only root
// can write; the helper installed from there under a private test root, uninstalled at the end.
class InstalledHelper {
public:
  InstalledHelper(const std::string& folder, const std::string& root, const std::string& runtimeFolder)
      : _folder(folder), _root(root) {
    fs::create_directories(_folder);
    for (const auto& entry : fs::directory_iterator(OV_RUNNER_DIR))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), _folder + "/" + entry.path().filename().string());
    fs::copy_file(OV_CORE_MANIFEST, _folder + "/manifest.json", fs::copy_options::overwrite_existing);
    fs::copy_file(OV_HELPER_EXE, helper(), fs::copy_options::overwrite_existing);
    ::chmod(_folder.c_str(), 0755);
    ::setenv("OV_HELPER_TEST_ROOT", _root.c_str(), 1);
    // The helper looks for the program's pipe in the runtime folder the service inherits from
    // this install (the program's own) and hands the core the socket it checked there.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    installed = runProgram({helper(), "install", "--owner-pid", std::to_string(::getpid())}) == 0;
    if (previous) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~InstalledHelper() {
    ::setenv("OV_HELPER_TEST_ROOT", _root.c_str(), 1);
    runProgram({helper(), "uninstall"});
    ::unsetenv("OV_HELPER_TEST_ROOT");
  }
  std::string helper() const { return _folder + "/OstrelVeltraHelperService"; }
  bool installed = false;

private:
  std::string _folder, _root;
};

using HelperService = EndToEndCase;

TEST_F(HelperService, TheCoreStartsThroughTheInstalledHelperAndEndsWithTheProgram) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing the helper service needs root";
  TempDir stage;
  const std::string root = stage.path + "/root";
  fs::create_directories(root);
  InstalledHelper service(stage.path + "/program", root, home.path + "/run");
  ASSERT_TRUE(service.installed);

  const uint16_t socksPort = freePort(), mixedPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  HttpSink sink;
  SubscriptionServer sub("proxies:\n  - {name: up, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) +
                         "}\nproxy-groups:\n  - {name: Pick, type: select, proxies: [up]}\nrules:\n  - MATCH,Pick\n");

  Program program(home.path, stage.path + "/program", {"OV_HELPER_TEST_ROOT=" + root});
  writeSettings(program.dataFolder(), mixedPort);
  program.start();
  ASSERT_TRUE(coreConnects(program)) << program.log();
  const pid_t core = program.call({{"command", "status"}})["corePid"].get<pid_t>();
  ASSERT_GT(core, 0);
  // The helper's service started it, not the program.
  const pid_t launcher = parentOf(core);
  EXPECT_NE(launcher, program.pid()) << program.log();
  EXPECT_GT(launcher, 1);

  program.call({{"command", "addProfile"}, {"url", sub.url()}});
  ASSERT_TRUE(applyAndListen(program, mixedPort)) << program.log();
  const std::string answer = proxiedGet(mixedPort, "http://127.0.0.1:" + std::to_string(sink.port()) + "/via-helper");
  EXPECT_NE(answer.find("sink:/via-helper"), std::string::npos) << answer;

  // Quitting stops the helper-started core too; the helper itself stays for the next start.
  program.call({{"command", "quit"}});
  EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  EXPECT_TRUE(eventually([&] { return !processAlive(core); }, 30)) << program.log();
  EXPECT_TRUE(processAlive(launcher));
}

// The published port of a helper under `root`, as the service writes it.
void publishHelperPort(const std::string& root, uint16_t port) {
  const std::string key = root + "/registry/volatile/HKEY_LOCAL_MACHINE/SYSTEM/CurrentControlSet/Services/"
                                 "OstrelVeltraHelperService/Runtime";
  fs::create_directories(key);
  std::ofstream(key + "/Port") << "dword:" << port << "\n";
}

TEST_F(HelperService, WithoutAnAnsweringHelperTheProgramStartsItsOwnCore) {
  // The build lays the program out as an install does.
  ASSERT_TRUE(fs::exists(std::string(OV_RUNNER_DIR) + "/manifest.json"));
  ASSERT_TRUE(fs::exists(std::string(OV_RUNNER_DIR) + "/OstrelVeltraHelperService"));
  // Reads the request, answers nothing and holds the connection until the client leaves.
  LoopbackServer silent([](int fd) {
    readHead(fd);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
  });
  struct Case {
    const char* name;
    std::optional<uint16_t> port;
    const char* logged;
  };
  const Case cases[] = {
      {"no helper installed", std::nullopt, "the helper service publishes no port"},
      {"the helper answers nothing", silent.port(), "helper ping failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseHome, root;
    if (c.port) publishHelperPort(root.path, *c.port);
    Program program(caseHome.path, {}, {"OV_HELPER_TEST_ROOT=" + root.path});
    writeSettings(program.dataFolder(), freePort());
    const double started = monotonicSeconds();
    program.start();
    ASSERT_TRUE(coreConnects(program)) << program.log();
    const double connectedAfter = monotonicSeconds() - started;
    const pid_t core = program.call({{"command", "status"}})["corePid"].get<pid_t>();
    EXPECT_EQ(parentOf(core), program.pid()) << program.log();
    EXPECT_FALSE(program.logHas("Core manifest is missing or invalid")) << program.log();
    EXPECT_TRUE(program.logHas(c.logged)) << program.log();
    std::printf("[e2e] %s: start to core connected %.3f s\n", c.name, connectedAfter);
    program.call({{"command", "quit"}});
    EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  }
}

}  // namespace
}  // namespace ove2e
