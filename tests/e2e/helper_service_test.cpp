// The program starting its core through the real helper service: the helper installed in a
// private test root beside a copy of the program, which finds it answering and asks it for the
// core. Only root may install the helper; the case is skipped otherwise.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    // The helper's core derives the pipe's socket from the runtime folder it inherits from the
    // service, which inherits it from this install: the program's own.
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

}  // namespace
}  // namespace ove2e
