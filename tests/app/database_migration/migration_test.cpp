/*
 * Checks the conversion of old settings and the later upgrade steps, first as plain functions on
 * JSON and Config values, then as whole starts against a preferences file and a database. In a
 * start, Migration reads and writes through a MigrationStore and gets its converted data from a
 * task the fixture supplies. The converted rows reach the database before the config and the
 * version marker are saved, so a start that dies in between has to be repeatable. The map from old
 * to new ids makes it so: with the same map, a second conversion gives the same ids and no
 * duplicate rows.
 */
#include "app/database/db_fixture.h"

#include "app/common/clock.h"
#include "app/database/legacy_migration.h"
#include "app/database/preferences.h"
#include "app/database/settings_migration.h"

#include <QDir>
#include <QFile>

namespace ov::test {
namespace {

// A missing file and an empty one both give empty bytes; where the difference matters, use
// QFile::exists.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening a file for writing does not create its directory, so the path is made first. Existing
// content is replaced.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

Json legacySettings() {
  return Json::parse(readAll(QStringLiteral(OV_TEST_SOURCE_DIR "/legacy_settings.json")).toStdString());
}

TEST(LegacyMigration, ConvertsSettingsScriptsRulesAndProfiles) {
  QTemporaryDir home;
  writeFile(home.filePath("profiles/p1.yaml"), "proxies: []\n");
  // Lies just outside the home directory, as something that an old id used as a path could reach.
  writeFile(QDir(home.path()).filePath("../escape.yaml"), "outside\n");
  WarningCapture warnings;
  const LegacyConversion out = migrateLegacyConfig(legacySettings(), home.path(), home.path());
  const MigrationData& d = out.data;
  const Json& map = *d.configMap;

  EXPECT_EQ(map["accessControl"]["enable"], true);
  EXPECT_EQ(map["vpnProps"]["accessControlProps"]["mode"], "rejectSelected");
  EXPECT_EQ(map["davProps"]["user"], "me");
  EXPECT_EQ(map["appSettingProps"]["restoreStrategy"], "override");
  EXPECT_EQ(map["proxiesStyleProps"]["type"], "list");
  EXPECT_TRUE(map["currentProfileId"].is_null());

  // Scripts come from scriptProps; the one without content is skipped.
  ASSERT_EQ(d.scripts.size(), 2);
  // The map goes from the old text ids to the new numbers and serves scripts, rules and profiles
  // alike.
  const qint64 shared = out.ids.value("shared");
  EXPECT_EQ(d.scripts[0].id, shared);
  // The script text has moved out of the settings into a file named after the new id.
  EXPECT_EQ(readAll(home.filePath(QStringLiteral("scripts/%1.js").arg(shared))), "function main(c) { return c; }");
  // A rule that shared the script's old id gets the same new one.
  ASSERT_EQ(d.rules.size(), 3);
  // One old id gives one number whatever it names. Scripts and rules are stored in separate
  // tables, so the shared number does not clash.
  EXPECT_EQ(d.rules[0].id, shared);
  EXPECT_EQ(d.rules[0].ruleAction, RuleAction::DOMAIN_SUFFIX);
  EXPECT_EQ(d.rules[2].profileId, out.ids.value("p1"));

  ASSERT_EQ(d.profiles.size(), 3);  // the entry without an id is skipped
  const Profile& p1 = d.profiles[0];
  EXPECT_EQ(p1.type, ProfileType::url);
  // The link from profile to script goes through the same id map; a number drawn separately would
  // leave it pointing nowhere.
  EXPECT_EQ(p1.scriptId, shared);
  EXPECT_EQ(d.profiles[1].type, ProfileType::file);
  EXPECT_EQ(readAll(home.filePath(QStringLiteral("profiles/%1.yaml").arg(p1.id))), "proxies: []\n");
  // The script profile disables every global rule, whatever it listed; the plain one keeps
  // what it listed and drops the unknown id.
  QList<std::pair<qint64, qint64>> disabled;
  // Two of the three rules are global, "shared" and "g2", as the third belongs to p1. The script
  // profile p1 therefore gets two entries and the plain profile one, for "g2".
  for (const DisabledRule& r : d.disabledRules) disabled.append({r.profileId, r.ruleId});
  const qint64 g2 = out.ids.value("g2");
  EXPECT_EQ(disabled, (QList<std::pair<qint64, qint64>>{{p1.id, shared}, {p1.id, g2}, {d.profiles[1].id, g2}}));
  // The odd old id never became a path: nothing was read from outside, one warning.
  const qint64 odd = d.profiles[2].id;
  EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("profiles/%1.yaml").arg(odd))));
  ASSERT_EQ(warnings.lines().size(), 1);
  EXPECT_TRUE(warnings.lines()[0].contains("not a plain file name"));
  // The log must not carry the WebDAV password that the settings hold.
  EXPECT_FALSE(warnings.lines()[0].contains("hunter2"));

  // Seeded with the stored map, a second conversion hands out the same ids.
  const LegacyConversion again = migrateLegacyConfig(legacySettings(), home.path(), home.path(), out.ids);
  EXPECT_EQ(again.ids, out.ids);
  EXPECT_EQ(again.data.profiles[0].id, p1.id);
}

TEST(LegacyMigration, WrongKindsFailTheConversion) {
  QTemporaryDir home;
  // Each text has a valid proxiesStyle, so just the named member is of the wrong kind. Unlike an
  // entry without an id or content, which is skipped, a wrong kind fails the whole conversion.
  const std::pair<const char*, const char*> cases[] = {
      {"rule without a text id", R"({"proxiesStyle":{},"rules":[{"id":3,"value":"MATCH,DIRECT"}]})"},
      {"rules not a list", R"({"proxiesStyle":{},"rules":{"a":1}})"},
      {"appSetting not an object", R"({"proxiesStyle":{},"appSetting":"x"})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(migrateLegacyConfig(Json::parse(text), home.path(), home.path()));
  }
}

// The app's store with a save that can be made to fail like a crash after the restore.
class CrashingStore final : public MigrationStore {
 public:
  CrashingStore(Preferences& p, Database& d) : _inner(p, d) {}
  // Set this before the migration runs. While it is false, the calls go straight to the real
  // store.
  bool crashOnSave = false;
  int saves = 0;
  QCoro::Task<std::optional<Json>> getConfigMap() override { return _inner.getConfigMap(); }
  QCoro::Task<std::optional<Json>> getClashConfigMap() override { return _inner.getClashConfigMap(); }
  // This is not a coroutine, so the exception leaves at the call itself, before the real store has
  // begun to save. The count goes up first and thus includes saves that fail.
  QCoro::Task<bool> saveConfig(Config config) override {
    ++saves;
    if (crashOnSave) throw std::runtime_error("crashed");
    return _inner.saveConfig(std::move(config));
  }
  QCoro::Task<void> clearClashConfig() override { return _inner.clearClashConfig(); }
  QCoro::Task<int> getVersion() override { return _inner.getVersion(); }
  QCoro::Task<void> setVersion() override { return _inner.setVersion(); }
  QCoro::Task<int> getUpgradeVersion() override { return _inner.getUpgradeVersion(); }
  QCoro::Task<void> setUpgradeVersion() override { return _inner.setUpgradeVersion(); }
  QCoro::Task<bool> isAvailable() override { return _inner.isAvailable(); }
  QCoro::Task<LegacyIdMap> legacyIds() override { return _inner.legacyIds(); }
  QCoro::Task<void> restore(MigrationData data, LegacyIdMap ids) override {
    return _inner.restore(std::move(data), std::move(ids));
  }

 private:
  AppMigrationStore _inner;
};

class MigrationTest : public DatabaseTest {
 protected:
  QString prefsFile() const { return _dir.filePath(QStringLiteral("shared_preferences.json")); }
  void storePrefs(const Json& members) { writeFile(prefsFile(), QByteArray::fromStdString(members.dump())); }
  // Each simulated start builds its own store on the same file, as a newly started process would.
  std::unique_ptr<AtomicFilePreferencesStore> newStore() {
    return std::make_unique<AtomicFilePreferencesStore>([p = prefsFile()]() -> QCoro::Task<QString> { co_return p; });
  }
  // Runs the conversion directly inside the task. The known map carries the ids handed out by an
  // earlier start and must be passed on, or a repeated conversion could not reuse them.
  Migration::LegacyConversionTask converter() {
    return [home = _dir.path()](Json map, LegacyIdMap known) -> QCoro::Task<LegacyConversion> {
      co_return migrateLegacyConfig(std::move(map), home, home, std::move(known));
    };
  }
  Json storedPrefs() { return Json::parse(readAll(prefsFile()).toStdString()); }
  // Counts profiles, rules and scripts, in that order. A count query returns one row even for an
  // empty table, so the results can be dereferenced.
  std::tuple<qint64, qint64, qint64> counts() {
    return on([](SqliteConnection& c) {
      return std::make_tuple(*c.selectInteger("SELECT count(*) FROM profiles"), *c.selectInteger("SELECT count(*) FROM rules"),
                             *c.selectInteger("SELECT count(*) FROM scripts"));
    });
  }
};

TEST_F(MigrationTest, AConversionInterruptedBeforeTheSaveGivesOneCopyOnTheNextStart) {
  Json v0 = legacySettings();
  // The config is stored as text inside the JSON file, hence the inner dump(): it is encoded once
  // as the value and once more with the file.
  storePrefs({{"ovprefs.config", v0.dump()}, {"ovprefs.clash_config", R"({"mixed-port":7899})"}});
  {
    // The block is the first start: its store and preferences are gone before the second start
    // opens the same file, while the database stays as the crash left it.
    auto store = newStore();
    Preferences prefs(*store);
    CrashingStore migrationStore(prefs, db());
    migrationStore.crashOnSave = true;
    Migration migration(migrationStore, converter());
    EXPECT_THROW(await(migration.run()), std::runtime_error);
  }
  const auto afterCrash = counts();
  // The rows are already stored although the save failed.
  EXPECT_EQ(afterCrash, std::make_tuple(qint64(3), qint64(3), qint64(2)));
  // Without the version marker the next start takes the data for unconverted and converts it
  // again.
  EXPECT_FALSE(storedPrefs().contains("ovprefs.version"));

  auto store = newStore();
  Preferences prefs(*store);
  CrashingStore migrationStore(prefs, db());
  Migration migration(migrationStore, converter());
  const Config config = await(migration.run());
  // The second conversion reuses the stored ids, so it writes over the same rows; fresh ids would
  // have doubled the counts to 6, 6 and 4.
  EXPECT_EQ(counts(), afterCrash);
  const Json stored = storedPrefs();
  EXPECT_EQ(stored["ovprefs.version"], 1);
  EXPECT_EQ(stored["ovprefs.upgradeVersion"], 5);
  EXPECT_FALSE(stored.contains("ovprefs.clash_config"));
  // The port came from the separate clash entry, which is removed once its values are part of the
  // saved config.
  EXPECT_EQ(config.patchClashConfig.mixedPort, 7899);
  // The WebDAV password reached the file only protected.
  EXPECT_EQ(readAll(prefsFile()).indexOf("hunter2"), -1);
  ASSERT_TRUE(config.davProps);
  // Loading turns the protected text back, so the config in memory holds the plain password.
  EXPECT_EQ(config.davProps->password, QStringLiteral("hunter2"));

  // A third start finds format 1 and changes nothing.
  const QByteArray before = readAll(prefsFile());
  auto store3 = newStore();
  Preferences prefs3(*store3);
  AppMigrationStore plain(prefs3, db());
  Migration third(plain, converter());
  await(third.run());
  // Compared byte by byte, so even a rewrite that changed just the formatting would show.
  EXPECT_EQ(readAll(prefsFile()), before);
  EXPECT_EQ(counts(), afterCrash);
}

TEST_F(MigrationTest, FreshInstallationSavesTheDefaultsAndBothMarkers) {
  auto store = newStore();
  Preferences prefs(*store);
  CrashingStore migrationStore(prefs, db());
  Migration migration(migrationStore, converter());
  const Config config = await(migration.run());
  EXPECT_EQ(config, Config::realFromJson(Json(nullptr)));
  // One save covers a fresh installation; the upgrade steps cause no second one.
  EXPECT_EQ(migrationStore.saves, 1);
  const Json stored = storedPrefs();
  EXPECT_EQ(stored["ovprefs.version"], 1);
  EXPECT_EQ(stored["ovprefs.upgradeVersion"], 5);
  EXPECT_EQ(counts(), std::make_tuple(qint64(0), qint64(0), qint64(0)));
}

TEST_F(MigrationTest, NewerDataFailsWithoutWriting) {
  storePrefs({{"ovprefs.version", 2}});
  auto store = newStore();
  Preferences prefs(*store);
  AppMigrationStore migrationStore(prefs, db());
  Migration migration(migrationStore, converter());
  // A plain try block is used because the message is checked as well as the type.
  try {
    await(migration.run());
    ADD_FAILURE() << "no failure";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Local data version 2 is newer than 1.");
  }
  // The file still holds the one member it started with: the version is checked before anything is
  // written.
  EXPECT_EQ(storedPrefs().dump(), R"({"ovprefs.version":2})");
}

TEST_F(MigrationTest, OnlyTheMissingUpgradeStepsRunAndSaveOnlyOnChange) {
  Config stored = Config::defaultDocument();
  stored.themeProps.sidebarBlur = true;
  stored.themeProps.primaryColor = 0xFFAF52DE;  // step 3 is past: stays
  // The stored upgrade version is 3, so steps 4 and 5 are left to run. They switch the sidebar
  // blur off, and because that changes the config it is saved once.
  storePrefs({{"ovprefs.config", stored.toJson().dump()}, {"ovprefs.version", 1}, {"ovprefs.upgradeVersion", 3}});
  auto store = newStore();
  Preferences prefs(*store);
  CrashingStore migrationStore(prefs, db());
  Migration migration(migrationStore, converter());
  const Config config = await(migration.run());
  EXPECT_FALSE(config.themeProps.sidebarBlur);
  EXPECT_EQ(config.themeProps.primaryColor, 0xFFAF52DE);
  EXPECT_EQ(migrationStore.saves, 1);
  EXPECT_EQ(storedPrefs()["ovprefs.upgradeVersion"], 5);
}

TEST(SettingsUpgradeSteps, RewriteOnlyTheirFields) {
  Config c = Config::defaultDocument();
  c.themeProps.primaryColor = 0xFFFF3B30;
  c.themeProps.primaryColors = {0xFFAF52DE, 0xFFCB30E0, 0xFFFF9500};
  Config three = applySettingsUpgrade(3, c);
  // The step maps old colours to new ones and lists a result once. The first listed colour turns
  // into the second, which is already there, and the third is replaced, so three entries become
  // two.
  EXPECT_EQ(three.themeProps.primaryColor, 0xFFFF383C);
  EXPECT_EQ(three.themeProps.primaryColors, (QList<qint64>{0xFFCB30E0, 0xFFFF8D28}));

  // The short pattern "172.2*" would also match 172.200 and the like, so step 5 replaces it, in
  // place, with the ten patterns from 172.20.* to 172.29.*. As 172.25.* is already listed, nine
  // are added.
  c.networkProps.bypassDomain = {"localhost", "172.25.*", "172.2*", "10.*"};
  // The right spelling of the first host is already listed, so the misspelt entry just goes; the
  // third is corrected in place. Three entries become two.
  c.patchClashConfig.dns.fakeIpFilter = {"www.msftnsci.com", "www.msftncsi.com", "www.msftconnectest.com"};
  const Config five = applySettingsUpgrade(5, c);
  EXPECT_EQ(five.networkProps.bypassDomain,
            (QList<QString>{"localhost", "172.25.*", "172.20.*", "172.21.*", "172.22.*", "172.23.*", "172.24.*",
                            "172.26.*", "172.27.*", "172.28.*", "172.29.*", "10.*"}));
  EXPECT_EQ(five.patchClashConfig.dns.fakeIpFilter, (QList<QString>{"www.msftncsi.com", "www.msftconnecttest.com"}));
  // The colours in c are ones that step 3 would change, so equal theme settings show that asking
  // for step 5 runs that step alone.
  EXPECT_EQ(five.themeProps, c.themeProps);

  c.themeProps.liquidGlass = LiquidGlassMode::standard;
  EXPECT_EQ(applySettingsUpgrade(2, c).themeProps.liquidGlass, LiquidGlassMode::ultra);
  const QList<QString> untouched{"a", "b"};
  // No entry matches the key "z", so the list comes back with the same members in the same order.
  EXPECT_EQ(replacing(untouched, {{"z", {"y"}}}), untouched);
}

}  // namespace
}  // namespace ov::test
