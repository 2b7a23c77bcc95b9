#include "db_fixture.h"

#include "app/common/path.h"
#include "app/database/clear_app_data.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"
#include "app/database/rules_dao.h"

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
  qint64 count(const char* table) {
    const QString sql = QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table);
    return on([sql](SqliteConnection& c) { return c.selectInteger(sql).value_or(-1); });
  }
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
  await(restore(db(), RestoreData{}, true));
  EXPECT_EQ(count("profiles"), 2);
  EXPECT_EQ(count("rules"), 3);
}

TEST_F(RestoreTest, ReplacingWithOneProfileDropsEveryOtherWithItsRows) {
  seed();
  RestoreData data;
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
  await(restore(db(), data));
  EXPECT_EQ(count("rules"), 3);
  EXPECT_EQ(count("disabled_rules"), 1);
  EXPECT_EQ(count("proxy_dialers"), 1);
  EXPECT_EQ(count("profiles"), 2);
}

TEST_F(RestoreTest, FailureRollsEverythingBack) {
  seed();
  RestoreData data;
  data.profiles = {profile(3)};
  data.proxyGroups = {group(std::nullopt, 31, "no profile")};  // fails to convert
  EXPECT_THROW(await(restore(db(), data)), std::invalid_argument);
  EXPECT_EQ(count("profiles"), 2);
}

class ClearAppDataTest : public DatabaseTest {
 protected:
  QString data() const { return _dir.filePath(QStringLiteral("data")); }
  std::shared_ptr<AppPath> paths() {
    QDir().mkpath(data());
    return std::make_shared<AppPath>(AppDirectories{[d = data()] { return d; }, [] { return QString(); },
                                                    [d = data()] { return d + "/tmp"; },
                                                    [d = data()] { return d + "/cache"; }});
  }
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
};

TEST_F(ClearAppDataTest, RemovesOnlyTheDatabaseFilesAndTheProfilesFolder) {
  const auto app = paths();
  Database database([app] { return app->databasePath(); });
  await(database.run([](SqliteConnection& c) { c.run(QStringLiteral("INSERT INTO icon_records VALUES ('u', 1)")); }));
  QDir().mkpath(app->profilesPath() + "/sub");
  touch(app->profilesPath() + "/sub/1.yaml");
  touch(data() + "/keep.txt");
  touch(_dir.filePath("outside.txt"));
  bool cleared = false;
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
  touch(elsewhere + "/precious.yaml");
  ASSERT_TRUE(QFile::link(elsewhere, app->profilesPath()));
  await(clearAppData(database, *app, []() -> QCoro::Task<void> { co_return; }));
  EXPECT_FALSE(QFileInfo(app->profilesPath()).isSymLink());
  EXPECT_TRUE(QFile::exists(elsewhere + "/precious.yaml"));
}

}  // namespace
}  // namespace ov::test
