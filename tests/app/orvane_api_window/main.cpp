// Starts a private X server, then a GUI application on it with the program's host window,
// then the tests.

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "platform/native_gui/x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<QWindow> window;
  if (!server.display().empty()) {
    server.exportToEnvironment();
    app = std::make_unique<QGuiApplication>(argc, argv);
    // The runner's main window: created hidden, shown by the app through the library.
    window = std::make_unique<QWindow>();
    window->setObjectName(QStringLiteral("ostrel-host-window"));
    window->setGeometry(10, 10, 1280, 720);
  }
  const int result = RUN_ALL_TESTS();
  window.reset();
  app.reset();
  return result;
}
