#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/exception.h"
#include "app/common/picker.h"

namespace ov {
namespace {

// QCoro's waitFor never returns from a task that throws; this one passes the failure on.
template <class T>
T awaitTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  auto guarded = [&]() -> QCoro::Task<T> {
    try {
      T value = co_await task;
      co_return value;
    } catch (...) {
      error = std::current_exception();
    }
    co_return T{};
  };
  T result = QCoro::waitFor(guarded());
  if (error) std::rethrow_exception(error);
  return result;
}

class FakeDialog final : public SaveFileDialog {
 public:
  std::optional<QString> answer;
  int calls = 0;
  QString suggestedName;
  QString initialDirectory;

  QCoro::Task<std::optional<QString>> chooseSaveLocation(QString name, QString directory) override {
    ++calls;
    suggestedName = name;
    initialDirectory = directory;
    co_return answer;
  }
};

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    prepared = dir.filePath(QStringLiteral("work/backup.zip"));
    QDir().mkpath(dir.filePath(QStringLiteral("work")));
  }
  void writePrepared(const QByteArray& bytes) {
    QFile f(prepared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString prepared;
  FakeDialog dialog;
  Picker picker{dialog, [this] { return dir.filePath(QStringLiteral("Downloads")); }};
};

TEST_F(PickerTest, SavesWhereTheUserChoseAndDeletesThePreparedFile) {
  writePrepared("archive bytes");
  const QString target = dir.filePath(QStringLiteral("chosen.zip"));
  dialog.answer = target;
  const auto url = awaitTask(picker.saveFileWithPath(QStringLiteral("OstrelVeltra_backup.zip"), prepared));
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, QUrl::fromLocalFile(target));
  EXPECT_EQ(contents(target), QByteArray("archive bytes"));
  EXPECT_FALSE(QFile::exists(prepared));
  EXPECT_EQ(dialog.suggestedName, u"OstrelVeltra_backup.zip");
  EXPECT_EQ(dialog.initialDirectory, dir.filePath(QStringLiteral("Downloads")));
}

TEST_F(PickerTest, CancelledDialogStillDeletesThePreparedFile) {
  writePrepared("x");
  EXPECT_FALSE(awaitTask(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)));
  EXPECT_FALSE(QFile::exists(prepared));
}

TEST_F(PickerTest, MissingPreparedFileIsAFailureNotAnEmptySave) {
  dialog.answer = dir.filePath(QStringLiteral("chosen.zip"));
  EXPECT_THROW(awaitTask(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)), MessageException);
  EXPECT_EQ(dialog.calls, 0);
  EXPECT_FALSE(QFile::exists(prepared));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chosen.zip"))));
}

TEST_F(PickerTest, WriteFailureIsPassedOn) {
  writePrepared("x");
  dialog.answer = dir.filePath(QStringLiteral("no/such/folder/chosen.zip"));
  EXPECT_THROW(awaitTask(picker.saveFileWithPath(QStringLiteral("a.zip"), prepared)), MessageException);
  EXPECT_FALSE(QFile::exists(prepared));
}

TEST(PickedFile, ReadBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("profile.yaml"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a: 1\n");
  }
  EXPECT_EQ(readBytes({QStringLiteral("profile.yaml"), path, std::nullopt})(), QByteArray("a: 1\n"));
  EXPECT_EQ(readBytes({QStringLiteral("p"), QString(), QByteArray("mem")})(), QByteArray("mem"));
  EXPECT_THROW(readBytes({QStringLiteral("gone"), dir.filePath(QStringLiteral("gone")), std::nullopt})(),
               MessageException);
}

}  // namespace
}  // namespace ov
