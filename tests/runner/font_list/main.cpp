// The font list tests run on a GUI application (offscreen unless a platform is set). Started
// with --font-list-child <case>, the executable is instead one fresh process of a case: its
// font list is still empty when the case begins.

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

#include "runner/font_list/font_list_child.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], ovrunner::testing::kFontListChildOption) == 0) {
    if (std::strcmp(argv[2], ovrunner::testing::kNoGuiApplicationCase) == 0) {
      QCoreApplication app(argc, argv);
      return ovrunner::testing::runFontListChild(argv[2]);
    }
    QGuiApplication app(argc, argv);
    return ovrunner::testing::runFontListChild(argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
