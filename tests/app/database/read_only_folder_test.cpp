// A data folder on a read-only mount: the database is read as it stands, writes fail, and the
// user is told once. The mount lives in a private mount namespace of a child process: this test
// program started again (a fork alone would inherit a worker pool whose threads it lacks).

#include "db_fixture.h"

#include "app/database/storage_notices.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::test {
namespace {

// What the child checks, by exit status: 0 all well, 2 no read-only mount could be made.
enum ChildStatus { kOk = 0, kNoMount = 2, kReadFailed = 3, kWriteTaken = 4, kNotTold = 5, kReaderFailed = 6 };

int readOnlyChild(const QString& folder, const QString& path) {
  const QByteArray dir = QFile::encodeName(folder);
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    return kNoMount;
  QStringList notices;
  setStorageNoticeSink([&](const QString& text, StorageNoticeLevel) { notices << text; });
  Database db([path] { return path; });
  const auto count = [](SqliteConnection& c) {
    qint64 n = -1;
    c.select(QStringLiteral("SELECT x FROM t"), {}, [&](const SqlRow& row) { n = row.integer(0); });
    return n;
  };
  try {
    if (await(db.run(count)) != 7) return kReadFailed;
  } catch (const std::exception&) {
    return kReadFailed;
  }
  try {
    await(db.run([](SqliteConnection& c) { c.exec(QStringLiteral("INSERT INTO t VALUES (8)")); }));
    return kWriteTaken;
  } catch (const std::exception&) {
  }
  try {
    if (await(db.readApart(count)) != 7) return kReaderFailed;
  } catch (const std::exception&) {
    return kReaderFailed;
  }
  if (notices != QStringList{QString::fromLatin1(kDataFolderReadOnlyTip)}) return kNotTold;
  return kOk;
}

// Set in the child: the folder and the database path, a line each.
constexpr const char* kChildVariable = "OV_TEST_READ_ONLY_FOLDER";

TEST_F(DatabaseTest, AReadOnlyFolderIsReadAndTheUserTold) {
  if (const char* given = std::getenv(kChildVariable)) {
    const QStringList parts = QString::fromLocal8Bit(given).split(QLatin1Char('\n'));
    _exit(parts.size() == 2 ? readOnlyChild(parts[0], parts[1]) : kReadFailed);
  }
  on([](SqliteConnection& c) { c.exec(QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7)")); });
  await(db().close());
  _db.reset();
  // Closed cleanly: no log or shared-memory file is left for a read-only open to use.
  ASSERT_FALSE(QFile::exists(path() + QStringLiteral("-shm")));
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildVariable, QFile::encodeName(_dir.path() + QLatin1Char('\n') + path()).constData(), 1);
    const char* argv[] = {"/proc/self/exe", "--gtest_filter=DatabaseTest.AReadOnlyFolderIsReadAndTheUserTold", nullptr};
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(kReadFailed);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no private read-only mount can be made here";
  EXPECT_EQ(WEXITSTATUS(status), kOk);
}

}  // namespace
}  // namespace ov::test
