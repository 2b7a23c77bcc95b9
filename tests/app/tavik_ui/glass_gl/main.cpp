// Starts a private X server and points the offscreen platform at it (its OpenGL goes through
// GLX there), then the gui application, then the tests. Without Xvfb the tests skip.
#include "platform/native_gui/x_server.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ovplat::testing::XServer server;
  ovplat::testing::XServer::current = &server;
  if (!server.display().empty()) qputenv("DISPLAY", server.display().c_str());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
