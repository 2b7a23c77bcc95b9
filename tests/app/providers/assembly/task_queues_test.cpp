/*
 * Checks the task queues and the background file and config tasks. The queue tests use gated tasks
 * and look at which ones have started after a gate opens; no event loop runs in between, so a
 * queue has to hand its slot on within the call that completes a task. The background tests wait
 * for one task at a time, and those that need files work in a temporary folder of their own.
 */
#include "app/providers/actions/background_tasks.h"
#include "app/providers/actions/task_pool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/common/file.h"
#include "app/common/task_runner.h"

namespace ov {
namespace {

using testing::Outcome;
using testing::watch;

// A task that ends when the test says so.
struct Gate {
  Completer<int> completer;
  bool started = false;
  std::function<QCoro::Task<int>()> task() {
    return [this]() -> QCoro::Task<int> {
      // The gate is passed as a parameter because parameters are copied into the coroutine's
      // frame, while captures live in the lambda object. A suspended coroutine that used this from
      // its capture would break once that object was destroyed.
      return [](Gate* gate) -> QCoro::Task<int> {
        gate->started = true;
        SharedFuture<int> f = gate->completer.future();
        const int v = co_await f;
        co_return v;
      }(this);
    };
  }
};

// With two slots a and b start and c and d wait. The end of b starts c, the end of a starts d, so
// the slots follow the order of the calls to run.
TEST(TaskPool, RunsAtMostTheLimitAndHandsSlotsOnInArrivalOrder) {
  TaskPool pool(2);
  Gate a, b, c, d;
  Outcome<int> ra, rb, rc, rd;
  auto wa = watch(pool.run(a.task()), &ra);
  auto wb = watch(pool.run(b.task()), &rb);
  auto wc = watch(pool.run(c.task()), &rc);
  auto wd = watch(pool.run(d.task()), &rd);
  EXPECT_TRUE(a.started && b.started);
  EXPECT_FALSE(c.started || d.started);
  EXPECT_EQ(pool.idleSlots(), 0);
  // A failure frees its slot like a success and reaches its own caller only.
  b.completer.completeError(std::make_exception_ptr(std::runtime_error("b failed")));
  EXPECT_TRUE(rb.done && rb.error);
  EXPECT_TRUE(c.started);
  EXPECT_FALSE(d.started);
  a.completer.complete(1);
  EXPECT_EQ(ra.value, 1);
  EXPECT_TRUE(d.started);
  c.completer.complete(3);
  d.completer.complete(4);
  EXPECT_EQ(rc.value, 3);
  EXPECT_EQ(rd.value, 4);
  EXPECT_FALSE(rc.error || rd.error);
  EXPECT_EQ(pool.idleSlots(), 2);
}

TEST(TaskPool, IdleSlotsCountFreeSlotsOnlyWhileNobodyWaits) {
  TaskPool pool(4);
  EXPECT_EQ(pool.idleSlots(), 4);
  // Declared before the watchers, so gates and results are still there when the tasks are
  // destroyed.
  Gate gates[5];
  Outcome<int> results[5];
  std::vector<QCoro::Task<void>> watchers;
  for (int i = 0; i < 4; ++i) watchers.push_back(watch(pool.run(gates[i].task()), &results[i]));
  EXPECT_EQ(pool.idleSlots(), 0);
  gates[0].completer.complete(0);
  EXPECT_EQ(pool.idleSlots(), 1);
  // One slot is free and nobody waits, so the fifth task starts at once.
  watchers.push_back(watch(pool.run(gates[4].task()), &results[4]));
  EXPECT_TRUE(gates[4].started);
  for (int i = 1; i < 5; ++i) gates[i].completer.complete(i);
  EXPECT_EQ(pool.idleSlots(), 4);
}

TEST(SerialTaskScheduler, RunsInCallOrderAndAFailureDoesNotBlockTheNext) {
  SerialTaskScheduler queue;
  EXPECT_TRUE(queue.isIdle());
  Gate first, second;
  Outcome<int> r1, r2, r3;
  auto w1 = watch(queue.run(first.task()), &r1);
  auto w2 = watch(queue.run(second.task()), &r2);
  // This task has no gate: it ends as soon as it is started, so r3.done shows whether the queue
  // has reached it.
  auto w3 = watch(queue.run([]() -> QCoro::Task<int> { co_return 3; }), &r3);
  EXPECT_TRUE(first.started);
  EXPECT_FALSE(second.started);
  EXPECT_FALSE(queue.isIdle());
  first.completer.completeError(std::make_exception_ptr(std::runtime_error("first failed")));
  EXPECT_TRUE(r1.error);
  EXPECT_TRUE(second.started);
  EXPECT_FALSE(r3.done);
  second.completer.complete(2);
  EXPECT_EQ(r2.value, 2);
  EXPECT_EQ(r3.value, 3);
  EXPECT_TRUE(queue.isIdle());
}

TEST(BackgroundTasks, ReadTextFile) {
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty.js"));
  const QString text = dir.filePath(QStringLiteral("t.js"));
  const QString bad = dir.filePath(QStringLiteral("bad.js"));
  safeWriteAsBytes(empty, QByteArray());
  safeWriteAsString(text, QStringLiteral("main ✓"));
  // 0xC3 opens a two-byte UTF-8 sequence and an opening bracket cannot continue it, so the text is
  // invalid.
  safeWriteAsBytes(bad, QByteArray("ok\xC3(", 4));
  // A missing file gives no value, while an empty one gives an empty text.
  EXPECT_EQ(testing::await(readTextFileTask(dir.filePath(QStringLiteral("none")))), std::nullopt);
  EXPECT_EQ(testing::await(readTextFileTask(empty)), QString());
  EXPECT_EQ(testing::await(readTextFileTask(text)), QStringLiteral("main ✓"));
  EXPECT_THROW(testing::await(readTextFileTask(bad)), FileSystemException);
}

// The owners are profiles 12 and 13, the rule file name abc and script 5. So profiles/providers/99
// is an orphan as a whole folder, abc keeps both abc and abc.mrs, and 6.js is an orphan.
TEST(BackgroundTasks, TheSweepFindsOrphansAndTakesOwnersAfterListing) {
  QTemporaryDir home;
  const OrphanFolders folders{home.filePath(QStringLiteral("profiles")),
                              home.filePath(QStringLiteral("profiles/providers")),
                              home.filePath(QStringLiteral("providers/rules")), home.filePath(QStringLiteral("scripts"))};
  for (const char* file : {"profiles/12.yaml", "profiles/13.yaml", "profiles/notes.txt", "profiles/providers/12/proxies/x",
                           "profiles/providers/99/rules/y", "profiles/providers/stray.bin", "providers/rules/abc",
                           "providers/rules/abc.mrs", "providers/rules/old", "scripts/5.js", "scripts/6.js"})
    safeWriteAsString(home.filePath(QString::fromLatin1(file)), QStringLiteral("x"));
  // Neither this folder nor the link 77.yaml is expected among the orphans, though no owner has
  // the id 77.
  QDir().mkpath(home.filePath(QStringLiteral("profiles/folder")));
  QFile::link(home.filePath(QStringLiteral("profiles/13.yaml")), home.filePath(QStringLiteral("profiles/77.yaml")));

  // Profile 13 is saved while the folders are read: its id arrives with the owners. A file
  // written after the listing is no candidate.
  const auto owners = [&]() -> QCoro::Task<LiveOwners> {
    return [](QString late) -> QCoro::Task<LiveOwners> {
      // 14 is not among the owners returned, so had the folders been listed after this call the
      // file would be reported.
      safeWriteAsString(late, QStringLiteral("new"));
      co_return LiveOwners{{12, 13}, {QStringLiteral("abc")}, {5}};
    }(home.filePath(QStringLiteral("profiles/14.yaml")));
  };
  const QList<QString> orphans = testing::await(shakingProfileTask(folders, owners));
  QList<QString> expected;
  for (const char* path : {"profiles/notes.txt", "profiles/providers/99", "profiles/providers/stray.bin",
                           "providers/rules/old", "scripts/6.js"})
    expected.append(QFileInfo(home.filePath(QString::fromLatin1(path))).absoluteFilePath());
  EXPECT_EQ(orphans, expected);

  // Missing folders are skipped.
  EXPECT_TRUE(shakeOrphanFiles(listOrphanCandidates({home.filePath(QStringLiteral("no")), {}, {}, {}}), {}).isEmpty());
}

TEST(BackgroundTasks, ClashConfigTaskReadsTheParts) {
  const Json map = Json::parse(R"({"proxies": [{"name": "a", "type": "ss"}], "rules": ["MATCH,a"]})");
  const ClashConfig config = testing::await(clashConfigTask(map));
  ASSERT_EQ(config.proxies.size(), 1);
  EXPECT_EQ(config.proxies[0].name, QStringLiteral("a"));
  ASSERT_EQ(config.rules.size(), 1);
  EXPECT_EQ(config.rules[0].ruleTarget, QStringLiteral("a"));
}

}  // namespace
}  // namespace ov
