/*
 * Runs the database layer against real SQLite files in the fixture's folder. Closures given to on,
 * inTransaction, run or readApart receive a connection, and their results are awaited here before
 * they are checked. The file is opened by the first statement, so several tests prepare or remove
 * it beforehand. The tests cover opening and versioning, exact binding of texts, the statement
 * cache, transactions, chunked deletes, separate reads, closing, the write-ahead log and the order
 * of statements.
 */
#include "db_fixture.h"

#include "app/database/schema.h"
#include "app/database/table_ops.h"
#include "app/database/table_watch.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

// Ordering by rowid gives the order of creation, which the schema test relies on to see tables
// before indexes. Names starting with sqlite_ are SQLite's own, such as automatic indexes, and are
// left out.
QStringList schemaNames(SqliteConnection& c) {
  QStringList names;
  c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"), {},
           [&](const SqlRow& row) { names << row.text(0); });
  return names;
}

TEST_F(DatabaseTest, NewFileGetsTablesThenIndexesAtVersion26WithForeignKeysAndWal) {
  // Foreign key enforcement is a setting of the connection and not of the file, so it is read on
  // the connection the database itself uses. The journal mode is compared inside the SQL so that
  // it comes back as the integer 1.
  const auto facts = on([](SqliteConnection& c) {
    return std::make_tuple(schemaNames(c), c.userVersion(), c.selectInteger(QStringLiteral("PRAGMA foreign_keys")),
                           c.selectInteger(QStringLiteral("SELECT journal_mode = 'wal' FROM pragma_journal_mode")));
  });
  EXPECT_EQ(std::get<0>(facts),
            (QStringList{"profiles", "scripts", "rules", "disabled_rules", "proxy_groups", "icon_records", "icon_sets",
                         "clash_providers", "custom_proxies", "proxy_dialers", "ip_qualities", "mitm_modules",
                         "idx_rule_target", "idx_rules_profile_order", "idx_proxy_groups_profile_order",
                         "last_accessed_url"}));
  EXPECT_EQ(std::get<1>(facts), 26);
  EXPECT_EQ(std::get<2>(facts), 1);
  EXPECT_EQ(std::get<3>(facts), 1);
}

// A process id that no longer runs: a child that has exited and been reaped.
pid_t endedProcessId() {
  const pid_t pid = ::fork();
  // _exit ends the child without running the exit handlers and buffered output it inherited from
  // the test process. The parent then waits for it, because an unreaped child would still hold its
  // process id.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A first start builds the file beside its place and renames it in; what a crashed build left
// is removed, and an empty file that already exists gets the schema where it is.
TEST_F(DatabaseTest, ANewFileAppearsWholeWithNothingLeftBeside) {
  for (const bool emptyFileFirst : {false, true}) {
    SCOPED_TRACE(emptyFileFirst ? "an empty file" : "no file");
    // The database has to be closed before its files are removed, or the open connection would go
    // on using the deleted ones.
    _db.reset();
    for (const QString& name : QDir(_dir.path()).entryList(QDir::Files)) QFile::remove(_dir.filePath(name));
    if (!emptyFileFirst) {
      // The temporary file's name carries a process id. Using one that has ended makes this a
      // crashed build's leftover and not the work of a running process.
      QFile crashed(path() + QStringLiteral(".%1.tmp").arg(endedProcessId()));
      ASSERT_TRUE(crashed.open(QIODevice::WriteOnly));
      crashed.write("half a database");
    } else {
      // Opening for writing is enough to create the file with zero bytes.
      QFile empty(path());
      ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    const auto facts = on([](SqliteConnection& c) {
      return std::make_pair(c.userVersion(), c.selectInteger(QStringLiteral("SELECT journal_mode = 'wal' FROM pragma_journal_mode")));
    });
    EXPECT_EQ(facts.first, 26);
    EXPECT_EQ(facts.second, 1);
    QStringList left = QDir(_dir.path()).entryList(QDir::Files);
    // The log and its shared memory file belong to an open database in WAL mode, so they are not
    // leftovers.
    left.removeAll(QStringLiteral("database.sqlite-wal"));
    left.removeAll(QStringLiteral("database.sqlite-shm"));
    EXPECT_EQ(left, QStringList{QStringLiteral("database.sqlite")});
  }
}

TEST_F(DatabaseTest, ColumnsOfEveryTableInOrder) {
  const auto columns = on([](SqliteConnection& c) {
    QMap<QString, QStringList> out;
    for (const auto& e : allSchemaEntities()) {
      // Entities also include indexes, which have no columns to list here. One of them,
      // last_accessed_url, lacks the usual prefix and is named separately.
      if (e.name.startsWith(QStringLiteral("idx_")) || e.name == QStringLiteral("last_accessed_url")) continue;
      c.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {sqlValue(e.name)},
               [&](const SqlRow& row) { out[e.name] << row.text(0); });
    }
    return out;
  });
  EXPECT_EQ(columns["profiles"].size(), 18);
  // Positions count from 0, so this is the sixth column.
  EXPECT_EQ(columns["profiles"].indexOf("age_secret_key"), 5);
  EXPECT_EQ(columns["rules"], (QStringList{"id", "profile_id", "rule_action", "content", "rule_target", "rule_provider",
                                           "sub_rule", "no_resolve", "src", "order", "custom_exit"}));
  EXPECT_EQ(columns["proxy_groups"],
            (QStringList{"id", "profile_id", "name", "type", "proxies", "use", "definition", "order"}));
  EXPECT_EQ(columns["mitm_modules"].size(), 13);
  EXPECT_EQ(columns["icon_sets"], (QStringList{"id", "name", "url", "icons", "last_update_time", "order"}));
}

TEST_F(DatabaseTest, StampedFileOpensUnchangedAndAFileAbove26IsOnlyRestamped) {
  {
    // The inner scope closes this connection before the database under test opens the same file.
    SqliteConnection c(path());
    c.exec(QStringLiteral("CREATE TABLE marker (x)"));
    c.setUserVersion(31);
  }
  const auto names = on([](SqliteConnection& c) { return std::make_pair(schemaNames(c), c.userVersion()); });
  // Had the schema been applied, the twelve tables would stand beside marker.
  EXPECT_EQ(names.first, QStringList{"marker"});  // no schema statement ran
  EXPECT_EQ(names.second, 26);
}

TEST_F(DatabaseTest, OlderFileIsRefusedAndLeftAsItWas) {
  {
    // Version 20 is below 26, and the file holds one table, so a partial upgrade would show as an
    // extra name or a changed version.
    SqliteConnection c(path());
    c.exec(QStringLiteral("CREATE TABLE profiles (id INTEGER PRIMARY KEY)"));
    c.setUserVersion(20);
  }
  EXPECT_THROW(on([](SqliteConnection&) {}), SchemaUpgradeError);
  // A plain connection looks at the file without the version check that has just refused it.
  SqliteConnection c(path());
  EXPECT_EQ(c.userVersion(), 20);
  EXPECT_EQ(schemaNames(c), QStringList{"profiles"});
}

TEST_F(DatabaseTest, FailedPathResolutionIsTriedAgainByTheNextStatement) {
  int calls = 0;
  Database database([&calls, p = path()]() -> QString {
    // The first call fails and the second succeeds. A count of 2 at the end shows that the failure
    // was not remembered, while the resolved path was, since readApart did not ask again.
    if (++calls == 1) throw std::runtime_error("no data folder yet");
    return p;
  });
  EXPECT_THROW(await(database.run([](SqliteConnection&) {})), std::runtime_error);
  EXPECT_EQ(await(database.run([](SqliteConnection& c) { return c.userVersion(); })), 26);
  EXPECT_EQ(await(database.readApart([](SqliteConnection& c) { return c.userVersion(); })), 26);
  EXPECT_EQ(calls, 2);
}

TEST_F(DatabaseTest, ValuesAreBoundNeverFormatted) {
  // If this text were pasted into the SQL, its quote would end the literal and the rest would run
  // as a statement. It is used both as an inserted value and as a search key, and the rules table
  // must still exist afterwards.
  const QString hostile = QStringLiteral("x'); DROP TABLE rules; --\"");
  const auto back = on([hostile](SqliteConnection& c) {
    c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, ?, ?)"),
          {sqlValue(1), sqlValue(hostile), sqlValue(0)});
    QString label;
    c.select(QStringLiteral("SELECT label FROM scripts WHERE label = ?"), {sqlValue(hostile)},
             [&](const SqlRow& row) { label = row.text(0); });
    return std::make_pair(label, schemaNames(c).contains(QStringLiteral("rules")));
  });
  EXPECT_EQ(back.first, hostile);
  EXPECT_TRUE(back.second);
}

// Several texts bound in one statement and read back every way a row gives them: kept exactly,
// an empty text stays a text (never NULL), and a pool shares equal texts without mixing others.
TEST_F(DatabaseTest, TextsTravelExactlyBothWays) {
  // 0xD800 is the first half of a surrogate pair without its second half, so this string is not
  // valid UTF-16 and cannot pass through UTF-8 unchanged.
  const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xD800)), QChar(u'b')};
  const QList<QString> texts = {QString(""), QStringLiteral("plain ascii"), QStringLiteral("\U0001F1FA\U0001F1F8 node 7"),
                                QStringLiteral("caf\u00e9 \u4e2d\u6587"), QString(u'x').repeated(5000) + u'\u00e9',
                                QString(lone, 3)};
  struct Back {
    QList<QString> plain, optional, pooled;
    QList<QString> types;
    bool shared = false;
  };
  const Back back = on([texts](SqliteConnection& c) {
    c.exec(QStringLiteral("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"));
    // Column b holds the same text in each row to give the pool something to share, while a and c
    // hold the varying text.
    for (const QString& text : texts)
      c.run(QStringLiteral("INSERT INTO t (a, b, c) VALUES (?, ?, ?)"), {sqlValue(text), sqlValue(texts[2]), sqlValue(text)});
    Back b;
    SqlTextPool pool;
    std::optional<QString> first;
    c.select(QStringLiteral("SELECT a, b, c, typeof(a) FROM t ORDER BY rowid"), {}, [&](const SqlRow& row) {
      b.plain << row.text(0);
      b.optional << row.optionalText(2).value_or(QStringLiteral("<null>"));
      b.pooled << row.optionalText(0, pool).value_or(QStringLiteral("<null>"));
      // Equal data pointers mean that both strings use one buffer. The first one is kept in a
      // variable, so its buffer stays alive and the address cannot be reused by a later string.
      const std::optional<QString> repeated = row.optionalText(1, pool);
      if (!first) first = repeated;
      else b.shared = b.shared || (repeated && repeated->constData() == first->constData());
      b.types << row.text(3);
    });
    return b;
  });
  QList<QString> expected;
  for (const QString& text : texts) expected << QString::fromUtf8(text.toUtf8());  // a lone surrogate as UTF-8 writes it
  EXPECT_EQ(back.plain, expected);
  EXPECT_EQ(back.optional, expected);
  EXPECT_EQ(back.pooled, expected);
  // The type is read from SQLite itself, so the empty text has to be stored as text and not as
  // NULL.
  EXPECT_EQ(back.types, QList<QString>(texts.size(), QStringLiteral("text")));
  EXPECT_TRUE(back.shared);
}

// Values bound in place for one multi-row statement: texts spread over several of the binder's
// buffers (one larger than any) all arrive exactly, NULLs as NULL.
TEST_F(DatabaseTest, TextsBoundInPlaceAllArriveExactly) {
  QList<QString> texts = {QString(), QStringLiteral("caf\u00e9 \u4e2d\u6587"), QString(u'y').repeated(70000) + u'\u00e9'};
  // The numbers 0 to 399 repeated 60 times give texts of 60 to 180 characters, 65,400 in total, on
  // top of the single text of 70,001.
  for (int i = 0; i < 400; ++i) texts << QString::number(i).repeated(60);
  const auto back = on([texts](SqliteConnection& c) {
    c.exec(QStringLiteral("CREATE TABLE t (n INTEGER, a TEXT, b TEXT)"));
    QString sql = QStringLiteral("INSERT INTO t (n, a, b) VALUES ");
    // With 403 texts this makes one statement of 403 rows and 1,209 placeholders.
    for (qsizetype i = 0; i < texts.size(); ++i) sql += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?)");
    // The binder has no parameter numbers, so the calls must follow the order of the placeholders:
    // n, a, b, row by row.
    c.runBound(sql, [&](SqlBinder& b) {
      for (qsizetype i = 0; i < texts.size(); ++i) {
        b.integer(i);
        b.text(texts[i]);
        // Even rows bind NULL and odd rows the text, so a value that slipped by one place would
        // show up in the comparison.
        b.optionalText(i % 2 ? std::optional<QString>(texts[i]) : std::nullopt);
      }
    });
    QList<QString> a, b;
    c.select(QStringLiteral("SELECT a, b FROM t ORDER BY n"), {}, [&](const SqlRow& row) {
      a << row.text(0);
      b << row.optionalText(1).value_or(QStringLiteral("<null>"));
    });
    return std::make_pair(a, b);
  });
  ASSERT_EQ(back.first.size(), texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(back.first[i], texts[i]) << i;
    EXPECT_EQ(back.second[i], i % 2 ? texts[i] : QStringLiteral("<null>")) << i;
  }
}

TEST_F(DatabaseTest, StatementsArePreparedOnceAndReused) {
  const int cached = on([](SqliteConnection& c) {
    // Opening the database may have cached statements of its own, so the difference is what
    // counts.
    const int before = c.cachedStatementCount();
    for (int i = 0; i < 50; ++i)
      c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, ?, ?)"),
            {sqlValue(i), sqlValue(QStringLiteral("s")), sqlValue(0)});
    return c.cachedStatementCount() - before;
  });
  EXPECT_EQ(cached, 1);
}

// Texts made per chunk size would keep a statement for every size: the cache stays bounded, and a
// statement stepping further up the stack survives the trimming.
TEST_F(DatabaseTest, TheStatementCacheStaysBoundedAndKeepsAStatementInUse) {
  // One hundred more distinct statement texts than the cache may hold, so trimming has to happen
  // during the loop.
  constexpr int kSizes = int(SqliteConnection::kStatementCacheLimit) + 100;
  const auto back = on([](SqliteConnection& c) {
    c.exec(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    c.exec(QStringLiteral("CREATE TABLE u (n INTEGER)"));
    // One transaction around the inserts replaces a commit for each of them.
    c.transaction([&] {
      for (int i = 1; i <= kSizes; ++i) {
        c.run(QStringLiteral("INSERT INTO t (n) VALUES (?)"), {sqlValue(i)});
        c.run(QStringLiteral("INSERT INTO u (n) VALUES (?)"), {sqlValue(i)});
      }
    });
    int rows = 0, largest = 0;
    qint64 deleted = 0;
    // This select is still stepping while its callback runs a new DELETE text for each row. If
    // trimming finalized it, the rows would end early and the count would fall short of kSizes.
    c.select(QStringLiteral("SELECT n FROM t ORDER BY n"), {}, [&](const SqlRow& row) {
      const int k = int(row.integer(0));
      ++rows;
      QStringList marks;
      QList<SqlValue> keys;
      for (int i = 0; i < k; ++i) {
        marks << QStringLiteral("?");
        // The first key is the row's own number and the rest are negative and match nothing. For k
        // = 3 the keys are 3, -1 and -2, so each DELETE has a different length but removes exactly
        // one row.
        keys << sqlValue(i == 0 ? k : -i);
      }
      deleted += c.run(QStringLiteral("DELETE FROM u WHERE n IN (") + marks.join(u',') + u')', keys);
      largest = std::max(largest, c.cachedStatementCount());
    });
    return std::make_tuple(rows, deleted, largest, c.selectInteger(QStringLiteral("SELECT count(*) FROM u")));
  });
  EXPECT_EQ(std::get<0>(back), kSizes);
  EXPECT_EQ(std::get<1>(back), kSizes);
  EXPECT_LE(std::get<2>(back), int(SqliteConnection::kStatementCacheLimit));
  EXPECT_EQ(std::get<3>(back), std::optional<qint64>(0));
}

// A cached statement carries nothing over from its last use: a parameter given no value is NULL.
TEST_F(DatabaseTest, AReusedStatementBindsNoValueOfItsLastUse) {
  const auto back = on([](SqliteConnection& c) {
    c.exec(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));
    const QString insert = QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)");
    c.run(insert, {sqlValue(1), sqlValue(QStringLiteral("first"))});
    // Two placeholders but one value. Resetting a SQLite statement keeps its bindings, so without
    // clearing them this row would get "first" from the run before.
    c.run(insert, {sqlValue(2)});
    QList<QString> out;
    c.select(QStringLiteral("SELECT b FROM t ORDER BY a"), {},
             [&](const SqlRow& row) { out << row.optionalText(0).value_or(QStringLiteral("<null>")); });
    return out;
  });
  EXPECT_EQ(back, (QList<QString>{QStringLiteral("first"), QStringLiteral("<null>")}));
}

TEST_F(DatabaseTest, FailedTransactionLeavesNothingAndNestedFailureOnlyItsPart) {
  EXPECT_THROW(inTransaction([](SqliteConnection& c) {
                 c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'a', 0)"));
                 // The repeated id breaks the primary key, and the error that leaves the closure
                 // rolls back the first insert too.
                 c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'b', 0)"));
               }),
               SqliteError);
  const auto count = on([](SqliteConnection& c) {
    c.transaction([&] {
      c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (2, 'kept', 0)"));
      try {
        // The inner failure is caught inside the outer closure, so the outer transaction sees no
        // exception and commits row 2. If the error went further, it would undo the outer part as
        // well.
        c.transaction([&] {
          c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (3, 'dropped', 0)"));
          throw std::runtime_error("inner");
        });
      } catch (const std::runtime_error&) {
      }
    });
    return c.selectInteger(QStringLiteral("SELECT group_concat(id) FROM scripts"));
  });
  EXPECT_EQ(count, 2);
}

TEST_F(DatabaseTest, DeleteInChunksSplitsAt900) {
  const auto result = on([](SqliteConnection& c) {
    QList<SqlValue> keys;
    c.transaction([&] {
      // 1,801 keys are two full chunks of 900 and one of a single key, which makes three
      // statements and also covers a last chunk of minimal size.
      for (int i = 0; i < 1801; ++i) {
        c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, 's', 0)"), {sqlValue(i)});
        keys.append(sqlValue(i));
      }
    });
    int statements = 0;
    // SQLite calls this function as a statement starts and passes the prepared statement, whose
    // text is read with sqlite3_sql. It is registered after the inserts, and other statements,
    // such as those of a transaction, are filtered out by their first word.
    sqlite3_trace_v2(
        c.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void* stmt, void*) {
          if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).startsWith(QStringLiteral("DELETE")))
            ++*static_cast<int*>(counter);
          return 0;
        },
        &statements);
    const qint64 deleted = deleteInChunks(c, QStringLiteral("scripts"), QStringLiteral("id"), keys);
    // Tracing must stop before the closure returns, because the callback holds a pointer to its
    // local counter.
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    return std::make_tuple(deleted, statements, c.selectInteger(QStringLiteral("SELECT count(*) FROM scripts")));
  });
  EXPECT_EQ(std::get<0>(result), 1801);
  EXPECT_EQ(std::get<1>(result), 3);
  EXPECT_EQ(std::get<2>(result), 0);
}

TEST_F(DatabaseTest, ReadApartIsReadOnlyAndSeesCommittedRows) {
  on([](SqliteConnection& c) {
    c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (7, 'seen', 0)"));
  });
  EXPECT_EQ(await(db().readApart([](SqliteConnection& c) { return c.selectInteger(QStringLiteral("SELECT id FROM scripts")); })),
            7);
  // The same kind of statement works through run, so the error comes from the separate connection
  // being read-only.
  EXPECT_THROW(await(db().readApart([](SqliteConnection& c) {
                 return c.run(QStringLiteral("DELETE FROM scripts"));
               })),
               SqliteError);
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesLaterStatements) {
  // Runs one statement first so that there is an open database to close. Afterwards a statement
  // must fail and not open the file again.
  on([](SqliteConnection&) {});
  await(db().close());
  EXPECT_THROW(on([](SqliteConnection&) {}), DatabaseClosedError);
}

// A commit that grows the log past 1,000 pages returns before the log is copied back into the
// file; the writer copies it once idle. Also with a table watch, whose hook stands in for the
// database's own while it lasts, and after it ended.
TEST_F(DatabaseTest, ALargeCommitLeavesItsLogToBeCopiedBackWhenTheWriterIdles) {
  for (const char* watching : {"no watch", "a table watch", "a table watch that ended"}) {
    SCOPED_TRACE(watching);
    _db.reset();
    QFile::remove(path());
    std::shared_ptr<TableChanges> changes;
    std::shared_ptr<void> subscription;
    QSet<QString> changed;
    // Comparing through string_view compares the characters; two plain char pointers would compare
    // addresses.
    if (watching != std::string_view("no watch")) {
      changes = tableChanges(db());
      subscription = changes->subscribe({QStringLiteral("scripts")}, [&](const QSet<QString>& t) { changed += t; });
      // The watch ends before the commit below, so the database's own hook has to be back in place
      // by then.
      if (watching == std::string_view("a table watch that ended")) {
        subscription.reset();
        changes.reset();
      }
    }
    // The size is taken inside the closure, right after the commit, because the writer may start
    // copying the log back once it has nothing left to run.
    const qint64 fileAtCommit = on([this](SqliteConnection& c) {
      c.transaction([&] {
        for (int i = 0; i < 3000; ++i)
          c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, ?, 0)"),
                {sqlValue(i), sqlValue(QString(2000, QChar(u'a' + i % 26)))});
      });
      return QFileInfo(path()).size();
    });
    EXPECT_LT(fileAtCommit, 1 << 20);  // the rows, about 6 MB, are in the log only
    // The shift binds tighter than the comparison, so the limit is 5 MiB, or 5,242,880 bytes. The
    // labels alone are 3,000 times 2,000 characters, 6,000,000 bytes, so the file passes it once
    // the log is copied back.
    EXPECT_TRUE(turnLoopUntil([&] { return QFileInfo(path()).size() > 5 << 20; }));
    EXPECT_EQ(await(db().readApart([](SqliteConnection& c) { return c.selectInteger(QStringLiteral("SELECT count(*) FROM scripts")); })),
              3000);
    // Set just in the case with a live watch. The notice arrives through the event loop, which
    // therefore has to be turned.
    if (subscription) {
      EXPECT_TRUE(turnLoopUntil([&] { return changed.contains(QStringLiteral("scripts")); }));
    }
    // The subscription's callback refers to the set changed, which is declared later and so would
    // be destroyed first. Ending the subscription here keeps the callback from outliving it.
    subscription.reset();
    changes.reset();
  }
}

TEST_F(DatabaseTest, StatementsRunInTheOrderSent) {
  std::vector<QCoro::Task<void>> tasks;
  // The tasks are collected without being awaited, so the statements are queued behind one another
  // and the order is not forced by the test.
  for (int i = 0; i < 100; ++i)
    tasks.push_back(db().run([i](SqliteConnection& c) {
      c.run(QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES (?, ?)"),
            {sqlValue(QString::number(i)), sqlValue(i)});
    }));
  for (auto& t : tasks) await(std::move(t));
  const auto order = on([](SqliteConnection& c) {
    // Rows get rowids from 1 in insertion order, while the stored number starts at 0. The row for
    // i = 41 must have rowid 42, and one swapped pair would lower the count to 98.
    return c.selectInteger(QStringLiteral("SELECT count(*) FROM icon_records WHERE rowid - 1 = last_accessed"));
  });
  EXPECT_EQ(order, 100);
}

}  // namespace
}  // namespace ov::test
