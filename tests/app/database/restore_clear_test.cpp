/*
 * Restores data into a database and clears an app's data, then checks what is left through row
 * counts, quoted column values and files on disk. The first restore tests start from the rows of
 * seed(), run restore() as a merge or, with true as its last argument, as a replacement, and count
 * rows afterwards. The staged tests add a second SQLite file whose rules restore() takes from that
 * file, given the keys read from it beforehand. The clearing tests build a data folder and a
 * Database of their own, which clearAppData() leaves closed.
 */
#include "db_fixture.h"

#include "app/common/path.h"
#include "app/database/clear_app_data.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"
#include "app/database/rules_dao.h"
#include "app/database/schema.h"

#include <QDir>
#include <QFile>

namespace ov::test {
namespace {

Profile profile(qint64 id) {
  Profile p = Profile::normal(QStringLiteral("p%1").arg(id));
  p.id = id;
  return p;
}

Rule rule(qint64 id, std::optional<qint64> profileId) {
  Rule r = Rule::parse(QStringLiteral("MATCH,DIRECT"), id);
  r.profileId = profileId;
  return r;
}

ProxyGroup group(std::optional<qint64> profileId, qint64 id, const char* name) {
  ProxyGroup g;
  g.profileId = profileId;
  g.id = id;
  g.name = QString::fromUtf8(name);
  return g;
}

class RestoreTest : public DatabaseTest {
 protected:
  // The -1 marks a query that gave no value, so it cannot pass for an empty table where 0 is
  // expected. The name is pasted into the SQL text, so callers pass plain table names.
  qint64 count(const char* table) {
    const QString sql = QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table);
    return on([sql](SqliteConnection& c) { return c.selectInteger(sql).value_or(-1); });
  }
  // The rows hang together: rule 20 is global and switched off in profile 2, which also owns rule
  // 11, group 30 and the dialer tying proxy 40 to "g". Dropping profile 2 therefore takes a row
  // from five tables, while proxy 40 belongs to no profile and can stay.
  void seed() {
    RestoreData data;
    data.profiles = {profile(1), profile(2)};
    data.rules = {rule(10, 1), rule(11, 2), rule(20, std::nullopt)};
    data.disabledRules = {{2, 20}};
    data.proxyGroups = {group(2, 30, "g")};
    data.customProxies = {CustomProxy::fromDefinition(Json{{"name", "x"}}, 40)};
    data.proxyDialers = {{2, 40, QStringLiteral("g")}};
    await(restore(db(), data));
  }
};

TEST_F(RestoreTest, EmptyListsWriteNothingEvenWhenReplacing) {
  seed();
  // An empty list means there is nothing to write, not that its table is to be emptied, even with
  // the replace flag set.
  await(restore(db(), RestoreData{}, true));
  EXPECT_EQ(count("profiles"), 2);
  EXPECT_EQ(count("rules"), 3);
}

TEST_F(RestoreTest, ReplacingWithOneProfileDropsEveryOtherWithItsRows) {
  seed();
  RestoreData data;
  // No proxy groups are given, so group 30 has to go along with profile 2, not through a list that
  // replaces it.
  data.profiles = {profile(1)};
  data.rules = {rule(10, 1), rule(20, std::nullopt)};
  data.disabledRules = {{2, 20}};                                     // its profile is gone
  data.proxyDialers = {{2, 40, QStringLiteral("g")}};                 // likewise
  data.customProxies = {CustomProxy::fromDefinition(Json{{"name", "x"}}, 40)};
  await(restore(db(), data, true));
  EXPECT_EQ(count("profiles"), 1);
  EXPECT_EQ(count("rules"), 2);
  EXPECT_EQ(count("disabled_rules"), 0);
  EXPECT_EQ(count("proxy_groups"), 0);
  EXPECT_EQ(count("proxy_dialers"), 0);
  EXPECT_EQ(count("custom_proxies"), 1);
}

TEST_F(RestoreTest, MergingPurgesRowsThatPointNowhere) {
  seed();
  RestoreData data;
  data.rules = {rule(50, 77)};                 // no such profile
  data.disabledRules = {{1, 999}};             // no such rule
  data.proxyDialers = {{1, 888, QStringLiteral("g")}};  // no such proxy
  // Dangling rows are dropped without failing the restore, so the seeded counts of 3, 1 and 1 come
  // out unchanged.
  await(restore(db(), data));
  EXPECT_EQ(count("rules"), 3);
  EXPECT_EQ(count("disabled_rules"), 1);
  EXPECT_EQ(count("proxy_dialers"), 1);
  EXPECT_EQ(count("profiles"), 2);
}

TEST_F(RestoreTest, FailureRollsEverythingBack) {
  seed();
  RestoreData data;
  // Profile 3 is fine by itself: a count of 3 at the end would mean that part of a failed restore
  // had stayed.
  data.profiles = {profile(3)};
  data.proxyGroups = {group(std::nullopt, 31, "no profile")};  // fails to convert
  EXPECT_THROW(await(restore(db(), data)), std::invalid_argument);
  EXPECT_EQ(count("profiles"), 2);
}

// Rules written from a staged database file, as a backup's restore does, against the same rules
// read into objects and written back.
class StagedRulesTest : public RestoreTest {
 protected:
  QString staged() const { return _dir.filePath(QStringLiteral("staged.sqlite")); }
  // The staged file as the app writes it: profiles 1 and 2, their rules and a global one. Rules
  // of different profiles share keys, some have none, texts are beyond ASCII.
  void stage() {
    SqliteConnection c(staged());
    prepareWriter(c);
    // Profiles go in before the rules that refer to them.
    ProfilesDao::putAllWithBatch(c, {profile(1), profile(2)});
    const auto put = [&](qint64 id, const char* line, std::optional<qint64> profileId, std::optional<QString> order) {
      Rule r = Rule::parse(QString::fromUtf8(line), id);
      r.order = std::move(order);
      RulesDao::putRule(c, r, profileId);
    };
    put(10, "DOMAIN,ä.test,REJECT", 1, QStringLiteral("a1"));  // stored before as MATCH,DIRECT
    put(12, "DOMAIN-SUFFIX,b.test,DIRECT,no-resolve", 1, QStringLiteral("a0"));
    // The key equals that of rule 12, which belongs to profile 1; keys need not be unique across
    // profiles.
    put(13, "IP-CIDR,10.0.0.0/8,DIRECT", 2, QStringLiteral("a0"));
    put(14, "MATCH,代理", 2, std::nullopt);
    put(15, "DOMAIN-KEYWORD,k,DIRECT", 2, std::nullopt);
    put(21, "DOMAIN,g.test,DIRECT", std::nullopt, QStringLiteral("Zz"));
  }
  // The keys are read first and travel with the file's path. EXPECT is used because gtest's ASSERT
  // macros cannot return from a function with a result; without keys the data carries no staged
  // rules and the caller's comparison fails instead.
  RestoreData stagedData() {
    RestoreData data;
    data.profiles = {profile(1), profile(2)};
    SqliteConnection c(staged());
    const auto keys = RulesDao::keysIfStoredAsWritten(c);
    EXPECT_TRUE(keys.has_value());
    if (keys) data.stagedRules = StagedRules{staged(), *keys};
    return data;
  }
  // Every stored value with its type, as SQL quotes it.
  static QList<QStringList> rulesOf(Database& database) {
    // quote() keeps types apart: NULL comes out bare, the text 'NULL' in quotes, and 1 differs
    // from '1'. Sorting by id keeps the comparison free of the order in which rows were written.
    return await(database.run([](SqliteConnection& c) {
      QList<QStringList> out;
      c.select(QStringLiteral("SELECT quote(\"id\"), quote(\"profile_id\"), quote(\"rule_action\"), "
                              "quote(\"content\"), quote(\"rule_target\"), quote(\"rule_provider\"), quote(\"sub_rule\"), "
                              "quote(\"no_resolve\"), quote(\"src\"), quote(\"order\"), quote(\"custom_exit\") "
                              "FROM \"rules\" ORDER BY \"id\""),
               {}, [&](const SqlRow& row) {
                 QStringList values;
                 for (int i = 0; i < row.size(); ++i) values << row.text(i);
                 out << values;
               });
      return out;
    }));
  }
};

TEST_F(StagedRulesTest, StagedRulesAreWrittenAsTheirObjectsWould) {
  for (const bool isOverride : {false, true}) {
    SCOPED_TRACE(isOverride ? "replacing" : "merging");
    // The database object is let go before its file is deleted, so that each pass starts from the
    // seeded rows and not from the result of the pass before.
    _db.reset();
    QFile::remove(path());
    QFile::remove(staged());
    const QString objectsPath = _dir.filePath(QStringLiteral("objects.sqlite"));
    QFile::remove(objectsPath);
    seed();
    stage();
    Database objects([objectsPath] { return objectsPath; });
    // The second database gets the same profiles and rules as seed() writes, so both sides start
    // with equal rules tables.
    await(restore(objects, RestoreData{{profile(1), profile(2)}, {rule(10, 1), rule(11, 2), rule(20, std::nullopt)}}));
    RestoreData read;
    read.profiles = {profile(1), profile(2)};
    {
      // The inner block ends this reader's connection before restore() takes up the same file.
      SqliteConnection c(staged());
      read.rules = RulesDao::queryAll(c);
    }
    await(restore(objects, read, isOverride));
    await(restore(db(), stagedData(), isOverride));
    EXPECT_EQ(rulesOf(db()), rulesOf(objects));
    // The staged file holds rules 10, 12, 13, 14, 15 and 21. Merging keeps the seeded 11 and 20
    // beside them and overwrites 10, which gives 8; replacing leaves the 6.
    EXPECT_EQ(count("rules"), isOverride ? 6 : 8);
    await(objects.close());
  }
}

TEST_F(StagedRulesTest, RowsThatWouldReadBackChangedAreLeftToTheObjects) {
  struct Case {
    const char* name;
    const char* values;  // a row of the staged rules, past its id
  };
  // Each later row differs from the first in one value, so a refusal can only come from that
  // value.
  const Case cases[] = {
      {"as stored", "NULL, 'DOMAIN', 'a.test', 'DIRECT', NULL, NULL, 0, 0, 'a0', 0"},
      {"an unknown type", "NULL, 'NO_SUCH_TYPE', 'a.test', 'DIRECT', NULL, NULL, 0, 0, 'a0', 0"},
      {"a number as content", "NULL, 'DOMAIN', 5, 'DIRECT', NULL, NULL, 0, 0, 'a0', 0"},
      {"bytes as a target", "NULL, 'DOMAIN', 'a.test', X'44', NULL, NULL, 0, 0, 'a0', 0"},
      {"broken UTF-8", "NULL, 'DOMAIN', CAST(X'61C328' AS TEXT), 'DIRECT', NULL, NULL, 0, 0, 'a0', 0"},
      {"a flag of 2", "NULL, 'DOMAIN', 'a.test', 'DIRECT', NULL, NULL, 2, 0, 'a0', 0"},
      {"a profile id as text", "'1', 'DOMAIN', 'a.test', 'DIRECT', NULL, NULL, 0, 0, 'a0', 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(staged());
    SqliteConnection file(staged());
    // An archive's file need not carry the app's checks.
    file.exec(QStringLiteral("CREATE TABLE \"rules\" (\"id\" INTEGER PRIMARY KEY, \"profile_id\", \"rule_action\", "
                             "\"content\", \"rule_target\", \"rule_provider\", \"sub_rule\", \"no_resolve\", \"src\", "
                             "\"order\", \"custom_exit\")"));
    file.exec(
        QStringLiteral("INSERT INTO \"rules\" VALUES (1, NULL, 'MATCH', NULL, 'DIRECT', NULL, NULL, 0, 0, 'a1', 0)"));
    file.exec(QStringLiteral("INSERT INTO \"rules\" VALUES (2, ") + QString::fromUtf8(c.values) + u')');
    const auto keys = RulesDao::keysIfStoredAsWritten(file);
    // One unfit row withholds the keys of the whole file, although row 1 is sound in every case.
    // The loop variable is a reference, so its address tells whether this is the first case.
    EXPECT_EQ(keys.has_value(), &c == &cases[0]);
    // The pairs come by id, not by key: "a1" of row 1 stands before "a0" of row 2.
    if (keys) EXPECT_EQ(*keys, (QList<std::pair<qint64, QByteArray>>{{1, "a1"}, {2, "a0"}}));
  }
}

TEST_F(StagedRulesTest, AFailedWriteKeepsTheStoredRulesAndLetsTheFileGo) {
  seed();
  stage();
  const QList<QStringList> before = rulesOf(db());
  // The staged rules are valid here; the group alone makes the restore fail, while the staged file
  // is in use.
  RestoreData failing = stagedData();
  failing.proxyGroups = {group(std::nullopt, 31, "no profile")};  // fails to convert
  EXPECT_THROW(await(restore(db(), failing, true)), std::invalid_argument);
  EXPECT_EQ(rulesOf(db()), before);
  await(restore(db(), stagedData(), true));  // the file was detached: it attaches again
  EXPECT_EQ(count("rules"), 6);
}

class ClearAppDataTest : public DatabaseTest {
 protected:
  QString data() const { return _dir.filePath(QStringLiteral("data")); }
  std::shared_ptr<AppPath> paths() {
    // The folder is made here because opening a file for writing, as touch() does, does not create
    // missing folders.
    QDir().mkpath(data());
    return std::make_shared<AppPath>(AppDirectories{[d = data()] { return d; }, [] { return QString(); },
                                                    [d = data()] { return d + "/tmp"; },
                                                    [d = data()] { return d + "/cache"; }});
  }
  static void touch(const QString& path) {
    QFile f(path);
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
};

TEST_F(ClearAppDataTest, RemovesOnlyTheDatabaseFilesAndTheProfilesFolder) {
  const auto app = paths();
  Database database([app] { return app->databasePath(); });
  // A real write makes sure there is a database file to remove.
  await(database.run([](SqliteConnection& c) { c.run(QStringLiteral("INSERT INTO icon_records VALUES ('u', 1)")); }));
  QDir().mkpath(app->profilesPath() + "/sub");
  touch(app->profilesPath() + "/sub/1.yaml");
  touch(data() + "/keep.txt");
  touch(_dir.filePath("outside.txt"));
  bool cleared = false;
  // The closure is a temporary that lives until the end of this full expression. The coroutine
  // reads its capture, so it has to finish within the await.
  await(clearAppData(database, *app, [&cleared]() -> QCoro::Task<void> {
    cleared = true;
    co_return;
  }));
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(QFile::exists(app->databasePath()));
  EXPECT_FALSE(QFile::exists(app->databasePath() + "-wal"));
  EXPECT_FALSE(QFile::exists(app->databasePath() + "-shm"));
  EXPECT_FALSE(QFileInfo::exists(app->profilesPath()));
  EXPECT_TRUE(QFile::exists(data() + "/keep.txt"));
  EXPECT_TRUE(QFile::exists(_dir.filePath("outside.txt")));
  EXPECT_THROW(await(database.run([](SqliteConnection&) {})), DatabaseClosedError);
}

TEST_F(ClearAppDataTest, ProfilesLinkOutOfTheDataFolderIsRemovedAsALinkOnly) {
  const auto app = paths();
  Database database([app] { return app->databasePath(); });
  const QString elsewhere = _dir.filePath("elsewhere");
  QDir().mkpath(elsewhere);
  // The file behind the link shows whether removal followed it: deleting the folder's contents
  // through the link would take this file too.
  touch(elsewhere + "/precious.yaml");
  ASSERT_TRUE(QFile::link(elsewhere, app->profilesPath()));
  await(clearAppData(database, *app, []() -> QCoro::Task<void> { co_return; }));
  EXPECT_FALSE(QFileInfo(app->profilesPath()).isSymLink());
  EXPECT_TRUE(QFile::exists(elsewhere + "/precious.yaml"));
}

}  // namespace
}  // namespace ov::test
