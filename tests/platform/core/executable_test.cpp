#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace ovcoretest {
namespace {

// The program's view: it listens, starts the core with the pipe name, calls it, closes the pipe.
TEST(HarbexCoreExecutable, ServesThePipeNamedOnItsCommandLineAndEndsWithIt) {
  TempDir runtime;
  const std::string name = "HarbexCore_0123456789abcdef0123456789abcdef";
  const std::string folder = runtime.path + "/ostrel-veltra";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string socketPath = folder + "/" + name + ".sock";
  const int listenFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listenFd, 1), 0);

  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    const std::string pipeName = "\\\\.\\pipe\\" + name;
    execl(OV_CORE_EXECUTABLE, OV_CORE_EXECUTABLE, pipeName.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const int fd = accept(listenFd, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  const std::string body = R"({"id":"a","method":"core.initialized"})";
  const uint32_t n = uint32_t(body.size());
  sendAll(fd, std::string(reinterpret_cast<const char*>(&n), 4) + body);
  const std::string header = readSome(fd, 4);
  ASSERT_EQ(header.size(), 4u);
  uint32_t length;
  std::memcpy(&length, header.data(), 4);
  EXPECT_EQ(Json::parse(readSome(fd, length)), (Json{{"id", "a"}, {"result", false}}));
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(listenFd);
}

TEST(HarbexCoreExecutable, RefusesAMissingOrBadArgument) {
  for (const char* arg : {"", "\\\\.\\pipe\\bad/name"}) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (*arg) execl(OV_CORE_EXECUTABLE, OV_CORE_EXECUTABLE, arg, nullptr);
      else execl(OV_CORE_EXECUTABLE, OV_CORE_EXECUTABLE, nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 127) << arg;
  }
}

// A pipe at `socketPath`, served by the process that created it.
int listenAt(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Starts the core with these arguments.
pid_t spawnCore(const std::vector<std::string>& arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(OV_CORE_EXECUTABLE)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(OV_CORE_EXECUTABLE, argv.data());
    _exit(127);
  }
  return pid;
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Calls the core over an accepted pipe connection; whether any answer came back.
bool answersACall(int fd) {
  const std::string body = R"({"id":"a","method":"core.initialized"})";
  const uint32_t n = uint32_t(body.size());
  const std::string frame = std::string(reinterpret_cast<const char*>(&n), 4) + body;
  send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  char byte;
  return recv(fd, &byte, 1, 0) > 0;
}

// The core answers only a pipe served by the account it was told (its own by default):
// another account's socket at the path it was given gets nothing.
TEST(HarbexCoreExecutable, ServesOnlyAPipeOfTheAccountItWasTold) {
  TempDir runtime;
  const std::string socketPath = runtime.path + "/HarbexCore_0123456789abcdef0123456789abcdef.sock";
  const int listenFd = listenAt(socketPath);
  ASSERT_GE(listenFd, 0);
  const std::string me = std::to_string(geteuid()), other = std::to_string(geteuid() + 1);
  struct Case {
    std::vector<std::string> extra;
    int exitCode;  // 0: it served the pipe; 1: it refused the pipe's server; 2: the usage
  };
  const Case cases[] = {
      {{}, 0},
      {{"--pipe-owner", me}, 0},
      {{"--pipe-owner", other}, 1},
      {{"--pipe-owner", "x1"}, 2},
      {{"--pipe-owner", ""}, 2},
      {{"--pipe-owner"}, 2},
      {{"--other", me}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{socketPath};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const pid_t pid = spawnCore(arguments);
    const std::string what = testing::PrintToString(c.extra);
    if (c.exitCode != 2) {
      // The usage is refused before the core connects: nothing reaches the pipe.
      const int fd = accept(listenFd, nullptr, nullptr);
      ASSERT_GE(fd, 0) << what;
      EXPECT_EQ(answersACall(fd), c.exitCode == 0) << what;
      close(fd);
    }
    EXPECT_EQ(exitCodeOf(pid), c.exitCode) << what;
  }
  close(listenFd);
}

// What another account can do with the default folders: get there first and listen. A core run
// as root, told the owner is root, hands that account nothing.
TEST(HarbexCoreExecutable, RefusesAPipeAnotherAccountServes) {
  if (geteuid() != 0) GTEST_SKIP() << "serving as another account needs root";
  TempDir runtime;
  ASSERT_EQ(chmod(runtime.path.c_str(), 0755), 0);
  const std::string folder = runtime.path + "/squat";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string socketPath = folder + "/HarbexCore_0123456789abcdef0123456789abcdef.sock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t squatter = fork();
  if (squatter == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(4);
    const int fd = listenAt(socketPath);
    if (fd < 0) _exit(4);
    ssize_t ignored = write(ready[1], "r", 1);
    (void)ignored;
    const int conn = accept(fd, nullptr, nullptr);
    _exit(answersACall(conn) ? 3 : 0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(exitCodeOf(spawnCore({socketPath, "--pipe-owner", "0"})), 1);
  EXPECT_EQ(exitCodeOf(squatter), 0) << "the other account's pipe got an answer";
}

}  // namespace
}  // namespace ovcoretest
