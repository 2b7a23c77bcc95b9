// Starts a private X server, then a widget application on it, then the tests.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  std::unique_ptr<QApplication> app;
  if (!server.display().empty()) {
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no status-area host reachable over a session bus
    app = std::make_unique<QApplication>(argc, argv);
  }
  const int result = RUN_ALL_TESTS();
  app.reset();
  return result;
}
