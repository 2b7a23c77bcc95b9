// Starts a private X server, then a widget application on it, then the tests.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  std::unique_ptr<QApplication> app;
  if (!server.display().empty()) {
    server.exportToEnvironment();
    app = std::make_unique<QApplication>(argc, argv);
  }
  const int result = RUN_ALL_TESTS();
  app.reset();
  return result;
}
