// The restore's module step as the backup environment runs it: a restored module whose file
// runs a script keeps its switch and its answer, and never runs unanswered.

#include "app/common/file.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/mitm_modules_dao.h"
#include "app/providers/actions/backup.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/copy_values.h"
#include "app/providers/mitm.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

TEST(MitmRestoreStep, ARestoredScriptedModuleDoesNotRunUnanswered) {
  ov::testing::ScopedAppFolder folder;
  QTemporaryDir dbDir;
  Database db([p = dbDir.filePath(QStringLiteral("db.sqlite"))] { return p; });
  ProviderContainer container(QList<StateOverride>{copyStorageProvider.overrideWithValue(CopyStorage{&db, nullptr})});
  auto keep = container.listen(mitmModulesProvider, [](const auto&, const auto&) {});

  // As an older backup holds it: enabled, no script counted, never answered.
  MitmModule restored;
  restored.id = 41;
  restored.name = QStringLiteral("Restored");
  restored.enabled = true;
  restored.order = 1;
  restored.lastUpdateTime = DateTime::now();
  // One that the user agreed to keeps running.
  MitmModule agreed = restored;
  agreed.id = 42;
  agreed.order = 2;
  agreed.accepted = true;
  const QByteArray scripted =
      "#!name=Scripted\n[Script]\ns = type=http-response,pattern=^https://a\\.test,script-path=https://s.test/a.js\n";
  for (const MitmModule& m : {restored, agreed}) {
    ov::testing::await(db.run([m](SqliteConnection& c) { MitmModulesDao::put(c, m); }));
    safeWriteAsBytes(appPath().mitmModulesDirPath() + u'/' + m.fileName(), scripted);
  }

  ov::testing::await(container.read(backupEnvironmentProvider)->restoreMitmModules());

  // Written to the database behind the in-memory list.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] {
    MitmModules* copy = container.notifier(mitmModulesProvider).copy();
    return copy && copy->writes().pending() == 0;
  }, 10000));
  const QList<MitmModule> rows = ov::testing::await(db.run([](SqliteConnection& c) { return MitmModulesDao::query(c); }));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_EQ(rows[0].scripts, 1);
  EXPECT_EQ(rows[0].accepted, std::nullopt);
  EXPECT_FALSE(mitmModuleRuns(rows[0]));
  EXPECT_TRUE(rows[1].enabled);
  EXPECT_EQ(rows[1].accepted, true);
  EXPECT_TRUE(mitmModuleRuns(rows[1]));
  // The module's file is still in use: the sweep kept it.
  EXPECT_TRUE(QFileInfo::exists(appPath().mitmModulesDirPath() + u'/' + restored.fileName()));
}

}  // namespace
}  // namespace ov::test
