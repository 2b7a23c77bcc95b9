// The override screens draw, so the tests run in a GUI application.

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
