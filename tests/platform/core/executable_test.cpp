#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace
}  // namespace ovcoretest
