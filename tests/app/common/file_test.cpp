/*
 * Runs the file helpers against a temporary directory, above all the atomic write, which fills a
 * temporary file beside the target and then renames it into place. Retry waits run on a fake clock
 * and pass when a test advances it, while `watch` records in an Outcome whether a write is done or
 * has failed. Tests pass their own rename step to fail, count or block that moment. One test forks
 * child processes, because the names of temporaries carry the writer's pid.
 */
#include "app/common/file.h"

#include "app/common/clock.h"
#include "task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ov {
namespace {

using testing::Outcome;
using testing::watch;

// The marker keeps an absent file distinct from an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FileTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Hidden and system entries are listed too, so a leftover temporary file shows up whatever its
    // name.
    QStringList entries(const QString& relative = QString()) const {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    // QTemporaryDir fills in the XXXXXX, which gives each test its own folder, and removes it with
    // the fixture.
    QTemporaryDir dir{QStringLiteral(OV_TEST_BINARY_DIR "/file-XXXXXX")};
    FakeClock clock;
    // Declared after `clock` so that it is destroyed first and the app clock does not outlive the
    // object it refers to.
    ScopedAppClock scope{clock};
};

// A rename that fails with a file-system error for its first `failures` attempts.
struct FlakyRename {
    int failures;
    // A pointer, so that the count reaches the test even if the functor is copied on its way into
    // the write.
    int* attempts;
    void operator()(const QString& from, const QString& to) const {
        ++*attempts;
        // With `failures` at 3, attempts 1 to 3 throw and the fourth renames.
        if (*attempts <= failures)
            throw FileSystemException(QStringLiteral("held open, attempt %1").arg(*attempts), to, EBUSY);
        renameReplacing(from, to);
    }
};

TEST_F(FileTest, AtomicWriteIntoAMissingFolderLeavesOnlyTheTarget) {
    Outcome<void> outcome;
    watch(writeAsStringAtomically(path("a/b/config.yaml"), QStringLiteral("mixed-port: 7890\nname: caf\u00e9\n")), &outcome);
    // Done without advancing the clock: a write whose first rename succeeds does not wait.
    ASSERT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(readAll(path("a/b/config.yaml")), QByteArray("mixed-port: 7890\nname: caf\xc3\xa9\n"));
    EXPECT_EQ(entries("a/b"), QStringList{"config.yaml"});
}

TEST_F(FileTest, AtomicWriteRetriesARenameHeldOpen) {
    int attempts = 0;
    Outcome<void> outcome;
    watch(writeAsStringAtomically(path("t.json"), "new", FlakyRename{3, &attempts}), &outcome);
    // The first attempt runs inside the call itself and each retry comes 50 ms after the last
    // failure. So 49 ms change nothing, the next millisecond brings attempt 2, and 100 ms more
    // bring attempts 3 and 4, the latter succeeding.
    EXPECT_EQ(attempts, 1);
    clock.advance(49ms);
    EXPECT_EQ(attempts, 1);
    clock.advance(1ms);
    EXPECT_EQ(attempts, 2);
    clock.advance(100ms);
    ASSERT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(readAll(path("t.json")), "new");
}

TEST_F(FileTest, AtomicWriteGivesUpAfterTenAttemptsKeepingTheOldContent) {
    safeWriteAsString(path("t.json"), "old");
    int attempts = 0;
    Outcome<void> outcome;
    watch(writeAsStringAtomically(path("t.json"), "new", FlakyRename{1000, &attempts}), &outcome);
    // Eight waits after the first attempt make nine attempts, so the write is still pending.
    for (int i = 0; i < 8; ++i) clock.advance(50ms);
    EXPECT_FALSE(outcome.done);
    clock.advance(50ms);  // 9 waits, 10 attempts
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(attempts, 10);
    try {
        testing::rethrowIfFailed(outcome);
        FAIL() << "expected a failure";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("held open, attempt 10"));
    }
    // The target changes only through the rename, so a write that gives up leaves the old content.
    // It also has to remove its temporary file and leave no timer behind.
    EXPECT_EQ(readAll(path("t.json")), "old");
    EXPECT_EQ(entries(), QStringList{"t.json"});
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Retrying is reserved for file-system errors. Another exception ends the write after one attempt,
// yet the temporary file is still cleaned up.
TEST_F(FileTest, AtomicWriteRaisesOtherRenameFailuresAtOnce) {
    int attempts = 0;
    Outcome<void> outcome;
    watch(writeAsStringAtomically(path("t.json"), "new",
                                  [&](const QString&, const QString&) {
                                      ++attempts;
                                      throw std::logic_error("not a file-system failure");
                                  }),
          &outcome);
    ASSERT_TRUE(outcome.done);  // without waiting on the clock
    EXPECT_EQ(attempts, 1);
    EXPECT_THROW(testing::rethrowIfFailed(outcome), std::logic_error);
    EXPECT_TRUE(entries().isEmpty());
}

// The rename puts a newly created file in the target's place, so the mode has to be carried over.
// Otherwise a file restricted to 0600 would get default permissions at its first rewrite.
TEST_F(FileTest, AtomicWriteKeepsTheTargetsMode) {
    safeWriteAsString(path("secret.json"), "old");
    ::chmod(path("secret.json").toLocal8Bit().constData(), 0600);
    Outcome<void> outcome;
    watch(writeAsStringAtomically(path("secret.json"), "new"), &outcome);
    ASSERT_TRUE(outcome.done);
    struct stat info {};
    ASSERT_EQ(::stat(path("secret.json").toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Both writes used to share "<target>.<pid>.tmp": the second truncated the first's temporary
// file while the first waited to rename it. Writes of one target now run one after the other.
TEST_F(FileTest, ConcurrentAtomicWritesOfOneTargetRunInTurn) {
    int firstAttempts = 0;
    QStringList renamed;
    Outcome<void> first, second;
    watch(writeAsStringAtomically(path("prefs.json"), "first",
                                  [&](const QString& from, const QString& to) {
                                      ++firstAttempts;
                                      // This failure makes the first write wait 50 ms with its
                                      // temporary file on disk, which is when the second write is
                                      // started.
                                      if (firstAttempts == 1) throw FileSystemException("held open", to, EBUSY);
                                      // On the retry the temporary file must still hold the first
                                      // text, which shows that the second write has not touched
                                      // it.
                                      EXPECT_EQ(readAll(from), "first");
                                      renameReplacing(from, to);
                                      renamed << "first";
                                  }),
          &first);
    watch(writeAsStringAtomically(path("prefs.json"), "second",
                                  [&](const QString& from, const QString& to) {
                                      renameReplacing(from, to);
                                      renamed << "second";
                                  }),
          &second);
    EXPECT_FALSE(second.done);  // waits for the first
    // One step is enough for both: the first write's retry succeeds, and the second then runs to
    // its end without a wait of its own.
    clock.advance(50ms);
    ASSERT_TRUE(first.done && second.done);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.error);
    EXPECT_EQ(renamed, (QStringList{"first", "second"}));
    EXPECT_EQ(readAll(path("prefs.json")), "second");
    EXPECT_EQ(entries(), QStringList{"prefs.json"});
}

// A child process that writes `text` to `target` and stops for good between writing its
// temporary file and renaming it: it tells the parent through a pipe and waits to be killed.
pid_t startWriterStoppingBeforeRename(const QString& target, const QString& text) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    // The child must not return from this function, or it would go on running the parent's tests.
    // It either stays in the rename step until it is killed or leaves through _exit.
    if (pid == 0) {
        ::close(ready[0]);
        Outcome<void> never;
        watch(writeAsStringAtomically(target, text, [&](const QString&, const QString&) {
                  (void)!::write(ready[1], "r", 1);
                  // pause() returns after a handled signal, hence the loop.
                  for (;;) ::pause();
              }),
              &never);
        ::_exit(1);  // only when the write failed before its rename
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its copy of the write end, so if the child exits without sending its
    // byte, the read returns 0 instead of blocking for ever.
    const bool stopped = pid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!stopped && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // The caller owns the child from here and has to kill and reap it.
    return pid;
}

TEST_F(FileTest, AtomicWriteRemovesTemporariesOfKilledWritersOnly) {
    const QString target = path("prefs.json");
    const auto tempOf = [](pid_t pid) { return QStringLiteral("prefs.json.%1.tmp").arg(pid); };
    {
        Outcome<void> outcome;
        watch(writeAsStringAtomically(target, "old"), &outcome);
        ASSERT_TRUE(outcome.done && !outcome.error);
    }
    const pid_t killed = startWriterStoppingBeforeRename(target, "lost");
    // Starts while the first writer is still running, so it has to leave that writer's temporary
    // file alone; the read of tempOf(killed) below depends on this.
    const pid_t live = startWriterStoppingBeforeRename(target, "still writing");
    ASSERT_GT(killed, 0);
    ASSERT_GT(live, 0);
    ASSERT_EQ(readAll(path(tempOf(killed))), "lost");
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    // Dead but not reaped yet: a zombie runs no more than a reaped process.
    siginfo_t info{};
    // Blocks until the child is dead, while WNOWAIT leaves it unreaped. The next write therefore
    // meets a zombie, whose pid still exists and for which kill(pid, 0) would still succeed.
    ASSERT_EQ(::waitid(P_PID, id_t(killed), &info, WEXITED | WNOWAIT), 0);
    // Neighbours that are no temporaries of the target, or of another target, stay.
    safeWriteAsString(path(QStringLiteral("other.json.%1.tmp").arg(killed)), "other");
    safeWriteAsString(path("prefs.json.bak"), "backup");
    // The neighbours carry the dead writer's pid as well, so it is the shape of the name that has
    // to spare them.
    safeWriteAsString(path(QStringLiteral("prefs.json.%1.x.tmp").arg(killed)), "not ours");
    EXPECT_EQ(readAll(target), "old");  // the crash left the target as it was

    Outcome<void> next;
    watch(writeAsStringAtomically(target, "new"), &next);
    ASSERT_TRUE(next.done && !next.error);
    EXPECT_EQ(readAll(target), "new");
    QStringList expected{QStringLiteral("other.json.%1.tmp").arg(killed), "prefs.json", "prefs.json.bak",
                         QStringLiteral("prefs.json.%1.x.tmp").arg(killed), tempOf(live)};
    // The pids differ from run to run and so may the order of names; both lists are sorted the
    // same way before they are compared.
    expected.sort();
    QStringList found = entries();
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(readAll(path(tempOf(live))), "still writing");  // a running writer's file is kept

    ::waitpid(killed, nullptr, 0);
    ASSERT_EQ(::kill(live, SIGKILL), 0);
    ASSERT_EQ(::waitpid(live, nullptr, 0), live);
    // The second writer is now dead and reaped, so its pid no longer names a process. This covers
    // the other way a writer can be gone, and its temporary file goes too.
    Outcome<void> last;
    watch(writeAsStringAtomically(target, "last"), &last);
    ASSERT_TRUE(last.done && !last.error);
    EXPECT_EQ(readAll(target), "last");
    EXPECT_FALSE(entries().contains(tempOf(live)));
    // The trailing dot in the filter leaves the target itself out of the count.
    EXPECT_EQ(entries().filter(QStringLiteral("prefs.json.")).size(), 2);  // .bak and the odd name
}

TEST_F(FileTest, SafeWritesCreateFoldersAndReplaceContent) {
    // The length is given because the content starts with a zero byte, which would end a plain C
    // string at once.
    safeWriteAsBytes(path("p/q/r.bin"), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(readAll(path("p/q/r.bin")), QByteArray("\x00\x01\x02", 3));
    safeWriteAsString(path("p/q/r.bin"), "x");
    EXPECT_EQ(readAll(path("p/q/r.bin")), "x");
}

TEST_F(FileTest, SafeCopyCreatesTheTargetFolder) {
    safeWriteAsString(path("src.yaml"), "proxies: []");
    // Longer than the source, so a copy that failed to shorten the existing file would leave a
    // tail behind.
    safeWriteAsString(path("out/dst.yaml"), "older and longer content");
    safeCopy(path("src.yaml"), path("new/folder/dst.yaml"));
    safeCopy(path("src.yaml"), path("out/dst.yaml"));
    EXPECT_EQ(readAll(path("new/folder/dst.yaml")), "proxies: []");
    EXPECT_EQ(readAll(path("out/dst.yaml")), "proxies: []");
}

// A copy from a missing source used to create an empty source file and report success.
TEST_F(FileTest, SafeCopyFromAMissingSourceFailsAndCreatesNothing) {
    try {
        safeCopy(path("gone/src.yaml"), path("dst/dst.yaml"));
        FAIL() << "expected a failure";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.kind(), FileSystemException::Kind::pathNotFound);
        // The error names the source, not the target. The target's folder must not appear either,
        // so nothing may be created before the source is found.
        EXPECT_EQ(e.path(), path("gone/src.yaml"));
    }
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(FileTest, AgeArmourIsRecognisedByItsFirstLine) {
    struct Case {
        const char* name;
        QByteArray content;
        bool expected;
    };
    // "short" and "empty" hold fewer bytes than the marker line, and "armour alone" ends without a
    // newline; none of them may upset the check.
    const Case cases[] = {
        {"short", "0123456789", false},
        {"armour and more", "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n", true},
        {"armour alone", "-----BEGIN AGE ENCRYPTED FILE-----", true},
        {"plain yaml", "proxies:\n  - name: a\n  - name: b\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        safeWriteAsBytes(path(c.name), c.content);
        EXPECT_EQ(isAgeEncrypted(path(c.name)), c.expected) << c.name;
    }
    // A file that cannot be read is an error, not a plain "no".
    EXPECT_THROW(isAgeEncrypted(path("missing")), FileSystemException);
}

TEST_F(FileTest, DeletesTolerateMissingEntriesAndNeverFollowLinks) {
    EXPECT_NO_THROW(safeDelete(path("nothing")));
    EXPECT_NO_THROW(safeDeletePath(path("nothing/here")));

    safeWriteAsString(path("tree/a/b.txt"), "b");
    EXPECT_THROW(safeDelete(path("tree")), FileSystemException);  // not empty, not recursive
    safeDeletePath(path("tree"));
    EXPECT_FALSE(QFileInfo::exists(path("tree")));

    safeWriteAsString(path("kept/file.txt"), "keep");
    ASSERT_TRUE(QFile::link(path("kept"), path("link")));
    safeDeletePath(path("link"));
    // Asks about the link itself, since exists() follows links and would answer for the folder
    // behind it.
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(readAll(path("kept/file.txt")), "keep");

    safeWriteAsString(path("single.txt"), "x");
    safeDelete(path("single.txt"));
    EXPECT_FALSE(QFileInfo::exists(path("single.txt")));
}

// Text is hashed as UTF-8, so é counts as two bytes, and the digest is written as 32 lowercase hex
// digits.
TEST(Md5Test, DigestsUtf8Bytes) {
    EXPECT_EQ(toMd5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(toMd5(QStringLiteral("hello")), QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
    EXPECT_EQ(toMd5(QStringLiteral("caf\u00e9")), QStringLiteral("07117fe4a1ebd544965dc19573183da2"));
}

}  // namespace
}  // namespace ov
