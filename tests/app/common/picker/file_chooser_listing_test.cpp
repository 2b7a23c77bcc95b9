/*
 * Checks the functions a file chooser uses to list a folder, move up from it, pick where to start
 * and turn a typed name into a save path. The fixture fills a temporary directory with mixed names
 * for the listing tests, while several path checks work on plain strings alone.
 */
#include "app/common/file_chooser_listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The mixed case exposes the sort order: by character code "Zeta" would come before "alpha",
    // but the listing ignores case.
    for (const char* folder : {"Zeta", "alpha", ".git"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(folder)));
    for (const char* file : {"b.png", "A.jpg", ".hidden.png", "notes.txt", "Zeta.PNG"}) {
      QFile f(dir.filePath(QString::fromLatin1(file)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
  }
  // A slash marks folders, so one list comparison covers order and kind together.
  QStringList names(const std::optional<FileFilter>& filter) {
    QStringList out;
    for (const FolderEntry& e : listFolder(dir.path(), filter)) out.append(e.isFolder ? e.name + QLatin1Char('/') : e.name);
    return out;
  }
  QTemporaryDir dir;
};

TEST_F(FolderListing, FoldersFirstThenTheFilesTheFilterLetsThroughHiddenLeftOut) {
  EXPECT_EQ(names(std::nullopt), (QStringList{"alpha/", "Zeta/", "A.jpg", "b.png", "notes.txt", "Zeta.PNG"}));
  EXPECT_EQ(names(imageFileFilter()), (QStringList{"alpha/", "Zeta/", "A.jpg", "b.png", "Zeta.PNG"}));
  EXPECT_EQ(listFolder(dir.path(), std::nullopt).front().path, dir.filePath(QStringLiteral("alpha")));
  EXPECT_TRUE(listFolder(dir.filePath(QStringLiteral("missing")), std::nullopt).isEmpty());
}

TEST_F(FolderListing, ParentsStartsAndSaveTargets) {
  EXPECT_EQ(parentFolder(QStringLiteral("/")), std::nullopt);
  EXPECT_EQ(parentFolder(QStringLiteral("/home/u/")), std::optional<QString>(QStringLiteral("/home")));
  EXPECT_EQ(parentFolder(QStringLiteral("/home")), std::optional<QString>(QStringLiteral("/")));

  EXPECT_EQ(startFolder(dir.path()), QDir(dir.path()).absolutePath());
  // Neither part exists, so the start climbs from gone/deeper past gone to the nearest folder that
  // does.
  EXPECT_EQ(startFolder(dir.filePath(QStringLiteral("gone/deeper"))), QDir(dir.path()).absolutePath());
  EXPECT_EQ(startFolder(QString()), QDir::homePath());

  // A name is either kept exactly, leading space included, or refused; it is never trimmed or
  // repaired into something else.
  const std::pair<QString, std::optional<QString>> names[] = {
      {QStringLiteral("backup.zip"), QStringLiteral("/d/backup.zip")},
      {QStringLiteral(" spaced name.txt"), QStringLiteral("/d/ spaced name.txt")},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral("."), std::nullopt},
      {QStringLiteral(".."), std::nullopt},
      {QStringLiteral("../escape.zip"), std::nullopt},
      {QStringLiteral("a/b.zip"), std::nullopt},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), std::nullopt},
  };
  for (const auto& [name, target] : names) EXPECT_EQ(saveTarget(QStringLiteral("/d"), name), target) << name.toStdString();
}

}  // namespace
}  // namespace ov
