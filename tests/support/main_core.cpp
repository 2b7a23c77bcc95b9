#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the logic library run with a core application so that timers, the event loop and
// QtConcurrent are available.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
