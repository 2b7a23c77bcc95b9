// The font list filled on a worker at start-up: lookups made on the GUI thread while it fills
// wait for it and see the very list the worker built, whichever lookup comes first.

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "runner/font_list.h"
#include "runner/font_list/font_list_child.h"

namespace ovrunner::testing {

namespace {

int mismatches = 0;

void expect(bool ok, const char* what) {
  if (ok) return;
  ++mismatches;
  std::fprintf(stderr, "mismatch: %s\n", what);
}

}  // namespace

int runFontListChild(const char* caseName) {
  if (std::strcmp(caseName, kNoGuiApplicationCase) == 0) {
    expect(startFontList().get().isEmpty(), "a list without a GUI application");
    return mismatches == 0 ? 0 : 1;
  }
  const bool familiesFirst = std::strcmp(caseName, "families-at-once") == 0;
  const bool metricsFirst = std::strcmp(caseName, "metrics-at-once") == 0;
  const bool afterFill = std::strcmp(caseName, "after-the-fill") == 0;
  if (!familiesFirst && !metricsFirst && !afterFill) {
    std::fprintf(stderr, "unknown case %s\n", caseName);
    return 2;
  }
  auto started = startFontList();
  if (afterFill) started.wait();
  // The GUI thread's own lookups, made at once in the racing cases: the first may come before
  // the worker takes the database's lock or while it holds it.
  const QFont font;
  const double height = metricsFirst ? QFontMetricsF(font).height() : 0;
  const QStringList mine = QFontDatabase::families();
  const QString resolved = QFontInfo(font).family();
  const double heightAfter = QFontMetricsF(font).height();
  const QStringList worker = started.get();

  expect(!worker.isEmpty(), "the worker found no family");
  expect(worker == mine, "the worker's list differs from the GUI thread's");
  expect(QFontDatabase::families() == worker, "a later lookup sees another list");
  expect(mine.contains(resolved), "the default font resolves to a family outside the list");
  expect(heightAfter > 0, "the default font has no height");
  expect(!metricsFirst || height == heightAfter, "metrics asked during the fill differ from later ones");
  return mismatches == 0 ? 0 : 1;
}

namespace {

// Each case in fresh processes, so each begins with an empty font list.
TEST(FontList, LookupsDuringTheFillSeeTheListTheWorkerBuilt) {
  const char* const cases[] = {"families-at-once", "metrics-at-once", "after-the-fill"};
  constexpr int kRunsEach = 3;
  for (const char* name : cases) {
    for (int run = 0; run < kRunsEach; ++run) {
      QProcess child;
      child.setProgram(QCoreApplication::applicationFilePath());
      child.setArguments({QString::fromLatin1(kFontListChildOption), QString::fromLatin1(name)});
      child.start();
      ASSERT_TRUE(child.waitForFinished(120000)) << name;
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << name;
      EXPECT_EQ(child.exitCode(), 0) << name << " run " << run << ":\n" << child.readAllStandardError().toStdString();
    }
  }
}

// Started in a process whose list is already filled, the worker gives back that same list.
TEST(FontList, AFilledListIsGivenBackUnchanged) {
  const QStringList before = QFontDatabase::families();
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(startFontList().get(), before);
}

// Without a GUI application there is no font database to fill (Qt would abort): the list is
// empty at once.
TEST(FontList, WithoutAGuiApplicationTheListIsEmpty) {
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QString::fromLatin1(kFontListChildOption), QString::fromLatin1(kNoGuiApplicationCase)});
  child.start();
  ASSERT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

}  // namespace

}  // namespace ovrunner::testing
