/*
 * Runs the JSON preferences store, and the `Preferences` layer above it, against real files in a
 * temporary directory, and checks both the returned values and the exact bytes left on disk. The
 * calls under test are coroutines: `done` turns the event loop until one has ended, while tests
 * that must act on a pending write watch it by hand and move a fake clock. A test can hand the
 * store its own replace function, which is called between writing the temporary file and putting
 * it in place. That is the point where the tests look at the temporary file or make the
 * replacement fail.
 */
#include "app/common/clock.h"
#include "app/common/data_protection.h"
#include "app/common/task_runner.h"
#include "app/database/preferences.h"
#include "app/database/preferences_store.h"
#include "app/database/storage_notices.h"
#include "app/models/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>

using namespace std::chrono_literals;

namespace ov::test {
namespace {

using ov::testing::Outcome;
using ov::testing::watch;

// Turns a coroutine into a plain blocking call. A failure inside the task is thrown again here,
// which is what lets `EXPECT_ANY_THROW(done(...))` see it.
template <typename T>
T done(QCoro::Task<T> task) {
  // Declared before the watcher that gets its address: locals are destroyed in reverse order, so
  // the outcome outlives the watcher.
  Outcome<T> outcome;
  auto watcher = watch(std::move(task), &outcome);
  if (!ov::testing::turnLoopUntilDone(outcome, 60000)) throw std::runtime_error("the task did not end in time");
  // Must come before the value is used, so that a failed task surfaces as its own exception and
  // not as a read of a missing result.
  ov::testing::rethrowIfFailed(outcome);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// A file that is missing or cannot be opened reads as empty bytes, so comparing with a non-empty
// text also proves that the file exists.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The `QFile` closes on return, so the bytes are on disk before the caller creates a store. The
// fatal assertion leaves this helper only, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class PreferencesStoreTest : public ::testing::Test {
 protected:
  // The `data` directory does not exist at first. Tests that seed a file create it themselves; the
  // others rely on the store to do so.
  QString file() const { return _dir.filePath(QStringLiteral("data/shared_preferences.json")); }
  // The path is worked out once and kept in the closure. A coroutine lambda reads its captures
  // through the closure object, so that object has to live until the task has ended.
  AtomicFilePreferencesStore::PathSource pathSource() const {
    return [p = file()]() -> QCoro::Task<QString> { co_return p; };
  }
  // Hidden files are listed too, so a leftover temporary file shows up even if its name starts
  // with a dot.
  QStringList entries() const {
    return QDir(_dir.filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden);
  }
  static Json key(const char* name, Json value) { return Json{{std::string("ovprefs.") + name, value}}; }

  QTemporaryDir _dir;
  FakeClock _clock;
  // Comes after `_clock`, so the clock is built before this scope and destroyed after it.
  ScopedAppClock _scope{_clock};
};

TEST_F(PreferencesStoreTest, ChangesMadeTogetherAreWrittenInOrderEachWithItsOwnSnapshot) {
  QList<QByteArray> written;
  // `from` is the finished temporary file. Reading it before the rename records what each single
  // write puts in place.
  AtomicFilePreferencesStore store(pathSource(), [&](const QString& from, const QString& to) {
    written << readAll(from);
    renameReplacing(from, to);
  });
  Outcome<bool> first;
  Outcome<bool> second;
  auto a = watch(store.setValue(QStringLiteral("ovprefs.a"), 1), &first);
  auto b = watch(store.setValue(QStringLiteral("ovprefs.b"), "two"), &second);
  // Only the second change is waited for; that the first is done by then shows the writes finish
  // in the order they were asked for.
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(second));
  ASSERT_TRUE(first.done);
  EXPECT_TRUE(*first.value);
  EXPECT_TRUE(*second.value);
  // Both changes were requested before the loop turned, yet the first write holds only `a`. Each
  // write carries the state as of its own change, not the latest one.
  EXPECT_EQ(written, (QList<QByteArray>{R"({"ovprefs.a":1})", R"({"ovprefs.a":1,"ovprefs.b":"two"})"}));
  EXPECT_EQ(readAll(file()), written.last());
  EXPECT_EQ(entries(), QStringList{"shared_preferences.json"});
}

TEST_F(PreferencesStoreTest, AFailedWriteKeepsTheOldFileAndTheNextWriteCarriesTheChange) {
  QDir().mkpath(_dir.filePath("data"));
  writeFile(file(), R"({"other":true,"ovprefs.a":1})");
  int attempts = 0;
  bool failing = true;
  AtomicFilePreferencesStore store(pathSource(), [&](const QString& from, const QString& to) {
    ++attempts;
    // Stands for a target that another process holds open. The flag is captured by reference, so
    // the same store can succeed later in the test.
    if (failing) throw FileSystemException(QStringLiteral("held open"), to, EBUSY);
    renameReplacing(from, to);
  });
  WarningCapture warnings;
  Outcome<bool> failed;
  auto w = watch(store.setValue(QStringLiteral("ovprefs.b"), 2), &failed);
  // Retries wait on the fake clock: the first attempt plus one for each of the nine 50 ms steps
  // gives the ten counted below, with no real waiting.
  for (int i = 0; i < 9; ++i) _clock.advance(50ms);
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(failed));
  EXPECT_FALSE(*failed.value);
  EXPECT_EQ(attempts, 10);
  EXPECT_EQ(readAll(file()), R"({"other":true,"ovprefs.a":1})");
  EXPECT_EQ(entries(), QStringList{"shared_preferences.json"});
  ASSERT_EQ(warnings.lines().size(), 1);
  EXPECT_TRUE(warnings.lines()[0].contains("Save preferences failed: ")) << warnings.lines()[0].toStdString();

  failing = false;
  // The failed change stayed in memory. Starting from `other` and `a`, the pending `b` is kept and
  // `a` removed, so this one write brings the file up to date with both.
  EXPECT_TRUE(done(store.remove(QStringLiteral("ovprefs.a"))));
  EXPECT_EQ(readAll(file()), R"({"other":true,"ovprefs.b":2})");
}

// The file holds the controller secret and proxy credentials: owner only, whether it is new
// or an older file was world-readable, and also while the text sits in the temporary file.
TEST_F(PreferencesStoreTest, TheFileIsWrittenReadableByItsOwnerOnly) {
  QDir().mkpath(_dir.filePath("data"));
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission bits. A failed `stat` gives -1, which
    // cannot be mistaken for a mode.
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  // The mask belongs to the whole process, so the old value is kept and set again after the loop.
  const mode_t oldMask = ::umask(0);  // a permissive umask must not widen the file
  for (const bool existing : {false, true}) {
    QFile::remove(file());
    if (existing) {
      writeFile(file(), R"({"ovprefs.old":1})");
      ::chmod(file().toLocal8Bit().constData(), 0644);
    }
    QList<int> tempModes;
    // The temporary path is gone after the rename, so its mode has to be taken here. The single
    // entry expected below also shows that one attempt was enough.
    AtomicFilePreferencesStore store(pathSource(), [&](const QString& from, const QString& to) {
      tempModes << modeOf(from);
      renameReplacing(from, to);
    });
    EXPECT_TRUE(done(store.setValue(QStringLiteral("ovprefs.secret"), "s3cret"))) << existing;
    EXPECT_EQ(modeOf(file()), 0600) << (existing ? "replacing a 0644 file" : "a new file");
    EXPECT_EQ(tempModes, QList<int>{0600}) << existing;
  }
  ::umask(oldMask);
}

TEST_F(PreferencesStoreTest, ClearAndListingTouchOnlyPrefixedMembers) {
  QDir().mkpath(_dir.filePath("data"));
  // `z` stands before `a`, and the listing must return them that way: members keep the order of
  // the file and are not sorted.
  writeFile(file(), R"({"ovprefs.z":1,"foreign":"kept","ovprefs.a":"x"})");
  AtomicFilePreferencesStore store(pathSource());
  EXPECT_EQ(done(store.getAll(QStringLiteral("ovprefs."))).dump(), R"({"ovprefs.z":1,"ovprefs.a":"x"})");
  EXPECT_TRUE(done(store.clear(QStringLiteral("ovprefs."))));
  EXPECT_EQ(readAll(file()), R"({"foreign":"kept"})");
  EXPECT_EQ(done(store.getAll(QStringLiteral("ovprefs."))).dump(), "{}");
}

TEST_F(PreferencesStoreTest, FileContentsOnFirstRead) {
  struct Case {
    const char* name;
    // No file and an empty file are separate cases: `nullopt` skips the write, an empty array
    // creates a file of zero bytes. Both must list as `{}`.
    std::optional<QByteArray> bytes;  // none: no file
    bool fails;
    const char* listed;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false, "{}"},
      {"empty", QByteArray(), false, "{}"},
      {"object", R"({"ovprefs.v":1})", false, R"({"ovprefs.v":1})"},
      {"not JSON", "{oops", true, ""},
      {"null member", R"({"ovprefs.v":null})", true, ""},
      {"not UTF-8", "{\"ovprefs.v\":\"\xff\"}", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file());
    QDir().mkpath(_dir.filePath("data"));
    if (c.bytes) writeFile(file(), *c.bytes);
    AtomicFilePreferencesStore store(pathSource());
    if (c.fails) {
      EXPECT_ANY_THROW(done(store.getAll(QStringLiteral("ovprefs."))));
      EXPECT_ANY_THROW(done(store.setValue(QStringLiteral("ovprefs.v"), 2)));
      EXPECT_EQ(readAll(file()), *c.bytes);  // a damaged file is never overwritten
      // Removed, the next read starts afresh.
      QFile::remove(file());
      // The same store object is asked again, so a failed read must not be remembered by the
      // store.
      EXPECT_EQ(done(store.getAll(QStringLiteral("ovprefs."))).dump(), "{}");
    } else {
      EXPECT_EQ(done(store.getAll(QStringLiteral("ovprefs."))).dump(), c.listed);
    }
  }
}

// JSON that is not an object is set aside with a notice before the first write: each such file
// survives under its own name beside the new one.
TEST_F(PreferencesStoreTest, JsonThatIsNotAnObjectIsSetAside) {
  QStringList notices;
  // The sink is global and this lambda refers to a local list, so the previous sink has to be back
  // before the test returns.
  const StorageNoticeSink previous = setStorageNoticeSink([&](const QString& text, StorageNoticeLevel) { notices << text; });
  const QByteArray shapes[] = {"[]", "[1,2]", "\"text\"", "42"};
  int n = 0;
  for (const QByteArray& bytes : shapes) {
    SCOPED_TRACE(bytes.constData());
    QDir().mkpath(_dir.filePath("data"));
    writeFile(file(), bytes);
    AtomicFilePreferencesStore store(pathSource());
    EXPECT_EQ(done(store.getAll(QStringLiteral("ovprefs."))).dump(), "{}");
    EXPECT_TRUE(done(store.setValue(QStringLiteral("ovprefs.v"), 3)));
    EXPECT_EQ(readAll(file()), R"({"ovprefs.v":3})");
    // The first file gets `.damaged`, later ones a number: with `n` = 0, 1, 2 the names end in
    // `.damaged`, `.damaged.1`, `.damaged.2`. Earlier copies stay in the directory, so a new one
    // must not replace them.
    const QString aside = file() + QStringLiteral(".damaged") + (n ? QStringLiteral(".%1").arg(n) : QString());
    EXPECT_EQ(readAll(aside), bytes);
    ++n;
    EXPECT_EQ(notices.size(), n);
  }
  EXPECT_EQ(notices.value(0), QString::fromLatin1(kPreferencesSetAsideTip));
  setStorageNoticeSink(previous);
}

class PreferencesTest : public PreferencesStoreTest {
 protected:
  ScopedDataProtection _protection{std::make_shared<FakeDataProtection>()};
};

TEST_F(PreferencesTest, FreshInstallationReadsDefaultsAndStoresMarkers) {
  AtomicFilePreferencesStore store(pathSource());
  Preferences prefs(store);
  EXPECT_TRUE(done(prefs.isInit()));
  // Without a stored value the config is absent rather than a default document, while both version
  // markers read as 0.
  EXPECT_EQ(done(prefs.getConfigMap()), std::nullopt);
  EXPECT_EQ(done(prefs.getVersion()), 0);
  EXPECT_EQ(done(prefs.getUpgradeVersion()), 0);
  done(prefs.setVersion());
  done(prefs.setUpgradeVersion());
  Config config = Config::defaultDocument();
  config.currentProfileId = 42;
  EXPECT_TRUE(done(prefs.saveConfig(config)));
  EXPECT_EQ(done(prefs.getVersion()), 1);
  EXPECT_EQ(done(prefs.getUpgradeVersion()), 5);
  const Json stored = Json::parse(readAll(file()).toStdString());
  EXPECT_EQ(stored["ovprefs.version"], 1);
  ASSERT_TRUE(stored["ovprefs.config"].is_string());  // the document as a JSON string
  // A second object over the same file reads what was saved.
  AtomicFilePreferencesStore again(pathSource());
  Preferences reread(again);
  const auto map = done(reread.getConfigMap());
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)["currentProfileId"], 42);
}

TEST_F(PreferencesTest, DamagedStoredMapsGiveNothingAndWarnOnce) {
  QDir().mkpath(_dir.filePath("data"));
  // Both strings hold valid JSON that is not a map. A stored `null` counts as no value and stays
  // silent; `[1]` gives nothing too, but with a warning.
  writeFile(file(), R"({"ovprefs.config":"null","ovprefs.clash_config":"[1]","ovprefs.applied_config_md5":"abc"})");
  AtomicFilePreferencesStore store(pathSource());
  Preferences prefs(store);
  WarningCapture warnings;
  EXPECT_EQ(done(prefs.getConfigMap()), std::nullopt);
  EXPECT_TRUE(warnings.lines().isEmpty());
  EXPECT_EQ(done(prefs.getClashConfigMap()), std::nullopt);
  ASSERT_EQ(warnings.lines().size(), 1);
  EXPECT_TRUE(warnings.lines()[0].contains("getClashConfigMap error "));
  EXPECT_EQ(done(prefs.getAppliedConfigMd5()), QStringLiteral("abc"));
  done(prefs.clearClashConfig());
  EXPECT_EQ(readAll(file()), R"({"ovprefs.config":"null","ovprefs.applied_config_md5":"abc"})");
}

TEST_F(PreferencesTest, ADamagedFileKeepsPreferencesUnavailableForTheRun) {
  QDir().mkpath(_dir.filePath("data"));
  writeFile(file(), "{broken");
  AtomicFilePreferencesStore store(pathSource());
  Preferences prefs(store);
  EXPECT_FALSE(done(prefs.isInit()));
  EXPECT_FALSE(done(prefs.saveConfig(Config::defaultDocument())));
  EXPECT_EQ(done(prefs.getVersion()), 0);
  done(prefs.setVersion());
  EXPECT_EQ(readAll(file()), "{broken");
  QFile::remove(file());
  // Unlike the bare store, `Preferences` keeps its first failure: even with the damaged file gone
  // it stays unavailable and creates no new file.
  EXPECT_FALSE(done(prefs.isInit()));
  EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(PreferencesTest, AMarkerOfTheWrongKindFailsTheRead) {
  QDir().mkpath(_dir.filePath("data"));
  writeFile(file(), R"({"ovprefs.version":"1"})");
  AtomicFilePreferencesStore store(pathSource());
  Preferences prefs(store);
  // The text "1" is not converted to a number. The other marker is simply absent and still reads
  // as 0, so one bad member does not block the rest.
  EXPECT_ANY_THROW(done(prefs.getVersion()));
  EXPECT_EQ(done(prefs.getUpgradeVersion()), 0);
}

}  // namespace
}  // namespace ov::test
