// The backup and restore page: the bind row and the WebDAV form's checks, a backup to and
// restores from lighttpd's WebDAV on loopback through the page's rows and dialogs, refused
// archives, and its pictures.
#include "app/features/backup/ui/backup_and_restore_view.h"

#include <QElapsedTimer>

#include "app/common/path.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/restore.h"
#include "app/features/backup/ui/webdav_form.h"
#include "app/providers/actions/backup.h"
#include "app/providers/global_state.h"
#include "tests/app/backup/backup_fixture.h"
#include "tests/app/backup/dav_server.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using ov::test::DavServer;

// What the page shows through the run wrappers: "title: text" per alert.
class AlertFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return u"Tip"_s; }
  void showErrorBanner(const QString& text) override { banners << text; }
  void showAlert(const QString& content, const QString& title) override { alerts << (title + u": "_s + content); }
  void showFailures(const QList<UpdatingMessage>&) override {}
  QStringList alerts;
  QStringList banners;
};

class BackupViewTest : public ToolsFixture {
 protected:
  BackupViewTest() {
    QDir().mkpath(home());
    QDir().mkpath(_dir.filePath("tmp"));
    _previousPaths = setAppPath(std::make_shared<AppPath>(
        AppDirectories{[h = home()] { return h; }, [] { return QString(); }, [t = _dir.filePath("tmp")] { return t; },
                       [c = _dir.filePath("cache")] { return c; }}));
    _db = std::make_unique<Database>([p = home() + "/database.sqlite"] { return p; });
    environment->database = _db.get();
    environment->dataVersion = []() -> QCoro::Task<int> { co_return 1; };
    environment->restoreMitmModules = []() -> QCoro::Task<void> { co_return; };
    replaceContainer({backupEnvironmentProvider.overrideWithValue(environment)});
    held.push_back(container().listen(configProvider, [](const auto&, const auto&) {}));
    globalState().setFeedback(feedback);
  }
  ~BackupViewTest() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    globalState().setFeedback(std::make_shared<LoggedRunFeedback>());
    ov::testing::await(_db->close());
    setAppPath(_previousPaths);
  }

  QString home() const { return _dir.filePath("data"); }
  QString profileFile(qint64 id) const { return home() + QStringLiteral("/profiles/%1.yaml").arg(id); }
  QList<qint64> profileIds() {
    return ov::testing::await(_db->run([](SqliteConnection& c) { return ProfilesDao::ids(c); }));
  }
  void addProfile(qint64 id, const QByteArray& text) {
    RestoreData rows;
    rows.profiles = {ov::test::profile(id)};
    ov::testing::await(ov::restore(*_db, rows));
    ov::test::writeBytes(profileFile(id), text);
  }
  void bind(const QString& path) {
    DAVProps p;
    p.uri = server.url(path);
    p.user = u"tester"_s;
    p.password = u"s3cret"_s;
    container().notifier(davSettingProvider).setValue(p);
  }
  void open(tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<BackupAndRestore>(), {420, 760}, brightness);
  }
  BackupAndRestoreState* page() { return tester.findState<BackupAndRestoreState>(); }
  // Turns the event loop (the server's answers) and the frames until `done`. The fake clock moves
  // as far as real time has (a turn can end at once when events keep arriving), so the client's
  // time-outs, which run on it, never fire before a slow but real answer on a loaded machine.
  bool until(const std::function<bool()>& done) {
    QElapsedTimer real;
    real.start();
    qint64 moved = 0;
    return turnLoopUntil([&] {
      const qint64 now = real.elapsed();
      clock.advance(std::chrono::milliseconds(now - moved));
      moved = now;
      tester.pump(std::chrono::milliseconds(20));
      return done();
    });
  }
  // The `index`th row named `name`, top to bottom (the remote section's come first).
  bool tapRow(const QString& name, int index) {
    std::vector<QPointF> found;
    probe.tree().find([&](const tk::SemanticsNode& n) {
      if (n.hasTap() && n.label.section(QLatin1Char('\n'), 0, 0) == name) found.push_back(n.rect.center());
      return false;
    });
    std::sort(found.begin(), found.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    if (index >= int(found.size())) return false;
    probe.tapAt(found[size_t(index)]);
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    return true;
  }
  bool alerted(const QString& alert) {
    return until([&] { return feedback->alerts.contains(alert); });
  }
  // Restores the server's archive through the page with the dialog's row `choice`.
  void restoreFromServer(const QString& choice) {
    ASSERT_TRUE(tapRow(u"Restore"_s, 0)) << probe.describe();
    ASSERT_TRUE(probe.showsText(choice)) << probe.describe();
    ASSERT_TRUE(probe.tap(choice));
  }
  QString remoteArchive() const { return server.root("www/basic/OstrelVeltra/backup.zip"); }

  QTemporaryDir _dir;
  ScopedDataProtection _protection{std::make_shared<FakeDataProtection>()};
  std::shared_ptr<AppPath> _previousPaths;
  std::unique_ptr<Database> _db;
  std::shared_ptr<BackupEnvironment> environment = std::make_shared<BackupEnvironment>();
  std::shared_ptr<AlertFeedback> feedback = std::make_shared<AlertFeedback>();
  DavServer server;
};

TEST_F(BackupViewTest, WithoutWebDavTheRemoteSectionOnlyAsksToBind) {
  open();
  EXPECT_EQ(frontTitle(), u"Backup and restore"_s);
  EXPECT_EQ(shownInOrder({u"Remote"_s, u"No info"_s, u"Please bind WebDAV"_s, u"Local"_s, u"Backup"_s, u"Restore"_s,
                          u"Options"_s, u"Restore strategy"_s}),
            QStringList({u"Remote"_s, u"No info"_s, u"Please bind WebDAV"_s, u"Local"_s, u"Backup"_s, u"Restore"_s,
                         u"Options"_s, u"Restore strategy"_s}));
  EXPECT_FALSE(probe.shows(u"File"_s));
  EXPECT_EQ(page()->connection().value(), std::optional<bool>(false));
  EXPECT_TRUE(probe.showsText(u"Compatible"_s));
}

TEST_F(BackupViewTest, TheFormChecksFromTheFirstSubmitOnAndStoresWhatWasTyped) {
  open();
  ASSERT_TRUE(probe.tap(u"Bind"_s)) << probe.describe();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  WebDAVFormState* form = tester.findState<WebDAVFormState>();
  ASSERT_NE(form, nullptr);
  form->uri().setText(u"dav.example.test"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(probe.showsText(u"Please enter a valid WebDAV address"_s));  // not before a submit
  form->submit();
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.showsText(u"Please enter a valid WebDAV address"_s)) << probe.describe();
  form->uri().setText(server.url(u"/basic/"_s));
  tester.pumpAndSettle();
  EXPECT_TRUE(probe.showsText(u"Account cannot be empty"_s)) << probe.describe();
  form->user().setText(u"tester"_s);
  form->password().setText(u"s3cret"_s);
  form->submit();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findState<WebDAVFormState>(), nullptr);
  const std::optional<DAVProps> stored = container().read(davSettingProvider);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->uri, server.url(u"/basic/"_s));
  EXPECT_EQ(stored->user, u"tester"_s);
  EXPECT_EQ(stored->password, u"s3cret"_s);
  EXPECT_EQ(stored->fileName, u"backup.zip"_s);
  // The page follows: the account, its file, and a test that reaches the server.
  EXPECT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(true); }));
  EXPECT_TRUE(probe.shows(u"tester"_s)) << probe.describe();
  EXPECT_TRUE(probe.showsText(u"backup.zip"_s));
}

TEST_F(BackupViewTest, EditingKeepsTheFileNameAndDeletingUnbinds) {
  bind(u"/basic"_s);
  container().notifier(davSettingProvider).update([](std::optional<DAVProps> p) {
    p->fileName = u"mine.zip"_s;
    return p;
  });
  open();
  ASSERT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(true); }));
  ASSERT_TRUE(tapRow(u"Edit"_s, 0)) << probe.describe();
  WebDAVFormState* form = tester.findState<WebDAVFormState>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->user().text(), u"tester"_s);
  form->user().setText(u"someone"_s);
  form->submit();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_EQ(container().read(davSettingProvider)->user, u"someone"_s);
  EXPECT_EQ(container().read(davSettingProvider)->fileName, u"mine.zip"_s);
  // Another user is tested again: the server refuses it.
  EXPECT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(false); }));

  ASSERT_TRUE(tapRow(u"Edit"_s, 0));
  ASSERT_TRUE(probe.tap(u"Delete"_s)) << probe.describe();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_EQ(container().read(davSettingProvider), std::nullopt);
  EXPECT_TRUE(probe.showsText(u"Please bind WebDAV"_s)) << probe.describe();
  EXPECT_EQ(page()->connection().value(), std::optional<bool>(false));
}

TEST_F(BackupViewTest, ABackupOnTheServerIsRestoredThroughTheOptionsAndDismissingThemFetchesNothing) {
  addProfile(1, "one\n");
  bind(u"/basic"_s);
  open();
  ASSERT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(true); }));

  ASSERT_TRUE(tapRow(u"Backup"_s, 0)) << probe.describe();
  ASSERT_TRUE(alerted(u"Backup: Backup successful"_s)) << feedback->alerts.join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(remoteArchive()).size() > 0);

  // Dismissed: no download, nothing changes.
  ASSERT_TRUE(tapRow(u"Restore"_s, 0));
  ASSERT_TRUE(probe.showsText(u"Restore all data"_s)) << probe.describe();
  back();
  EXPECT_FALSE(probe.showsText(u"Restore all data"_s));

  // Profiles only: the rows and files come back, the settings stay.
  ov::testing::await(_db->run([](SqliteConnection& c) { c.run(u"DELETE FROM profiles WHERE id = 1"_s); }));
  QFile::remove(profileFile(1));
  setting([](AppSettingProps& p) { p.locale = u"de"_s; });
  restoreFromServer(u"Restore profiles only"_s);
  ASSERT_TRUE(alerted(u"Restore: Restore successful"_s)) << feedback->alerts.join('\n').toStdString();
  EXPECT_EQ(profileIds(), QList<qint64>{1});
  EXPECT_EQ(ov::test::readBytes(profileFile(1)), "one\n");
  EXPECT_EQ(settings().locale, std::optional<QString>(u"de"_s));
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join('\n').toStdString();

  int gets = 0;
  for (const QString& line : server.accessLog())
    if (line.contains(u"GET /basic/OstrelVeltra/backup.zip"_s)) ++gets;
  EXPECT_EQ(gets, 1);
}

TEST_F(BackupViewTest, AnArchiveThatIsNoBackupIsRefusedAndChangesNothing) {
  addProfile(1, "live\n");
  bind(u"/basic"_s);
  open();
  ASSERT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(true); }));
  ASSERT_TRUE(tapRow(u"Backup"_s, 0));
  ASSERT_TRUE(alerted(u"Backup: Backup successful"_s));
  const QByteArray whole = ov::test::readBytes(remoteArchive());
  setting([](AppSettingProps& p) { p.locale = u"de"_s; });

  const QString foreign = _dir.filePath("foreign.zip");
  ov::test::makeZip(foreign, {{u"notes.txt"_s, "not a backup"}});
  const QString crowded = _dir.filePath("crowded.zip");
  QList<ov::test::ZipEntry> entries{{u"config.json"_s, R"({"version":1})"}};
  for (int i = 0; i < 100'000; ++i) entries.append({QStringLiteral("e/%1").arg(i), QByteArray()});
  ov::test::makeZip(crowded, entries);
  struct Case {
    const char* name;
    QByteArray archive;
  };
  const Case cases[] = {
      {"truncated", whole.left(whole.size() / 2)},
      {"foreign", ov::test::readBytes(foreign)},
      {"100,001 entries", ov::test::readBytes(crowded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feedback->alerts.clear();
    ov::test::writeBytes(remoteArchive(), c.archive);
    restoreFromServer(u"Restore all data"_s);
    ASSERT_TRUE(alerted(u"Restore: Invalid backup file"_s)) << feedback->alerts.join('\n').toStdString();
    EXPECT_EQ(profileIds(), QList<qint64>{1});
    EXPECT_EQ(ov::test::readBytes(profileFile(1)), "live\n");
    EXPECT_EQ(settings().locale, std::optional<QString>(u"de"_s));
    EXPECT_TRUE(probe.shows(u"Restore strategy"_s));  // the page stays usable
  }
}

TEST_F(BackupViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const std::string suffix = b == tk::Brightness::dark ? "dark" : "light";
    container().notifier(davSettingProvider).setValue(std::nullopt);
    open(b);
    tavik::expectMatchesReference(tester.render(), ("backup_unbound_" + suffix).c_str());
    bind(u"/basic"_s);
    ASSERT_TRUE(until([&] { return page()->connection().value() == std::optional<bool>(true); }));
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), ("backup_bound_" + suffix).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
