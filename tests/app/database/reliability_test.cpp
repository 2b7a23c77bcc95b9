// A writer killed at any point, and a disk that fills up, lose nothing that was committed.
#include "db_fixture.h"

#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/schema.h"

#include <sqlite3.h>

#include <QRandomGenerator>
#include <QSet>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::test {
namespace {

constexpr int kRowsPerTransaction = 5;

// The child: mixed writes (inserts of one batch of rules plus an update and a delete of older
// rows), each transaction's number reported on the pipe right after its COMMIT returned.
[[noreturn]] void writeUntilKilled(const QString& path, int firstTransaction, int reportFd) {
  try {
    SqliteConnection c(path);
    prepareWriter(c);
    for (int t = firstTransaction;; ++t) {
      c.transaction([&] {
        for (int i = 0; i < kRowsPerTransaction; ++i) {
          c.run(QStringLiteral("INSERT INTO rules (id, rule_action, content, \"order\") VALUES (?, 'DOMAIN', ?, ?)"),
                {sqlValue(qint64(t) * 100 + i), sqlValue(QString(200, QChar(u'a' + i))), sqlValue(QString::number(t))});
        }
        c.run(QStringLiteral("UPDATE rules SET rule_target = ? WHERE id / 100 = ?"),
              {sqlValue(QStringLiteral("T")), sqlValue(qint64(t))});
      });
      const int32_t done = t;
      if (write(reportFd, &done, sizeof done) != sizeof done) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

TEST(ReliabilityTest, KilledWriterLeavesEveryCommittedTransactionAndNoPartialOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("database.sqlite");
  QSet<int> committed;
  int next = 1;
  auto* random = QRandomGenerator::global();
  for (int run = 0; run < 100; ++run) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writeUntilKilled(path, next, fds[1]);
    }
    close(fds[1]);
    // Every other run waits for a first commit before its random delay, so the runs keep writing
    // however slowly the machine runs; the others may kill the writer before it commits at all.
    if (run % 2 == 0) {
      int32_t first = 0;
      if (read(fds[0], &first, sizeof first) == sizeof first) committed.insert(first);
    }
    usleep(useconds_t(random->bounded(1000, 40000)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
    int32_t t = 0;
    while (read(fds[0], &t, sizeof t) == sizeof t) committed.insert(t);
    close(fds[0]);

    SqliteConnection c(path);
    prepareWriter(c);  // opens as the app would, recovering the journal
    QString integrity;
    c.select(QStringLiteral("PRAGMA integrity_check"), {}, [&](const SqlRow& r) { integrity += r.text(0); });
    ASSERT_EQ(integrity, "ok") << "run " << run;
    QHash<int, int> rows;
    QHash<int, int> updated;
    c.select(QStringLiteral("SELECT id / 100, count(*), count(rule_target) FROM rules GROUP BY id / 100"), {},
             [&](const SqlRow& r) {
               rows[int(r.integer(0))] = int(r.integer(1));
               updated[int(r.integer(0))] = int(r.integer(2));
             });
    for (int done : committed) {
      ASSERT_EQ(rows.value(done), kRowsPerTransaction) << "committed transaction " << done << " lost, run " << run;
      ASSERT_EQ(updated.value(done), kRowsPerTransaction);
    }
    int maxPresent = next - 1;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      ASSERT_EQ(it.value(), kRowsPerTransaction) << "partial transaction " << it.key();
      // Present but unreported: only the one whose COMMIT returned just before the kill.
      if (!committed.contains(it.key())) {
        ASSERT_EQ(it.key(), *std::max_element(rows.keyBegin(), rows.keyEnd()));
        committed.insert(it.key());
      }
      maxPresent = std::max(maxPresent, it.key());
    }
    next = maxPresent + 1;
  }
  EXPECT_GT(committed.size(), 10);  // the runs did write
}

TEST_F(DatabaseTest, FullDiskReportsAClearErrorAndKeepsWhatWasCommitted) {
  on([](SqliteConnection& c) {
    c.transaction([&] {
      for (int i = 0; i < 20; ++i) RulesDao::putRule(c, Rule::parse(QStringLiteral("DOMAIN,kept%1,DIRECT").arg(i), i + 1));
    });
    // The file may grow by only a few pages from here.
    const qint64 pages = c.selectInteger(QStringLiteral("PRAGMA page_count")).value_or(0);
    c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 3));
  });
  try {
    inTransaction([](SqliteConnection& c) {
      for (int i = 0; i < 2000; ++i)
        RulesDao::putRule(c, Rule::parse(QStringLiteral("DOMAIN,%1%2,DIRECT").arg(QString(300, u'x')).arg(i), 1000 + i));
    });
    FAIL() << "the write should have run out of room";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.primaryCode(), SQLITE_FULL);
    EXPECT_TRUE(error.message().contains(QStringLiteral("full"))) << error.message().toStdString();
  }
  const auto left = on([](SqliteConnection& c) {
    QString integrity;
    c.select(QStringLiteral("PRAGMA integrity_check"), {}, [&](const SqlRow& r) { integrity += r.text(0); });
    return std::make_pair(RulesDao::queryGlobalRules(c).size(), integrity);
  });
  EXPECT_EQ(left.first, 20);
  EXPECT_EQ(left.second, "ok");
  // The database still takes writes that fit.
  on([](SqliteConnection& c) { RulesDao::putRule(c, Rule::parse(QStringLiteral("MATCH,DIRECT"), 5000)); });
  EXPECT_EQ(on([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c).size(); }), 21);
}

}  // namespace
}  // namespace ov::test
