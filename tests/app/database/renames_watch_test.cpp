/*
 * Checks renames that reach into rules and groups, restoring data, table watches and the cached
 * file stream. The rename tests store rows for listed, unlisted and non-custom profiles, run the
 * rename and compare the stored columns, so that both missed and unwanted changes show. The watch
 * tests write on the writer thread and turn the event loop until the watch has delivered, because
 * its callbacks arrive through that loop. Their order of steps matters, as a change during a
 * running read discards that read's result. The stream test needs no database and works on an
 * in-memory cache.
 */
#include "db_fixture.h"

#include "app/common/clock.h"
#include "app/database/cached_file_stream.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/restore.h"
#include "app/database/rules_dao.h"
#include "app/database/scripts_dao.h"
#include "app/database/table_watch.h"
#include "app/models/references.h"

namespace ov::test {
namespace {

using ov::testing::turnLoopUntil;

// The line supplies action, content and target; the owner is set separately, and no profile id
// makes the rule global.
Rule rule(qint64 id, std::optional<qint64> profileId, const QString& line) {
  Rule r = Rule::parse(line, id);
  r.profileId = profileId;
  return r;
}

ProxyGroup group(qint64 id, qint64 profileId, const char* name) {
  ProxyGroup g;
  g.id = id;
  g.profileId = profileId;
  g.name = QString::fromUtf8(name);
  return g;
}

// Profiles 1 and 2 are custom, 3 is not.
class RenamesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    on([](SqliteConnection& c) {
      for (qint64 id : {1, 2, 3}) {
        Profile p = id == 3 ? Profile::normal(QStringLiteral("n")) : Profile::custom(QStringLiteral("c%1").arg(id));
        p.id = id;
        ProfilesDao::put(c, p);
      }
    });
  }
  // Returns the content column, or rule_provider where content is NULL, so that one helper reads
  // both direct RULE-SET rules and logical rules with a nested condition.
  QString content(qint64 id) {
    return on([id](SqliteConnection& c) {
      QString out;
      c.select(QStringLiteral("SELECT coalesce(content, rule_provider) FROM rules WHERE id = ?"), {sqlValue(id)},
               [&](const SqlRow& row) { out = row.text(0); });
      return out;
    });
  }
};

TEST_F(RenamesTest, RuleProviderRenameTouchesDirectAndNestedUsesOfTheListedProfilesOnly) {
  on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(10, 1, QStringLiteral("RULE-SET,ads,REJECT")));
    RulesDao::putRule(c, rule(11, 1, QStringLiteral("AND,((RULE-SET,ads),(NETWORK,udp)),REJECT")));
    // The provider's name merely starts with "ads". A plain text replacement would turn it into
    // "blocks-extra".
    RulesDao::putRule(c, rule(12, 1, QStringLiteral("AND,((RULE-SET,ads-extra),(NETWORK,udp)),REJECT")));
    RulesDao::putRule(c, rule(13, 1, QStringLiteral("RULE-SET,ADS,REJECT")));  // case differs
    RulesDao::putRule(c, rule(20, std::nullopt, QStringLiteral("RULE-SET,ads,REJECT")));  // global
    RulesDao::putRule(c, rule(30, 2, QStringLiteral("RULE-SET,ads,REJECT")));  // not listed
  });
  // An empty profile list means no profiles, not all of them. The new name comes before the old
  // one in the arguments.
  EXPECT_EQ(on([](SqliteConnection& c) { return RulesDao::renameRuleProvider(c, {}, "x", "ads"); }), 0);
  // The result counts changed rules: 10 uses the provider directly and 11 inside an AND. Rules 12
  // and 13 name other providers, 20 is global and 30 belongs to an unlisted profile.
  EXPECT_EQ(on([](SqliteConnection& c) { return RulesDao::renameRuleProvider(c, {1}, "blocks", "ads"); }), 2);
  EXPECT_EQ(content(10), QStringLiteral("blocks"));
  EXPECT_EQ(content(11), QStringLiteral("((RULE-SET,blocks),(NETWORK,udp))"));
  EXPECT_EQ(content(12), QStringLiteral("((RULE-SET,ads-extra),(NETWORK,udp))"));
  EXPECT_EQ(content(13), QStringLiteral("ADS"));
  EXPECT_EQ(content(20), QStringLiteral("ads"));
  EXPECT_EQ(content(30), QStringLiteral("ads"));
}

TEST_F(RenamesTest, ProfilesUsingARuleProviderAreCustomOnesMatchingExactly) {
  on([](SqliteConnection& c) {
    RulesDao::putRule(c, rule(10, 1, QStringLiteral("OR,((RULE-SET,ads),(DOMAIN,x)),REJECT")));
    RulesDao::putRule(c, rule(30, 2, QStringLiteral("RULE-SET,ads,REJECT")));
    RulesDao::putRule(c, rule(31, 2, QStringLiteral("NOT,((RULE-SET,a_s)),REJECT")));  // LIKE would match "a_s"
    RulesDao::putRule(c, rule(40, 3, QStringLiteral("RULE-SET,ads,REJECT")));  // not custom
    RulesDao::putRule(c, rule(50, std::nullopt, QStringLiteral("RULE-SET,ads,REJECT")));
  });
  const auto usersOf = [&](const char* name) {
    const QString n = QString::fromUtf8(name);
    return on([n](SqliteConnection& c) { return RulesDao::profileIdsUsingRuleProvider(c, n); });
  };
  EXPECT_EQ(usersOf("ads"), (QSet<qint64>{1, 2}));
  EXPECT_EQ(usersOf("ADS"), QSet<qint64>{});
  // In a LIKE pattern the underscore stands for any character, so "a_s" would also find "ads" and
  // bring in profile 1. An exact comparison of the names leaves profile 2, through rule 31.
  EXPECT_EQ(usersOf("a_s"), QSet<qint64>{2});
}

TEST_F(RenamesTest, RewriteWritesOnlyChangedGroupsInPlace) {
  ProxyGroup a = group(5, 1, "A");
  a.proxies = QList<QString>{"old", "x"};
  a.defaultSelected = QStringLiteral("old");
  ProxyGroup b = group(6, 1, "B");
  b.proxies = QList<QString>{"x"};
  on([a, b](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 1, {a, b});
    // Damage b's definition: an unchanged group must not be written (and so not repaired).
    c.run(QStringLiteral("UPDATE proxy_groups SET definition = 'junk' WHERE id = 6"));
  });
  RenameMap map;
  map.insert(QStringLiteral("old"), QStringLiteral("new"));
  const auto result = on([map](SqliteConnection& c) {
    const auto groups = ProxyGroupsDao::query(c, 1);
    // The callback gives the group as it should become, and rewrite compares it with the group it
    // was given. Group 5 changes in proxies and defaultSelected; group 6 comes back equal and is
    // not written.
    ProxyGroupsDao::rewrite(c, groups, [&](const ProxyGroup& g) { return ProxyGroupReferences::renamedProxies(g, map); });
    QString junk;
    c.select(QStringLiteral("SELECT definition FROM proxy_groups WHERE id = 6"), {},
             [&](const SqlRow& row) { junk = row.text(0); });
    return std::make_pair(ProxyGroupsDao::query(c, 1), junk);
  });
  ASSERT_EQ(result.first.size(), 2);
  EXPECT_EQ(result.first[0].proxies, (QList<QString>{"new", "x"}));
  EXPECT_EQ(result.first[0].defaultSelected, QStringLiteral("new"));
  // Had group 6 been written back, its definition would now be valid JSON built from the defaults
  // that were read.
  EXPECT_EQ(result.second, QStringLiteral("junk"));
}

TEST_F(RenamesTest, RenameUseRenamesListsAndUsePositionsOfListedProfiles) {
  ProxyGroup positioned = group(5, 1, "A");
  positioned.proxies = QList<QString>{"x", "y"};
  // The old name stands in the list twice, and both places must change: old, other, old becomes
  // new, other, new.
  positioned.use = QList<QString>{"old", "other", "old"};
  // Positions are keyed by provider name, so the key has to be renamed along with the list while
  // its number stays: {"old", 1} becomes {"new", 1}. Otherwise the position would refer to a
  // provider no longer in use.
  positioned.usePosition = UsePositions{{"other", 0}, {"old", 1}};
  positioned.interval = 300;
  ProxyGroup plain = group(6, 1, "B");
  plain.use = QList<QString>{"old"};
  ProxyGroup untouched = group(7, 1, "C");
  untouched.use = QList<QString>{"another"};
  untouched.usePosition = UsePositions{{"another", 0}};
  ProxyGroup outside = group(8, 2, "D");
  outside.use = QList<QString>{"old"};
  const auto before = on([=](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 1, {positioned, plain, untouched});
    ProxyGroupsDao::setProfileGroupsWithBatch(c, 2, {outside});
    return std::make_pair(ProxyGroupsDao::profileIdsUsing(c, QStringLiteral("old")),
                          ProxyGroupsDao::profileIdsUsing(c, QStringLiteral("OLD")));
  });
  EXPECT_EQ(before.first, (QSet<qint64>{1, 2}));
  EXPECT_TRUE(before.second.isEmpty());
  // Takes the raw definition text, since two equal ProxyGroup objects would not show that the
  // stored text was rewritten.
  const auto definitionOf = [](SqliteConnection& c, qint64 id) {
    QString out;
    c.select(QStringLiteral("SELECT definition FROM proxy_groups WHERE id = ?"), {sqlValue(id)},
             [&](const SqlRow& row) { out = row.text(0); });
    return out;
  };
  const auto result = on([&](SqliteConnection& c) {
    const QString untouchedBefore = definitionOf(c, 7);
    // No listed profiles, so nothing may change. If an empty list meant all, profile 2's group
    // would lose "old" here and fail the check below.
    ProxyGroupsDao::renameUse(c, {}, QStringLiteral("new"), QStringLiteral("old"));
    ProxyGroupsDao::renameUse(c, {1}, QStringLiteral("new"), QStringLiteral("old"));
    return std::make_tuple(ProxyGroupsDao::query(c, 1), ProxyGroupsDao::query(c, 2), untouchedBefore,
                           definitionOf(c, 7));
  });
  const auto& groups = std::get<0>(result);
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].use, (QList<QString>{"new", "other", "new"}));
  EXPECT_EQ(groups[0].usePosition, (UsePositions{{"other", 0}, {"new", 1}}));
  // An option that has nothing to do with the rename must survive the rewriting of the group.
  EXPECT_EQ(groups[0].interval, 300);
  EXPECT_EQ(groups[1].use, QList<QString>{"new"});
  EXPECT_EQ(std::get<1>(result)[0].use, QList<QString>{"old"});
  // Group 7 uses neither name, and its definition must be the same text before and after.
  EXPECT_EQ(std::get<2>(result), std::get<3>(result));
}

class RestoreAllTest : public DatabaseTest {};

TEST_F(RestoreAllTest, ScriptsProvidersAndModulesAreMergedOrReplacedAndNeverPurged) {
  Script s;
  s.id = 1;
  s.label = QStringLiteral("s");
  ClashProvider p;
  p.id = 2;
  p.label = QStringLiteral("p");
  MitmModule m;
  m.id = 3;
  m.name = QStringLiteral("m");
  m.lastUpdateTime = DateTime::fromMillisecondsSinceEpoch(0);
  RestoreData first;
  first.scripts = {s};
  first.clashProviders = {p};
  first.mitmModules = {m};
  await(restore(db(), first));
  const auto counts = [&] {
    return on([](SqliteConnection& c) {
      return QList<qint64>{ScriptsDao::ids(c).size(), ClashProvidersDao::query(c).size(), MitmModulesDao::query(c).size()};
    });
  };
  EXPECT_EQ(counts(), (QList<qint64>{1, 1, 1}));
  RestoreData merged;
  // The same script under a new id, so that merging adds a second row instead of replacing the
  // first.
  s.id = 4;
  merged.scripts = {s};
  await(restore(db(), merged));
  EXPECT_EQ(counts(), (QList<qint64>{2, 1, 1}));
  // With true, the data replaces what is stored. The script with id 4 is the one left, and the
  // providers and modules, which this data does not contain, are emptied: 2, 1, 1 becomes 1, 0, 0.
  await(restore(db(), merged, true));
  EXPECT_EQ(counts(), (QList<qint64>{1, 0, 0}));
}

class WatchTest : public DatabaseTest {};

TEST_F(WatchTest, CommittedChangesToWatchedTablesRunTheReadAgain) {
  QList<qsizetype> seen;
  auto watch = watchSelect(
      db(), {QStringLiteral("scripts")}, [](SqliteConnection& c) { return ScriptsDao::query(c).size(); },
      [&](const qsizetype& n) { seen.append(n); },
      [&](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
        }
      });
  // The first read has to be delivered before anything is written. A change during that read would
  // drop its result, and the leading 0 would be missing from seen.
  ASSERT_TRUE(turnLoopUntil([&] { return seen.size() == 1; }));
  Script s;
  s.id = 1;
  s.label = QStringLiteral("s");
  on([s](SqliteConnection& c) { ScriptsDao::put(c, s); });
  ASSERT_TRUE(turnLoopUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.last(), 1);
  // Another table, and a rolled-back change, start no read.
  on([](SqliteConnection& c) {
    c.run(QStringLiteral("INSERT INTO icon_records VALUES ('u', 1)"));
    try {
      // The exception rolls the insert back and is caught inside the body, so the call to on ends
      // normally and the test goes on.
      c.transaction([&] {
        c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (9, 'x', 0)"));
        throw std::runtime_error("undo");
      });
    } catch (const std::runtime_error&) {
    }
  });
  // A delete of every row is seen too.
  on([](SqliteConnection& c) { ScriptsDao::setAllWithBatch(c, {}); });
  ASSERT_TRUE(turnLoopUntil([&] { return seen.size() == 3; })) << seen.size() << " reads " << watch->reads();
  // One entry for the first read, one for the insert and one for the delete. A read started by
  // icon_records or by the rolled-back insert would show up as an extra entry or in the count of
  // reads.
  EXPECT_EQ(seen, (QList<qsizetype>{0, 1, 0}));
  EXPECT_EQ(watch->reads(), 3);
}

// A read can end before the watch's constructor returns (its answer was already there); the
// maker, which stores the watch only then, must still get that first answer.
TEST_F(WatchTest, AReadThatEndsAtOnceIsDeliveredAfterTheConstructor) {
  // Both ways of ending at once are tried, with a value and with an exception, as they reach the
  // maker through different callbacks.
  for (const bool fails : {false, true}) {
    std::unique_ptr<TableWatch<int>> watch;
    QList<QString> seen;
    // The pointer is still null while make_unique runs, so a callback made from within the
    // constructor is recorded under a text that matches neither expected result.
    auto note = [&](const QString& what) { seen.append(watch ? what : QStringLiteral("inside the constructor")); };
    watch = std::make_unique<TableWatch<int>>(
        tableChanges(db()), QSet<QString>{QStringLiteral("scripts")},
        [fails]() -> QCoro::Task<int> {
          // The co_return below makes this lambda a coroutine, so the exception is held in the
          // task and reaches the error callback instead of escaping from the constructor.
          if (fails) throw std::runtime_error("no table");
          co_return 7;
        },
        [&](const int& v) { note(QString::number(v)); }, [&](std::exception_ptr) { note(QStringLiteral("error")); });
    // Nothing may be delivered before the event loop turns, even though the read has already
    // ended.
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(turnLoopUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QList<QString>{fails ? QStringLiteral("error") : QStringLiteral("7")});
  }
}

TEST_F(WatchTest, ChangesDuringARunningReadDropItsResultAndCauseOneMoreRead) {
  // Holds the promise of each read started, so the test decides when a read ends and can count
  // reads by the size of the list.
  std::vector<std::shared_ptr<QPromise<int>>> pending;
  QList<int> seen;
  auto changes = tableChanges(db());
  TableWatch<int> watch(
      changes, {QStringLiteral("scripts")},
      [&]() -> QCoro::Task<int> {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        pending.push_back(promise);
        QFuture<int> future = promise->future();
        // The read stays suspended here until the test adds a result to the promise and finishes
        // it.
        int value = co_await future;
        co_return value;
      },
      [&](const int& v) { seen.append(v); });
  // The first read begins within the constructor, without a turn of the event loop.
  ASSERT_EQ(pending.size(), 1u);
  // Three separate commits while read one is suspended. They must not start reads side by side,
  // but lead to a single further read after it ends.
  for (int i = 0; i < 3; ++i)
    on([i](SqliteConnection& c) {
      c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, 'x', 0)"), {sqlValue(i)});
    });
  // Each change's notice reaches the loop before the write's own result, so all three have
  // arrived while the first read still runs.
  EXPECT_EQ(pending.size(), 1u);
  // The value 1 was asked for before the inserts and may be out of date, so it must be dropped and
  // a new read started in its place.
  pending[0]->addResult(1);
  pending[0]->finish();
  ASSERT_TRUE(turnLoopUntil([&] { return pending.size() == 2; }));
  EXPECT_TRUE(seen.isEmpty());  // the interrupted read delivered nothing
  pending[1]->addResult(2);
  pending[1]->finish();
  ASSERT_TRUE(turnLoopUntil([&] { return seen.size() == 1; }));
  on([](SqliteConnection&) {});  // anything still queued has arrived
  EXPECT_EQ(seen, QList<int>{2});
  // The dropped read counts too: one interrupted and one repeated for all three changes, not four.
  EXPECT_EQ(watch.reads(), 2);
}

class FakeFileCache final : public FileCache {
 public:
  std::optional<CachedFile> cached;
  bool lookUpFails = false;
  bool downloadFails = false;
  int downloads = 0;
  QCoro::Task<std::optional<CachedFile>> lookUp(QString) override {
    // Thrown inside a coroutine, the error comes out when the task is awaited, not at the call.
    // The download below fails in the same way.
    if (lookUpFails) throw std::runtime_error("cache broken");
    co_return cached;
  }
  QCoro::Task<CachedFile> download(QString url, QString) override {
    ++downloads;
    if (downloadFails) throw std::runtime_error("offline");
    // The path is built from the URL, so "u" gives "/cache/u". That tells a downloaded file from
    // the cached "/cache/old" in the emitted list.
    co_return CachedFile{QStringLiteral("/cache/") + url, DateTime::now() + std::chrono::hours(1)};
  }
};

TEST(CachedFileStreamTest, EmitsTheCachedFileThenADownloadWhenNoneOrExpired) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  struct Case {
    const char* name;
    std::optional<std::chrono::seconds> validFor;  // of the cached file; none when not cached
    bool lookUpFails;
    bool downloadFails;
    QList<QString> emitted;
  };
  const QString cachedPath = QStringLiteral("/cache/old");
  const QString fresh = QStringLiteral("/cache/u");
  // A cached file is emitted even when expired, and a download follows if it is expired or absent.
  // A failed look-up counts as absent. A failed download adds nothing, so an expired file remains
  // the last one emitted, and with no cached file nothing is emitted.
  const Case cases[] = {
      {"valid", std::chrono::seconds(60), false, false, {cachedPath}},
      {"expired", std::chrono::seconds(-1), false, false, {cachedPath, fresh}},
      {"absent", std::nullopt, false, false, {fresh}},
      {"look-up fails", std::nullopt, true, false, {fresh}},
      {"absent, download fails", std::nullopt, false, true, {}},
      {"expired, download fails", std::chrono::seconds(-1), false, true, {cachedPath}},
  };
  for (const Case& k : cases) {
    FakeFileCache cache;
    // An offset of -1 second puts the expiry just in the past, 60 seconds keeps it ahead. Without
    // an offset nothing is cached.
    if (k.validFor) cache.cached = CachedFile{cachedPath, DateTime::now() + *k.validFor};
    cache.lookUpFails = k.lookUpFails;
    cache.downloadFails = k.downloadFails;
    QList<QString> emitted;
    // The failing cases are awaited without a catch: an error from the cache must end inside the
    // stream, or the test would fail here.
    await(getFileStreamV2(cache, QStringLiteral("u"), [&](const CachedFile& f) { emitted.append(f.path); }));
    EXPECT_EQ(emitted, k.emitted) << k.name;
  }
}

// Every reader after the first used to open an empty temporary database and saw no tables.
TEST_F(WatchTest, EveryReaderSeesTheCommittedRows) {
  // An exception from the query, such as for a missing table, becomes -1. That keeps it apart from
  // 0, the right answer for an empty table.
  const auto n = [&] { return await(db().readApart([](SqliteConnection& c) { try { return ScriptsDao::query(c).size(); } catch (...) { return qsizetype(-1); } })); };
  EXPECT_EQ(n(), 0);
  // Reads again after every insert, so that later readers are tried as well as the first, and each
  // must see the row just committed: 1, 2, 3, then 4.
  for (int i = 0; i < 4; ++i) {
    on([i](SqliteConnection& c) {
      c.run(QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (?, 'x', 0)"), {sqlValue(i)});
    });
    EXPECT_EQ(n(), i + 1);
  }
}

}  // namespace
}  // namespace ov::test
