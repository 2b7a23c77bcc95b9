// The rule list copies writing to a real database: what the copy shows is what a read gives
// back once the writes have ended.

#include "app/database/db_fixture.h"

#include "app/database/copies/rule_copies.h"
#include "app/database/profiles_dao.h"
#include "app/database/rules_dao.h"

#include <QCoreApplication>
#include <sqlite3.h>
#include <QElapsedTimer>

namespace ov::test {
namespace {

template <typename C>
void settle(C& copy) {
  // Turns the loop so that the writes can report their end. The 10 second limit makes a write that
  // never ends fail the assertion below instead of hanging the run.
  QElapsedTimer timer;
  timer.start();
  while (copy.writes().pending() != 0 && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(copy.writes().pending(), 0);
}

// Leaves the order unset, so each test sees the order text that the copy itself gives the rule.
Rule rule(qint64 id, const char* content) {
  Rule r;
  r.id = id;
  r.ruleAction = RuleAction::DOMAIN;
  r.content = QString::fromLatin1(content);
  r.ruleTarget = QStringLiteral("DIRECT");
  return r;
}

// Pairs each id with its order text, so a comparison covers the order keys too. An absent order
// becomes an empty string, which makes the two compare equal.
QList<std::pair<qint64, QString>> shape(const QList<Rule>& rules) {
  QList<std::pair<qint64, QString>> out;
  for (const Rule& r : rules) out.append({r.id, r.order.value_or(QString())});
  return out;
}

class RuleCopiesTest : public DatabaseTest {
 protected:
  // The lists of own rules and of disabled ids below belong to profile 1, so its row is stored
  // first.
  void SetUp() override {
    inTransaction([](SqliteConnection& c) {
      Profile p;
      p.id = 1;
      p.label = QStringLiteral("Mine");
      p.type = ProfileType::custom;
      ProfilesDao::put(c, p);
    });
  }
};

TEST_F(RuleCopiesTest, ShownListsMatchTheStoredRows) {
  GlobalRules global(db());
  await(global.refresh());
  global.put(rule(1, "a.test"));
  EXPECT_EQ(global.value()[0].order, QStringLiteral("a0"));
  global.putAll({rule(2, "b.test"), rule(3, "c.test")});
  global.order(0, 2);  // the first rule to the end: one row rewritten
  // Rule 4 goes after rule 1. There is no rule 99, so rule 5 is dropped.
  global.insertAfterEach({{1, rule(4, "d.test")}, {99, rule(5, "ignored")}});
  global.delAll({3});
  // The five edits above were made without waiting in between, each working on the list the
  // previous one showed. With 1, 2 and 3 added, 4 inserted and 3 deleted, the rules 1, 2 and 4 are
  // left.
  settle(global);
  const QList<Rule> shown = global.value();
  EXPECT_EQ(shown.size(), 3);
  // The order texts worked out in memory must equal the stored ones; otherwise the list could
  // change its order on the next read.
  EXPECT_EQ(shape(shown), shape(on([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c); })));

  ProfileRules own(db(), 1);
  await(own.refresh());
  own.setAll({rule(7, "x.test"), rule(8, "y.test")});
  settle(own);
  EXPECT_EQ(shape(own.value()), shape(on([](SqliteConnection& c) { return RulesDao::queryProfileRules(c, 1); })));
  // Setting the whole list of a profile must replace that profile's rules and leave the global
  // ones, which are in the same table.
  EXPECT_TRUE(on([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c); }).size() == 3);

  ProfileDisabledRuleIds disabled(db(), 1);
  await(disabled.refresh());
  disabled.put(shown[0].id);
  disabled.put(shown[0].id);  // written again, listed once
  disabled.put(shown[1].id);
  disabled.del(shown[0].id);
  settle(disabled);
  EXPECT_EQ(disabled.value(), QList<qint64>{shown[1].id});
  EXPECT_EQ(on([](SqliteConnection& c) { return RulesDao::queryDisabledRuleIds(c, 1); }), QList<qint64>{shown[1].id});
}

TEST_F(RuleCopiesTest, AWriteTheDatabaseRefusesIsRolledBack) {
  GlobalRules global(db());
  await(global.refresh());
  global.put(rule(1, "a.test"));
  settle(global);
  // Created once rule 1 is stored, so it refuses just the later insert. RAISE(ABORT) undoes the
  // statement and hands its message back as the error text, which the log check below looks for.
  on([](SqliteConnection& c) {
    c.exec("CREATE TRIGGER refuse BEFORE INSERT ON rules BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
  });
  WarningCapture warnings;
  int told = 0;
  global.listeners().listen([&] { ++told; });
  global.put(rule(2, "b.test"));  // shown at once (the failure may already have come back)
  settle(global);
  // Listeners are told twice: when rule 2 is shown and when it is taken back.
  EXPECT_EQ(told, 2);
  EXPECT_EQ(shape(global.value()), (QList<std::pair<qint64, QString>>{{1, "a0"}}));
  ASSERT_FALSE(warnings.lines().isEmpty());
  EXPECT_TRUE(warnings.lines()[0].contains("injected fault"));
}

}  // namespace
}  // namespace ov::test
namespace ov::test {
// Every reader opens the database file, not only the first.
TEST_F(DatabaseTest, ReadApartKeepsTheFilePathAfterTheFirstRead) {
  // sqlite3_db_filename gives an empty name for an in-memory or temporary database, so a non-empty
  // path shows that the reader opened a file. The text belongs to the connection, so it is copied
  // into a QString inside the job.
  auto probe = [this] {
    return await(db().readApart([](SqliteConnection& c) { return QString::fromUtf8(sqlite3_db_filename(c.handle(), "main")); }));
  };
  const QString first = probe();
  EXPECT_FALSE(first.isEmpty());
  EXPECT_EQ(probe(), first);
  // Ordinary work and then a writing transaction run between the probes, to check that neither
  // changes which file the next reader opens.
  on([](SqliteConnection&) {});
  EXPECT_EQ(probe(), first);
  await(db().transaction([](SqliteConnection& c) { c.run("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'a', 0)"); }));
  EXPECT_EQ(probe(), first);
}
}  // namespace ov::test
