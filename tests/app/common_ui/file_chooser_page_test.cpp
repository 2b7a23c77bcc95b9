/*
 * Drives the file chooser page over real folders on disk, opened through the chooser's
 * asynchronous call. Each test opens a request, taps entries and buttons by their labels, and then
 * reads the outcome that the watched task fills in. Open and save requests are covered, as are
 * cancelling, filters, a chooser with no window, and pictures in both themes.
 */
#include "app/common/ui/file_chooser_page.h"

#include "tests/app/common/task_runner.h"
#include "tests/app/common_ui/dialogs_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

// Creates an empty file along with its parent folders. A failed assertion returns from this helper
// only; the calling test is marked failed but runs on.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class FileChooserPageTest : public DialogsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The tree has one folder with a file in it and two files of different types beside it, enough
    // to tell navigation from filtering.
    touch(dir.filePath(QStringLiteral("inner/profile.yaml")));
    touch(dir.filePath(QStringLiteral("top.txt")));
    touch(dir.filePath(QStringLiteral("photo.png")));
    mount();
  }
  // Opens the chooser for `request`; the outcome fills in when the page closes.
  void open(FileChooserRequest request) {
    // The task is kept in a member and writes into another member, so both outlast this call while
    // the page waits for taps.
    watching = std::make_unique<QCoro::Task<void>>(watch(chooser.choose(std::move(request)), &outcome));
    tester.pumpAndSettle();
  }
  void settle() {
    tester.pumpAndSettle();
    // Closing the page may leave queued Qt events, so they are processed before a test reads the
    // outcome.
    QCoreApplication::processEvents();
  }
  // Null when no chooser page is in the tree, which is how the tests tell an open page from a
  // closed one.
  FileChooserPageState* page() { return tester.findState<FileChooserPageState>(); }

  QTemporaryDir dir;
  KitFileChooser chooser;
  Outcome<std::optional<QUrl>> outcome;
  std::unique_ptr<QCoro::Task<void>> watching;
};

TEST_F(FileChooserPageTest, OpenWalksFoldersAndGivesTheChosenFile) {
  FileChooserRequest request;
  request.folder = dir.path();
  open(request);
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(shows("inner"));
  EXPECT_TRUE(shows("top.txt"));

  ASSERT_TRUE(tap("inner"));
  EXPECT_EQ(page()->folder(), dir.filePath(QStringLiteral("inner")));
  EXPECT_TRUE(shows("profile.yaml"));
  EXPECT_FALSE(shows("top.txt"));
  // The up button is named by its tooltip.
  ASSERT_TRUE(tap("Back"));
  EXPECT_EQ(page()->folder(), QDir(dir.path()).absolutePath());

  // Select stays off until a file is chosen; a tap chooses, Select confirms.
  ASSERT_TRUE(tap("Select"));
  // The tap found the button, yet the page is still open because nothing was chosen.
  EXPECT_NE(page(), nullptr);
  ASSERT_TRUE(tap("top.txt"));
  ASSERT_TRUE(tap("Select"));
  settle();
  ASSERT_TRUE(outcome.done);
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(*outcome.value, std::optional<QUrl>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("top.txt")))));
  EXPECT_EQ(page(), nullptr);
}

TEST_F(FileChooserPageTest, CancelGivesNothing) {
  open({});
  ASSERT_TRUE(tap("Cancel"));
  settle();
  ASSERT_TRUE(outcome.done);
  // Cancelling completes normally with an empty optional; it is not reported as an error.
  EXPECT_EQ(*outcome.value, std::nullopt);
}

TEST_F(FileChooserPageTest, FiltersChooseWhichFilesShow) {
  FileChooserRequest request;
  request.folder = dir.path();
  // The first filter applies on opening. Folders are listed under it too, though their names match
  // no image pattern.
  request.filters = {imageFileFilter(), {QStringLiteral("All files"), {QStringLiteral("*")}}};
  open(request);
  EXPECT_TRUE(shows("photo.png"));
  EXPECT_FALSE(shows("top.txt"));
  EXPECT_TRUE(shows("inner"));
  ASSERT_TRUE(tap("All files"));
  EXPECT_TRUE(shows("top.txt"));
}

TEST_F(FileChooserPageTest, SaveProposesTheNameAndRefusesNamesThatLeaveTheFolder) {
  FileChooserRequest request;
  request.kind = FileChooserRequest::Kind::saveFile;
  request.folder = dir.filePath(QStringLiteral("inner"));
  request.name = QStringLiteral("backup.zip");
  open(request);
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->nameController().text(), u"backup.zip");

  // A tap on a file takes its name.
  ASSERT_TRUE(tap("profile.yaml"));
  EXPECT_EQ(page()->nameController().text(), u"profile.yaml");

  // From "inner", "../out.zip" would land in the parent folder and ".." is that parent itself; the
  // empty string names no file. Each must leave the page open and the outcome pending.
  for (const QString& bad : {QStringLiteral("../out.zip"), QString(), QStringLiteral("..")}) {
    page()->nameController().setText(bad);
    tester.pumpAndSettle();
    ASSERT_TRUE(tap("Save"));
    EXPECT_NE(page(), nullptr) << bad.toStdString();
    EXPECT_FALSE(outcome.done);
  }
  page()->nameController().setText(QStringLiteral("new.zip"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tap("Save"));
  settle();
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(*outcome.value, std::optional<QUrl>(QUrl::fromLocalFile(dir.filePath(QStringLiteral("inner/new.zip")))));
}

TEST_F(FileChooserPageTest, WithoutAWindowItIsUnavailable) {
  // The chooser asks this callback for a context to open in; null stands for having no window.
  KitFileChooser nowhere([]() -> tk::BuildContext* { return nullptr; });
  Outcome<std::optional<QUrl>> got;
  auto w = watch(nowhere.choose({}), &got);
  // No frames or events are pumped here, so the call has to finish at once rather than wait.
  ASSERT_TRUE(got.done);
  EXPECT_THROW(rethrowIfFailed(got), FileChooserUnavailable);
}

// The page over a fixed folder, so the picture is the same on every machine.
TEST_F(FileChooserPageTest, PicturesInBothThemes) {
  const QString folder = QStringLiteral("/tmp/ov-chooser-picture");
  // Leftovers from an interrupted run would appear in the listing and change the picture.
  QDir(folder).removeRecursively();
  touch(folder + QStringLiteral("/Profiles/a.yaml"));
  touch(folder + QStringLiteral("/backup.zip"));
  touch(folder + QStringLiteral("/notes.txt"));
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string name = b == tk::Brightness::light ? "file_chooser_save_light" : "file_chooser_save_dark";
    SCOPED_TRACE(name);
    mount(b);
    FileChooserRequest request;
    request.kind = FileChooserRequest::Kind::saveFile;
    request.folder = folder;
    request.name = QStringLiteral("OstrelVeltra_backup.zip");
    open(request);
    ASSERT_NE(page(), nullptr);
    tavik::expectMatchesReference(tester.render(), name.c_str());
  }
  QDir(folder).removeRecursively();
}

}  // namespace
}  // namespace ov::testing
