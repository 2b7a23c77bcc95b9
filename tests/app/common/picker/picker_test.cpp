/*
 * Checks saving and opening files through Picker, and the choosers that stand behind its dialogs.
 * The PickerTest cases replace the dialogs with fakes that give a preset answer and note what they
 * were asked, while the file work runs on a real temporary directory. The FileChooser cases go one
 * layer down: ScriptedChooser plays the system chooser, and its recorded requests show what each
 * dialog asks for and when a second chooser takes over. The coroutines are run to their result
 * with testing::await, which also lets their exceptions reach the EXPECT_THROW checks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/common/exception.h"
#include "app/common/file_chooser.h"
#include "app/common/file.h"
#include "app/common/picker.h"
#include "tests/app/common/task_runner.h"
#include "tests/support/file_size_limit.h"

namespace ov {
namespace {

class FakeDialog final : public SaveFileDialog {
 public:
  // Left unset, this plays a user who cancels the dialog.
  std::optional<QString> answer;
  int calls = 0;
  QString suggestedName;
  QString initialDirectory;

  QCoro::Task<std::optional<QString>> chooseSaveLocation(QString name, QString directory) override {
    ++calls;
    suggestedName = name;
    initialDirectory = directory;
    // The answer has to survive the call, since a test may save more than once with the same one.
    co_return std::optional(answer);  // a copy: QCoro moves from a named value it returns
  }
};

class FakeOpenDialog final : public OpenFileDialog {
 public:
  std::optional<QString> answer;
  QString initialDirectory;
  QCoro::Task<std::optional<QString>> chooseFile(QString directory) override {
    initialDirectory = directory;
    co_return std::optional(answer);  // a copy: QCoro moves from a named value it returns
  }
};

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Only the path is set here. The file appears when a test calls writePrepared, which lets one
    // test run without it.
    prepared = dir.filePath(QStringLiteral("work/backup.zip"));
    QDir().mkpath(dir.filePath(QStringLiteral("work")));
  }
  void writePrepared(const QByteArray& bytes) {
    // The file is closed and flushed when f goes out of scope, so the bytes are on disk once this
    // returns.
    QFile f(prepared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that can't be opened also reads as empty, so the tests compare against non-empty
  // content.
  static QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString prepared;
  FakeDialog dialog;
  FakeOpenDialog open;
  // Declared last because members are built in order and destroyed in reverse: the dialogs and dir
  // exist before the picker and outlive it. The lambda reads dir through this when it is called.
  Picker picker{dialog, open, [this] { return dir.filePath(QStringLiteral("Downloads")); }};
};

TEST_F(PickerTest, SavesWhereTheUserChoseAndDeletesThePreparedFile) {
  writePrepared("archive bytes");
  const QString target = dir.filePath(QStringLiteral("chosen.zip"));
  dialog.answer = target;
  const auto url = testing::await(picker.saveFileWithPath(QStringLiteral("OstrelVeltra_backup.zip"), prepared));
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, QUrl::fromLocalFile(target));
  EXPECT_EQ(contents(target), QByteArray("archive bytes"));
  EXPECT_FALSE(QFile::exists(prepared));
  EXPECT_EQ(dialog.suggestedName, u"OstrelVeltra_backup.zip");
  EXPECT_EQ(dialog.initialDirectory, dir.filePath(QStringLiteral("Downloads")));
}

TEST_F(PickerTest, CancelledDialogStillDeletesThePreparedFile) {
  writePrepared("x");
  // The unset answer acts as a cancel, so deleting the prepared file does not depend on a
  // successful save.
  EXPECT_FALSE(testing::await(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)));
  EXPECT_FALSE(QFile::exists(prepared));
}

TEST_F(PickerTest, MissingPreparedFileIsAFailureNotAnEmptySave) {
  dialog.answer = dir.filePath(QStringLiteral("chosen.zip"));
  EXPECT_THROW(testing::await(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)), MessageException);
  // No dialog was shown: the prepared file is checked before the user is asked for a place.
  EXPECT_EQ(dialog.calls, 0);
  EXPECT_FALSE(QFile::exists(prepared));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chosen.zip"))));
}

TEST_F(PickerTest, WriteFailureIsPassedOn) {
  writePrepared("x");
  // saveFileWithPath does not create missing folders, unlike saveFile further down, so this target
  // can't be written. The prepared file is still deleted on this way out.
  dialog.answer = dir.filePath(QStringLiteral("no/such/folder/chosen.zip"));
  EXPECT_THROW(testing::await(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)), MessageException);
  EXPECT_FALSE(QFile::exists(prepared));
}

TEST_F(PickerTest, PickerFileGivesTheChosenFileOrNothing) {
  EXPECT_FALSE(testing::await(picker.pickerFile()));
  EXPECT_EQ(open.initialDirectory, dir.filePath(QStringLiteral("Downloads")));
  writePrepared("proxies: []\n");
  open.answer = prepared;
  const std::optional<PickedFile> file = testing::await(picker.pickerFile());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, u"backup.zip");
  EXPECT_EQ(file->path, prepared);
  // readBytes returns a callable, and the second pair of parentheses runs it.
  EXPECT_EQ(readBytes(*file)(), QByteArray("proxies: []\n"));
}

TEST_F(PickerTest, SaveFileWritesTheBytesWhereChosenReplacingWhatWasThere) {
  // Cancelled: nothing written.
  EXPECT_FALSE(testing::await(picker.saveFile(QStringLiteral("a.yaml"), "new")));
  EXPECT_EQ(dialog.suggestedName, u"a.yaml");

  // Missing folders are made; an earlier, longer content is replaced whole.
  const QString target = dir.filePath(QStringLiteral("made/on/the/way/a.yaml"));
  dialog.answer = target;
  EXPECT_EQ(testing::await(picker.saveFile(QStringLiteral("a.yaml"), "a much longer first content")), QUrl::fromLocalFile(target));
  // The first content has 27 bytes and this one 3, so writing over it without truncating would
  // leave 24 old bytes behind.
  EXPECT_EQ(testing::await(picker.saveFile(QStringLiteral("a.yaml"), "new")), QUrl::fromLocalFile(target));
  EXPECT_EQ(contents(target), QByteArray("new"));

  // A write that fails (a file where a folder must be) passes its error on.
  writePrepared("x");
  dialog.answer = prepared + QStringLiteral("/inside.yaml");
  EXPECT_ANY_THROW(testing::await(picker.saveFile(QStringLiteral("a.yaml"), "x")));

  // One that fails part-way (the disk full) leaves the earlier file whole and no part of the new.
  dialog.answer = target;
  {
    // The write of 65536 bytes is far beyond the 1024 allowed, so it starts and then fails.
    // Without the applied() check a limit that never took hold would look like a fault in
    // saveFile. The block ends the cap's life before the results are read.
    testing::ScopedFileSizeLimit cap(1024);
    ASSERT_TRUE(cap.applied());
    EXPECT_ANY_THROW(testing::await(picker.saveFile(QStringLiteral("a.yaml"), QByteArray(64 * 1024, 'y'))));
  }
  EXPECT_EQ(contents(target), QByteArray("new"));
  // The earlier file stands alone in its folder, so the failed save left no visible partial file
  // under another name.
  EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList{QStringLiteral("a.yaml")});
}

// A chooser that answers from a list and records what it was asked.
class ScriptedChooser final : public FileChooser {
 public:
  explicit ScriptedChooser(std::optional<QUrl> answer, bool unavailable = false) : answer(std::move(answer)), unavailable(unavailable) {}
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest request) override {
    // Recorded before the throw, so an unavailable chooser still shows that it was asked. As this
    // is a coroutine, the exception reaches the caller when the task is awaited.
    requests.append(request);
    if (unavailable) throw FileChooserUnavailable("no portal");
    co_return std::optional(answer);  // a copy: QCoro moves from a named value it returns
  }
  std::optional<QUrl> answer;
  bool unavailable;
  QList<FileChooserRequest> requests;
};

TEST(FileChooser, TheDialogsAskTheChooserAndTakeLocalFilesOnly) {
  auto chooser = std::make_shared<ScriptedChooser>(QUrl::fromLocalFile(QStringLiteral("/tmp/x/pic.png")));
  EXPECT_EQ(testing::await(ChooserImagePicker(chooser).chooseImage(QStringLiteral("/home/u/Downloads"))), u"/tmp/x/pic.png");
  EXPECT_EQ(testing::await(ChooserSaveFileDialog(chooser).chooseSaveLocation(QStringLiteral("b.zip"), QStringLiteral("/d"))),
            u"/tmp/x/pic.png");
  EXPECT_EQ(testing::await(ChooserOpenFileDialog(chooser).chooseFile(QStringLiteral("/d"))), u"/tmp/x/pic.png");
  // Has to stop the test on a mismatch, because the lines below index the list. The order is that
  // of the calls: image, save, open.
  ASSERT_EQ(chooser->requests.size(), 3);
  EXPECT_EQ(chooser->requests[0].kind, FileChooserRequest::Kind::openFile);
  EXPECT_EQ(chooser->requests[0].folder, u"/home/u/Downloads");
  EXPECT_EQ(chooser->requests[0].filters, QList<FileFilter>{imageFileFilter()});
  EXPECT_EQ(chooser->requests[1].kind, FileChooserRequest::Kind::saveFile);
  EXPECT_EQ(chooser->requests[1].name, u"b.zip");
  EXPECT_TRUE(chooser->requests[2].filters.isEmpty());

  chooser->answer = std::nullopt;
  EXPECT_EQ(testing::await(ChooserOpenFileDialog(chooser).chooseFile({})), std::nullopt);
  // A link that isn't a local file is an error, whereas no answer at all is passed on as a cancel.
  chooser->answer = QUrl(QStringLiteral("https://example.org/a.png"));
  EXPECT_THROW(testing::await(ChooserOpenFileDialog(chooser).chooseFile({})), MessageException);
}

TEST(FileChooser, TheSecondChooserAnswersOnlyWhenTheFirstIsUnavailable) {
  const QUrl a = QUrl::fromLocalFile(QStringLiteral("/a")), b = QUrl::fromLocalFile(QStringLiteral("/b"));
  struct Case {
    const char* name;
    std::optional<QUrl> first;
    bool firstUnavailable;
    std::optional<QUrl> expected;
    int secondAsked;
  } cases[] = {{"first answers", a, false, a, 0},
               {"first cancelled: no second chooser", std::nullopt, false, std::nullopt, 0},
               {"first unavailable", a, true, b, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = std::make_shared<ScriptedChooser>(c.first, c.firstUnavailable);
    // This one answers /b, which no first chooser does, so the result shows who replied. A cancel
    // must count as an answer, or the user would face a second dialog after closing the first.
    auto second = std::make_shared<ScriptedChooser>(b);
    FallbackFileChooser chooser(first, second);
    FileChooserRequest request;
    // Gives the request a value that differs from a default one, so the comparison below proves it
    // was handed on unchanged.
    request.title = QStringLiteral("t");
    EXPECT_EQ(testing::await(chooser.choose(request)), c.expected);
    EXPECT_EQ(second->requests.size(), c.secondAsked);
    if (c.secondAsked) {
      EXPECT_EQ(second->requests.front(), request);
    }
  }
}

TEST(FileChooser, FiltersMatchWholeNamesIgnoringCase) {
  const FileFilter images = imageFileFilter();
  for (const char* name : {"a.png", "A.PNG", "photo.jpeg", "x.webp"}) EXPECT_TRUE(images.matches(QString::fromLatin1(name))) << name;
  // Each name nearly matches: "a.png.txt" has the ending in the middle, "png" lacks the dot and
  // "a.pn" is cut short.
  for (const char* name : {"a.png.txt", "png", "a.pn", ""}) EXPECT_FALSE(images.matches(QString::fromLatin1(name))) << name;
}

TEST(PickedFile, ReadBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("profile.yaml"));
  {
    // The inner block closes the file, and so flushes it, before it is read back.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a: 1\n");
  }
  EXPECT_EQ(readBytes({QStringLiteral("profile.yaml"), path, std::nullopt})(), QByteArray("a: 1\n"));
  // Bytes already in memory are used as they are, so the path may be empty.
  EXPECT_EQ(readBytes({QStringLiteral("p"), QString(), QByteArray("mem")})(), QByteArray("mem"));
  EXPECT_THROW(readBytes({QStringLiteral("gone"), dir.filePath(QStringLiteral("gone")), std::nullopt})(),
               MessageException);
}

}  // namespace
}  // namespace ov
