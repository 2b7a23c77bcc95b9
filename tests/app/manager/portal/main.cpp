// Started with --fake-portal <bus address> <answer>, this program is the fake portal; otherwise
// it runs the tests.

#include "tests/app/manager/portal/fake_portal.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], ov::testing::kFakePortalOption) == 0)
    return ov::testing::runFakePortal(argc, argv, argv[2], argv[3]);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
