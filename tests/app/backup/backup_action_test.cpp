#include "app/providers/actions/backup.h"

#include "app/common/exception.h"
#include "app/common/picker.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"
#include "app/database/rules_dao.h"
#include "app/features/backup/backup_archive.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "backup_fixture.h"

namespace ov::test {
namespace {

// An empty url becomes none, which makes the provider a local one. Tests call this again with the
// same arguments to find a provider's path, so the result must not depend on anything else that
// affects the path.
ClashProvider provider(qint64 id, const QString& url = {}) {
  ClashProvider p = ClashProvider::create(QStringLiteral("r%1").arg(id), url.isEmpty() ? std::nullopt : std::optional(url));
  p.id = id;
  p.behavior = RuleProviderBehavior::domain;  // compiled by the core
  return p;
}

// A rule without a profileId is a global one; ruleList() shows its profile as 0.
Rule rule(qint64 id, std::optional<qint64> profileId, const char* line) {
  Rule r = Rule::parse(QString::fromUtf8(line), id);
  r.profileId = profileId;
  return r;
}

// What a restore brings when the archive holds only profiles and providers.
RestoreData restoreOf(QList<Profile> profiles, QList<ClashProvider> providers = {}) {
  RestoreData data;
  data.profiles = std::move(profiles);
  data.clashProviders = std::move(providers);
  return data;
}

class BackupActionTest : public BackupFixture {
 protected:
  BackupActionTest() {
    environment->database = &db();
    environment->dataVersion = []() -> QCoro::Task<int> { co_return 1; };
    // Only counts its calls, so a test can tell whether a restore got as far as this step.
    environment->restoreMitmModules = [this]() -> QCoro::Task<void> {
      ++moduleSteps;
      co_return;
    };
  }

  // Declaration order matters here: the container takes the environment when it is built, and
  // heldSettings listens on the container. The constructor body fills the environment after that,
  // which works because the container holds a pointer to the same object.
  std::shared_ptr<BackupEnvironment> environment = std::make_shared<BackupEnvironment>();
  ProviderContainer container{{backupEnvironmentProvider.overrideWithValue(environment)}};
  // Held, as the app holds it: unheld settings would be dropped as soon as they were written.
  ProviderSubscription heldSettings = container.listen(configProvider, [](const auto&, const auto&) {});
  int moduleSteps = 0;

  BackupAction& action() { return *container.read(backupActionProvider); }
  QString profileFile(qint64 id) const { return home() + QStringLiteral("/profiles/%1.yaml").arg(id); }
  QList<qint64> profileIds() { return await(db().run([](SqliteConnection& c) { return ProfilesDao::ids(c); })); }
  // Each rule in list order as "<id> <profile> <content>".
  QStringList ruleList() {
    QStringList out;
    for (const Rule& r : await(db().run([](SqliteConnection& c) { return RulesDao::queryAll(c); })))
      out << QStringLiteral("%1 %2 %3").arg(r.id).arg(r.profileId.value_or(0)).arg(r.content.value_or(QString()));
    return out;
  }
  // The restore reads its strategy from the live settings, so this has to be called before
  // restore(), not before the backup.
  void setStrategy(RestoreStrategy strategy) {
    container.notifier(appSettingProvider).update([strategy](AppSettingProps s) {
      s.restoreStrategy = strategy;
      return s;
    });
  }
  void setLocale(const QString& locale) {
    container.notifier(appSettingProvider).update([locale](AppSettingProps s) {
      s.locale = locale;
      return s;
    });
  }

  // Profiles 1 and 2 with their files and rules, a global rule, and a local rule provider with its
  // compiled set; backed up into "saved.zip" with the locale "fr".
  QString backUp() {
    // The rules are listed as 8, 6, 7, which is neither id order nor grouped by profile, so a
    // restore that sorted them would show up in ruleList().
    RestoreData rows;
    rows.profiles = {profile(1), profile(2)};
    rows.rules = {rule(8, 2, "DOMAIN,b.test,DIRECT"), rule(6, std::nullopt, "DOMAIN,g.test,REJECT"),
                  rule(7, 1, "DOMAIN,a.test,DIRECT")};
    rows.clashProviders = {provider(3)};
    // The rows go in through the database-level restore(), which adds to what is there; the tests
    // use it again later to change the live rows.
    await(restore(db(), rows));
    writeBytes(profileFile(1), "one\n");
    writeBytes(profileFile(2), "two\n");
    writeBytes(provider(3).path(), "payload: [a.test]\n");
    // Marks the archive's settings. Tests switch to "de" afterwards, so the locale they end with
    // tells whether the archive or the live settings won.
    setLocale("fr");
    const QString saved = scratch("saved.zip");
    // The archive has to be copied inside the callback, as its work folder is gone once backup()
    // has returned. QFile::copy does not overwrite, so a second call within one test would give
    // false.
    const bool delivered = await(action().backup([saved](QString archive) -> QCoro::Task<bool> {
      co_return QFile::copy(archive, saved);
    }));
    EXPECT_TRUE(delivered);
    return saved;
  }

  // A source that ignores its argument and names an archive already on disk; the lambda keeps its
  // own copy of the path.
  BackupAction::Source from(const QString& archive) {
    return [archive](QString) -> QCoro::Task<std::optional<QString>> { co_return archive; };
  }
  // Looks at files as well as folders whose names begin with "backup" in the temporary folder.
  bool workFoldersLeft() const { return !QDir(temp()).entryList({"backup*"}, QDir::AllEntries).isEmpty(); }
};

TEST_F(BackupActionTest, AFullRestoreOverridesRowsFilesCachesAndSettings) {
  const QString saved = backUp();
  EXPECT_FALSE(workFoldersLeft());

  // Meanwhile: a third profile, an edited file, another locale, WebDAV and per-app settings set
  // up (the archive has none), a remote provider with its cache, and a stale compiled set.
  RestoreData meanwhile = restoreOf({profile(9)}, {provider(4, "https://r.test/x")});
  // Rule 7 reuses the id of an archived rule with other content, while rule 90 belongs to profile
  // 9, which the archive does not know. The restore has to undo the first and drop the second.
  meanwhile.rules = {rule(7, 1, "DOMAIN,edited.test,DIRECT"), rule(90, 9, "DOMAIN,nine.test,DIRECT")};
  await(restore(db(), meanwhile));
  writeBytes(profileFile(1), "edited\n");
  writeBytes(provider(4, "https://r.test/x").path(), "downloaded\n");
  writeBytes(provider(4, "https://r.test/x").compiledPath(), "compiled\n");
  writeBytes(provider(3).compiledPath(), "stale\n");
  setLocale("de");
  // Override drops the rows the archive lacks. The next test leaves the strategy alone, and there
  // profile 9 survives.
  setStrategy(RestoreStrategy::override);
  DAVProps dav;
  dav.uri = "https://dav.test/";
  container.notifier(davSettingProvider).setValue(dav);
  container.notifier(vpnSettingProvider).update([](VpnProps v) {
    v.accessControlProps.acceptList = {"org.example.browser"};
    return v;
  });
  // Left by an older version in the data folder.
  writeBytes(home() + "/backup.zip", "old");
  writeBytes(home() + "/restore/1.yaml", "old");

  EXPECT_TRUE(await(action().restore(RestoreOption::all, from(saved))));
  EXPECT_EQ(profileIds(), (QList<qint64>{1, 2}));
  // Rule 7 has its archived content again, rule 90 left with profile 9, and the order 8, 6, 7 came
  // through unsorted.
  EXPECT_EQ(ruleList(), (QStringList{"8 2 b.test", "6 0 g.test", "7 1 a.test"}));
  EXPECT_EQ(readBytes(profileFile(1)), "one\n");
  // Provider 4 is not in the archive, so its download and its compiled set go along with its row.
  EXPECT_FALSE(QFile::exists(provider(4, "https://r.test/x").path()));
  EXPECT_FALSE(QFile::exists(provider(4, "https://r.test/x").compiledPath()));
  EXPECT_FALSE(QFile::exists(provider(3).compiledPath()));  // compiled again from the restored source
  EXPECT_EQ(readBytes(provider(3).path()), "payload: [a.test]\n");
  // Settings are merged by section: the locale comes from the archive, while the WebDAV account
  // and the per-app list, which it does not carry, keep their live values.
  const Config now = container.read(configProvider);
  EXPECT_EQ(now.appSettingProps.locale, "fr");
  ASSERT_TRUE(now.davProps.has_value());
  EXPECT_EQ(now.davProps->uri, "https://dav.test/");
  EXPECT_EQ(now.vpnProps.accessControlProps.acceptList, QList<QString>{"org.example.browser"});
  EXPECT_EQ(moduleSteps, 1);
  // A full restore also clears the old archive and the old unpack folder out of the data folder.
  EXPECT_FALSE(QFile::exists(home() + "/backup.zip"));
  EXPECT_FALSE(QFile::exists(home() + "/restore"));
  EXPECT_FALSE(workFoldersLeft());
}

TEST_F(BackupActionTest, ProfilesOnlyMergingKeepsSettingsAndWhatTheArchiveLacks) {
  const QString saved = backUp();
  // Profile 9 exists only on the live side and profile 2 on both, so the two file checks below
  // show one file kept and one replaced.
  await(restore(db(), restoreOf({profile(9)})));
  writeBytes(profileFile(9), "nine\n");
  writeBytes(profileFile(2), "edited\n");
  setLocale("de");

  EXPECT_TRUE(await(action().restore(RestoreOption::onlyProfiles, from(saved))));
  EXPECT_EQ(profileIds(), (QList<qint64>{1, 2, 9}));
  EXPECT_EQ(readBytes(profileFile(2)), "two\n");
  EXPECT_EQ(readBytes(profileFile(9)), "nine\n");
  // The archive says "fr"; with onlyProfiles its settings are not applied.
  EXPECT_EQ(container.read(configProvider).appSettingProps.locale, "de");
}

TEST_F(BackupActionTest, AFailedRowWritePutsEveryFileBackAndChangesNothingElse) {
  await(restore(db(), restoreOf({profile(1)})));
  writeBytes(profileFile(1), "live\n");
  const QString staging = scratch("staging");
  // A staging folder as unpacking would leave it. File 1 replaces a live file and file 5 is new,
  // so undoing the restore means putting one back and deleting the other.
  writeBytes(staging + "/profiles/1.yaml", "staged\n");
  writeBytes(staging + "/profiles/5.yaml", "new\n");
  setLocale("de");

  MigrationData data;
  // A changed locale travels with the failing rows, to show that the settings are not touched when
  // the row write fails.
  data.configMap = Json{{"appSettingProps", {{"locale", "fr"}}}};
  data.profiles = {profile(1), profile(5)};
  ProxyGroup orphan;  // a group of no profile: the row write refuses it
  orphan.id = 30;
  orphan.name = "g";
  data.proxyGroups = {orphan};
  // The error has to reach the caller. Swallowing it after the files are put back would make a
  // failed restore look like a finished one.
  EXPECT_ANY_THROW(await(action().applyRestore(data, RestoreOption::all, staging)));

  EXPECT_EQ(readBytes(profileFile(1)), "live\n");
  EXPECT_FALSE(QFile::exists(profileFile(5)));
  EXPECT_EQ(profileIds(), QList<qint64>{1});
  EXPECT_EQ(container.read(configProvider).appSettingProps.locale, "de");
  // Zero calls: the module step comes after the row write and is never reached.
  EXPECT_EQ(moduleSteps, 0);
}

TEST_F(BackupActionTest, AnArchiveFetchedFromWebDavKeepsTheSettingsItWasFetchedWith) {
  DAVProps mine;
  mine.uri = "https://mine.test/dav";
  mine.user = "me";
  mine.password = "own secret";
  container.notifier(davSettingProvider).setValue(mine);
  DAVProps fetchedWith = mine;
  // Differs from the "backup.zip" in the archived settings, so the file name found afterwards
  // tells which of the two was used.
  fetchedWith.fileName = "today.zip";
  struct Case {
    const char* name;
    std::optional<DAVProps> fetchedWith;
    QString uri, user, fileName;
  };
  const Case cases[] = {
      // A local file may bring its WebDAV account back (a new machine).
      {"from a local file", std::nullopt, "https://foreign.test/", "them", "backup.zip"},
      {"from the WebDAV server", fetchedWith, "https://mine.test/dav", "me", "today.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case replaces the account with the archived one, so each case starts again from
    // the same settings.
    container.notifier(davSettingProvider).setValue(mine);
    MigrationData data;
    data.configMap = Json{{"davProps", {{"uri", "https://foreign.test/"}, {"user", "them"}, {"fileName", "backup.zip"}}}};
    // The data holds settings only, with no rows, so this test turns on the last argument: given,
    // it wins over the archived account; absent, the archived account is taken.
    await(action().applyRestore(data, RestoreOption::all, scratch("staging"), c.fetchedWith));
    const Config now = container.read(configProvider);
    ASSERT_TRUE(now.davProps.has_value());
    EXPECT_EQ(now.davProps->uri, c.uri);
    EXPECT_EQ(now.davProps->user, c.user);
    EXPECT_EQ(now.davProps->fileName, c.fileName);
    // The archived settings carry no password, so only the case that keeps the account has one to
    // compare.
    if (c.fetchedWith) {
      EXPECT_EQ(now.davProps->password, "own secret");
    }
  }
}

TEST_F(BackupActionTest, RefusedOrCancelledRestoresChangeNothingAndLeaveNoWorkFolder) {
  const QString saved = backUp();
  // Differs from the "one" in the archive, so a restore that wrote files before refusing would be
  // noticed.
  writeBytes(profileFile(1), "live\n");
  const QString notes = scratch("notes.zip");
  writeBytes(notes, "not an archive");
  const QString newer = scratch("newer.zip");
  // The other archives here carry version 1; 2 is one too new and must give its own message, not
  // the one for an invalid file.
  makeZip(newer, {{"config.json", R"({"version":2})"}});

  struct Case {
    QString archive;
    QString message;
  };
  const Case cases[] = {
      {notes, "Invalid backup file"},
      {newer, "This backup comes from a newer version of the app. Update the app before restoring it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.toStdString());
    try {
      await(action().restore(RestoreOption::all, from(c.archive)));
      // Reached only when the restore returns normally. An exception of another type is not caught
      // here and fails the test by itself.
      ADD_FAILURE() << "restored";
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_EQ(readBytes(profileFile(1)), "live\n");
    EXPECT_EQ(profileIds(), (QList<qint64>{1, 2}));
    EXPECT_FALSE(workFoldersLeft());
  }

  // A source that answers none stands for a cancelled choice: restore() returns false and does not
  // throw.
  const bool restored = await(action().restore(RestoreOption::all, [](QString) -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  }));
  EXPECT_FALSE(restored);
  EXPECT_FALSE(workFoldersLeft());
}

// Records the banners a restore shows.
class BannerFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { errors << text; }
  void showWarningBanner(const QString& text) override { warnings << text; }
  // Alerts and failure lists are dropped, as the test below compares banners only.
  void showAlert(const QString&, const QString&) override {}
  void showFailures(const QList<UpdatingMessage>&) override {}
  QList<QString> errors;
  QList<QString> warnings;
};

TEST_F(BackupActionTest, ARestoredUnusableMixedPortIsResetWithAWarning) {
  const auto feedback = std::make_shared<BannerFeedback>();
  // Replaces the feedback shared through globalState(), so the test puts a logging one back at its
  // end.
  globalState().setFeedback(feedback);
  struct Case {
    Json mixedPort;
    QList<QString> warnings;
  };
  // One value of the wrong type, one number above the highest port, 65535, and one usable port
  // that must pass without a banner.
  const Case cases[] = {
      {"abc", {"The mixed port cannot be abc, so it was set back to 7890"}},
      {70000, {"The mixed port cannot be 70000, so it was set back to 7890"}},
      {7891, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mixedPort.dump());
    // All cases share the recorder, so banners of the case before would otherwise be counted
    // again.
    feedback->warnings.clear();
    const QString archive = scratch("port.zip");
    const Json config{{"version", 1}, {"patchClashConfig", {{"mixed-port", c.mixedPort}}}};
    makeZip(archive, {{"config.json", QByteArray::fromStdString(config.dump())}});
    EXPECT_TRUE(await(action().restore(RestoreOption::all, from(archive))));
    EXPECT_EQ(feedback->warnings, c.warnings);
    EXPECT_TRUE(feedback->errors.isEmpty());
    // No expected warning means the archived port itself is kept: 7891 stays 7891, while "abc" and
    // 70000 both end as 7890.
    const qint64 expected = c.warnings.isEmpty() ? c.mixedPort.get<qint64>() : 7890;
    EXPECT_EQ(container.read(configProvider).patchClashConfig.mixedPort, expected);
  }
  globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
}

// Dialogs that answer a path fixed beforehand; none stands for Cancel.
class AnsweringDialogs final : public SaveFileDialog, public OpenFileDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName, QString) override {
    suggested = suggestedName;
    co_return std::optional(answer);  // a copy: QCoro moves from a named value it returns
  }
  QCoro::Task<std::optional<QString>> chooseFile(QString) override { co_return std::optional(answer); }
  // Both dialogs give this same answer, so one assignment steers saving as well as opening.
  std::optional<QString> answer;
  QString suggested;
};

TEST_F(BackupActionTest, ALocalBackupIsSavedAndRestoredThroughThePlatformChoosersOrNotWhenCancelled) {
  backUp();  // rows and files in place; profile 1 holds "one"
  AnsweringDialogs dialogs;
  // One object plays both dialogs, and the folder callback points into the scratch folder.
  Picker picker(dialogs, dialogs, [this] { return scratch(QString()); });
  const QString chosen = scratch("chosen-backup.zip");
  dialogs.answer = chosen;
  ASSERT_TRUE(await(action().backup(deliverToChosenFile(picker, QStringLiteral("OstrelVeltra_backup.zip")))));
  // The name passed to deliverToChosenFile() is only a suggestion; the file lands under the name
  // the dialog answered.
  EXPECT_EQ(dialogs.suggested, QStringLiteral("OstrelVeltra_backup.zip"));
  ASSERT_TRUE(QFileInfo::exists(chosen));
  EXPECT_FALSE(workFoldersLeft());

  // The archive the open dialog picks is restored.
  writeBytes(profileFile(1), "live\n");
  ASSERT_TRUE(await(action().restore(RestoreOption::all, archiveChosenByUser(picker))));
  EXPECT_EQ(readBytes(profileFile(1)), "one\n");

  // Cancelled either way: nothing saved, nothing restored.
  dialogs.answer = std::nullopt;
  // Removed first, so that a file found here after the cancelled backup could only have been
  // written by it.
  QFile::remove(chosen);
  EXPECT_FALSE(await(action().backup(deliverToChosenFile(picker, QStringLiteral("again.zip")))));
  EXPECT_FALSE(QFileInfo::exists(chosen));
  // The restore above wrote "one" into this file, so it needs a different content again before the
  // cancelled restore can be judged.
  writeBytes(profileFile(1), "live\n");
  EXPECT_FALSE(await(action().restore(RestoreOption::all, archiveChosenByUser(picker))));
  EXPECT_EQ(readBytes(profileFile(1)), "live\n");
  EXPECT_FALSE(workFoldersLeft());
}

}  // namespace
}  // namespace ov::test
