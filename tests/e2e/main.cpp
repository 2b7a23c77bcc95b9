// Starts a private X server for the program the suite runs, then the tests.

#include <gtest/gtest.h>

#include "platform/native_gui/x_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  return RUN_ALL_TESTS();
}
