#pragma once

// A private X server for the tests: Xvfb on a display number it picks itself (-displayfd),
// ended by its pid. Absent when Xvfb is not installed or does not start.

#include <sys/types.h>

#include <string>

namespace ovplat::testing {

class XServer final {
public:
  // Starts Xvfb; display() is empty when it could not be started (why() says why).
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return _display; }
  const std::string& why() const { return _why; }
  // Points this process at the server: DISPLAY, the xcb platform of Qt, no Wayland session and
  // no session bus (so no status-area host is reachable but the ones a test starts).
  void exportToEnvironment() const;

  // The server of this test executable, started by main.
  static XServer* current;

private:
  pid_t _pid = -1;
  std::string _display;
  std::string _why;
};

}  // namespace ovplat::testing
