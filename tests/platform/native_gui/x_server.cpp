/*
 * Runs an Xvfb child for the lifetime of an XServer object. The constructor forks it and blocks
 * until the display number arrives over a pipe; a failed start leaves the display empty and a
 * reason set. The environment must be exported before QApplication is constructed, which reads it
 * to choose its platform and display.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ovplat::testing {

XServer* XServer::current = nullptr;

namespace {
bool found(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a::/b" start goes 0, 3, 4; the empty entry at 3 is skipped.
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}
}  // namespace

XServer::XServer() {
  if (!found("Xvfb")) {
    _why = "Xvfb is not installed (scripts/install-deps installs it)";
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    _why = "pipe failed";
    return;
  }
  _pid = fork();
  if (_pid == 0) {
    dup2(fds[1], 3);  // the display number arrives on fd 3
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent holds a write end, a child that dies early gives no end of file and the loop
  // below waits out its timeout.
  close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    _why = "Xvfb did not start";
    // After a failed fork _pid is -1, and kill(-1) would signal every process this user may
    // signal.
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      waitpid(_pid, nullptr, 0);
    }
    // Keeps the destructor off a pid already reaped.
    _pid = -1;
    return;
  }
  _display = ":" + number;
}

void XServer::exportToEnvironment() const {
  setenv("DISPLAY", _display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

XServer::~XServer() {
  if (_pid > 0) {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
  }
}

}  // namespace ovplat::testing
