// Starts a private X server for the tests that run the program, then the tests on a Qt loop.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/native_gui/x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
