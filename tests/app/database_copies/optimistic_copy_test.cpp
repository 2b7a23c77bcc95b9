// The optimistic mechanism on the global rules copy, with a data access whose writes and reads
// the test holds and ends (succeeds or injects a failure) one by one.

#include "app/database/db_fixture.h"

#include "app/common/future.h"
#include "app/common/indexing.h"
#include "app/database/copies/rule_copies.h"
#include "app/database/rules_dao.h"
#include "app/database/storage_notices.h"

#include <QCoreApplication>

namespace ov::test {
namespace {

Rule rule(qint64 id, const char* order, const char* content = "a.test") {
  Rule r;
  r.id = id;
  r.ruleAction = RuleAction::DOMAIN;
  r.content = QString::fromLatin1(content);
  r.ruleTarget = QStringLiteral("DIRECT");
  r.order = QString::fromLatin1(order);
  return r;
}

QList<qint64> ids(const QList<Rule>& rules) {
  QList<qint64> out;
  for (const Rule& r : rules) out << r.id;
  return out;
}

// Writes and reads that wait until the test ends them.
struct HeldAccess {
  QList<Completer<void>> writes;
  QList<Completer<QList<Rule>>> reads;

  CopyWriteRunner runner() {
    return [this](std::function<void(SqliteConnection&)>) -> QCoro::Task<void> {
      Completer<void> gate;
      writes << gate;
      const SharedFuture<void> done = gate.future();
      co_await done;
    };
  }
  OptimisticCopy<QList<Rule>>::Reader reader() {
    return [this]() -> QCoro::Task<QList<Rule>> {
      Completer<QList<Rule>> gate;
      reads << gate;
      const SharedFuture<QList<Rule>> done = gate.future();
      QList<Rule> rows = co_await done;
      co_return rows;
    };
  }
  void succeed(int i) { writes[i].complete(); }
  void fail(int i) { writes[i].completeError(std::make_exception_ptr(std::runtime_error("injected fault"))); }
};

class Reports {
 public:
  Reports() {
    _previous = setStorageNoticeSink([this](const QString& text, StorageNoticeLevel level) {
      if (level == StorageNoticeLevel::error) banners << text;
    });
  }
  ~Reports() { setStorageNoticeSink(_previous); }
  int failures() const {
    int n = 0;
    for (const QString& line : warnings.lines()) n += line.contains(QStringLiteral("Optimistic database write failed: "));
    return n;
  }
  QStringList banners;
  WarningCapture warnings;

 private:
  StorageNoticeSink _previous;
};

class OptimisticCopyTest : public ::testing::Test {
 protected:
  OptimisticCopyTest() : copy(access.runner(), access.reader()) {
    copy.listeners().listen([this] { ++told; });
    copy.deliver({rule(1, "a0"), rule(2, "a1")});
    told = 0;
  }
  HeldAccess access;
  GlobalRules copy;
  int told = 0;
};

TEST_F(OptimisticCopyTest, AFailedOnlyChangeRollsBackAndReportsOnce) {
  Reports reports;
  copy.delAll({1});
  EXPECT_EQ(ids(copy.value()), QList<qint64>{2});  // shown before the write ends
  access.fail(0);
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{1, 2}));
  EXPECT_EQ(told, 2);
  EXPECT_EQ(reports.failures(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.banners, QStringList{QString::fromLatin1(kDatabaseWriteFailedTip)});
  EXPECT_EQ(copy.writes().pending(), 0);
  EXPECT_TRUE(access.reads.isEmpty());  // nothing was held back: no re-read
}

TEST_F(OptimisticCopyTest, AnEarlierFailureKeepsTheNewerListAndTheHeldResultIsReadAgain) {
  Reports reports;
  copy.delAll({1});       // A
  copy.put(rule(3, ""));  // B builds on A's list
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{3, 2}));
  EXPECT_EQ(copy.value()[0].order, indexing().generateKeyBetween(std::nullopt, QStringLiteral("a1")));
  copy.deliver({rule(9, "a0")});  // a watch result while writes are pending: held back
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{3, 2}));
  access.fail(0);
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{3, 2}));  // B replaced A's list: no rollback
  EXPECT_EQ(reports.failures(), 1);
  EXPECT_TRUE(access.reads.isEmpty());
  access.succeed(1);
  ASSERT_EQ(access.reads.size(), 1);  // exactly one re-read once all writes ended
  access.reads[0].complete({rule(3, "Zz"), rule(2, "a1")});
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{3, 2}));
  EXPECT_EQ(copy.value()[0].order, QStringLiteral("Zz"));
}

TEST_F(OptimisticCopyTest, AReadOvertakenByAWriteIsDiscardedAndReadAgain) {
  copy.delAll({2});
  copy.deliver({});  // held back
  access.succeed(0);
  ASSERT_EQ(access.reads.size(), 1);
  // A write starts and ends while the re-read is under way: its result is stale.
  copy.delAll({1});
  access.succeed(1);
  access.reads[0].complete({rule(1, "a0")});
  EXPECT_TRUE(copy.value().isEmpty());
  ASSERT_EQ(access.reads.size(), 2);
  access.reads[1].complete({rule(4, "a0")});
  EXPECT_EQ(ids(copy.value()), QList<qint64>{4});

  // A re-read overtaken by a write still pending waits for that write to end.
  copy.delAll({4});
  copy.deliver({rule(5, "a0")});
  access.succeed(2);
  ASSERT_EQ(access.reads.size(), 3);
  copy.delAll({});
  access.reads[2].complete({rule(6, "a0")});
  EXPECT_EQ(access.reads.size(), 3);
  access.succeed(3);
  ASSERT_EQ(access.reads.size(), 4);
  access.reads[3].complete({rule(7, "a0")});
  EXPECT_EQ(ids(copy.value()), QList<qint64>{7});
}

// A finished write can resume ahead of a source result already on its way: rows read before the
// write began must not replace what the write showed, whether they arrive after it ended or while
// another write is pending.
TEST_F(OptimisticCopyTest, SourceRowsReadBeforeAWriteAreReadAgain) {
  using Rows = GlobalRules::SourceRows;
  std::optional<Rows> arrived;
  const auto follow = [](std::function<QCoro::Task<Rows>()> read, std::optional<Rows>* out) -> QCoro::Task<void> {
    *out = co_await read();
  };
  const auto sink = copy.resultSink();

  auto watching = follow(copy.sourceReader(), &arrived);  // the read starts before the write
  copy.delAll({1});
  access.succeed(0);
  access.reads[0].complete({rule(1, "a0"), rule(2, "a1")});
  ASSERT_TRUE(arrived);
  sink(*arrived);
  EXPECT_EQ(ids(copy.value()), QList<qint64>{2});
  ASSERT_EQ(access.reads.size(), 2);  // read again at once
  access.reads[1].complete({rule(2, "a1")});
  EXPECT_EQ(ids(copy.value()), QList<qint64>{2});

  // Rows read with no write since are shown as they come.
  arrived.reset();
  auto current = follow(copy.sourceReader(), &arrived);
  access.reads[2].complete({rule(2, "a1"), rule(5, "a2")});
  sink(*arrived);
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{2, 5}));
  EXPECT_EQ(access.reads.size(), 3);
}

TEST_F(OptimisticCopyTest, ADisposedCopyIgnoresItsReadAndAFailedReadIsOnlyLogged) {
  Reports reports;
  copy.delAll({1});
  copy.deliver({});
  access.succeed(0);
  ASSERT_EQ(access.reads.size(), 1);
  access.reads[0].completeError(std::make_exception_ptr(std::runtime_error("disk gone")));
  EXPECT_EQ(ids(copy.value()), QList<qint64>{2});
  ASSERT_EQ(reports.warnings.lines().size(), 1);
  EXPECT_TRUE(reports.warnings.lines()[0].contains(QStringLiteral("Database read-back failed: ")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.banners.isEmpty());

  copy.delAll({2});
  copy.deliver({rule(1, "a0")});
  access.succeed(1);
  copy.dispose();
  access.reads[1].complete({rule(8, "a0")});
  EXPECT_TRUE(copy.value().isEmpty());

  // Disposed while a write is in flight: the held-back result is never read again.
  copy.put(rule(3, ""));
  copy.deliver({});
  access.succeed(2);
  EXPECT_EQ(access.reads.size(), 2);
}

TEST_F(OptimisticCopyTest, OnlyRealChangesTellListeners) {
  copy.deliver({rule(1, "a0"), rule(2, "a1")});
  EXPECT_EQ(told, 0);
  copy.deliver({rule(1, "a0", "b.test"), rule(2, "a1")});
  EXPECT_EQ(told, 1);
}

TEST(OptimisticCopyLoading, AChangeWhileLoadingWorksOnTheEmptyListAndEndsWithTheStoredRows) {
  HeldAccess access;
  GlobalRules copy(access.runner(), access.reader());
  EXPECT_EQ(copy.status(), CopyStatus::loading);
  copy.put(rule(1, ""));
  EXPECT_EQ(copy.value()[0].order, QStringLiteral("a0"));
  copy.deliver({rule(0, "Zz")});  // the first source result, held back
  access.succeed(0);
  ASSERT_EQ(access.reads.size(), 1);
  access.reads[0].complete({rule(0, "Zz"), rule(1, "a0")});
  EXPECT_EQ(ids(copy.value()), (QList<qint64>{0, 1}));
  EXPECT_EQ(copy.status(), CopyStatus::data);
}

}  // namespace
}  // namespace ov::test
