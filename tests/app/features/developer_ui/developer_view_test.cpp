// The developer page: its switch and tool rows in order, the sample banners, the log burst into
// the in-app log, the live status preview, the clear-data question refused, and its pictures.
#include "app/features/developer/ui/developer_view.h"

#include "app/common/app_update.h"
#include "app/common/print.h"
#include "app/common/task_runner.h"
#include "app/providers/progress.h"
#include "tests/app/update/release_server.h"
#include "app/features/dashboard/ui/live_status_deck.h"
#include "app/providers/app_state.h"
#include "tests/app/features/tools_ui/tools_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

class DeveloperViewTest : public ToolsFixture {
 protected:
  DeveloperViewTest() {
    // The log list lives while someone listens, as the shell's log page does.
    held.push_back(container().listen(logsProvider, [](const auto&, const auto&) {}));
    setting([](AppSettingProps& p) { p.developerMode = true; });
    // The live status samples show the program's version.
    globalState().setPackageInfo(PackageInfo{u"OstrelVeltra"_s, u"1.4.0"_s, u"1"_s});
  }
  void open(QSizeF size = {800, 900}, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<DeveloperView>(), size, brightness);
  }
  bool press(const QString& name) {
    if (!probe.tap(name)) return false;
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    return true;
  }
};

TEST_F(DeveloperViewTest, TheSwitchThenTheOptionsInOrderWithoutAnUpdateDownloadRow) {
  open();
  EXPECT_EQ(frontTitle(), u"Developer mode"_s);
  const QStringList rows{u"Developer mode"_s, u"Options"_s, u"Message test"_s, u"Logs test"_s,
                         u"Live status cards test"_s, u"Clear data"_s, u"Prune cache"_s};
  // The page's own title is no text of the list: the bar's one comes first.
  QStringList inList = shownInOrder(rows);
  inList.removeOne(u"Developer mode"_s);
  EXPECT_EQ(inList, rows.mid(1)) << probe.describe();
  EXPECT_FALSE(probe.showsText(u"Update download test"_s));
}

TEST_F(DeveloperViewTest, AnInstalledCopyOffersTheUpdateDownloadTestUnlessACheckRuns) {
  setInstalledPackageQuery([](const QString&) { return true; });
  test::ReleaseServer server;
  setUpdateServiceOrigin(server.origin());
  open();
  EXPECT_EQ(shownInOrder({u"Logs test"_s, u"Update download test"_s, u"Live status cards test"_s}),
            QStringList({u"Logs test"_s, u"Update download test"_s, u"Live status cards test"_s}));
  held.push_back(container().listen(loadingProvider(LoadingTag::checkUpdate), [](const auto&, const auto&) {}));
  container().notifier(loadingProvider(LoadingTag::checkUpdate)).start();
  ASSERT_TRUE(press(u"Update download test"_s));
  turnLoopUntil([] { return false; }, 200);
  EXPECT_TRUE(server.requested.isEmpty());
  setInstalledPackageQuery({});
  setUpdateServiceOrigin(std::nullopt);
}

TEST_F(DeveloperViewTest, TurningDeveloperModeOffStoresItAndLeavesThePageOpen) {
  open();
  // The row, not the bar's title of the same text.
  const tk::SemanticsNode tree = probe.tree();
  const tk::SemanticsNode* row = tree.find([](const tk::SemanticsNode& n) { return n.label == u"Developer mode"_s && n.hasTap(); });
  ASSERT_NE(row, nullptr) << probe.describe();
  probe.tapAt(row->rect.center());
  EXPECT_FALSE(settings().developerMode);
  EXPECT_TRUE(tester.findWidget<DeveloperView>() != nullptr);
  EXPECT_TRUE(probe.shows(u"Logs test"_s));
}

TEST_F(DeveloperViewTest, LogsTestAddsExactlyAThousandNumberedEntries) {
  container().notifier(logsProvider).add(Log::app(u"before"_s));
  open();
  ASSERT_TRUE(press(u"Logs test"_s));
  const QList<Log> logs = container().read(logsProvider).list();
  ASSERT_EQ(logs.size(), 1001);
  EXPECT_EQ(logs.first().payload, u"before"_s);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(logs[i + 1].payload.startsWith(QStringLiteral("[%1]").arg(i))) << i;
  // Five bursts more: the list's bound of 5,000 holds, the oldest lines (the first line and the
  // first burst) went first.
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(press(u"Logs test"_s));
  const QList<Log> bounded = container().read(logsProvider).list();
  ASSERT_EQ(bounded.size(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(bounded[i].payload.startsWith(QStringLiteral("[%1]").arg(i % 1000))) << i;
}

TEST_F(DeveloperViewTest, MessageTestRaisesFourBannersFromInfoToError) {
  QStringList printed;
  commonPrint().attach([&](const CommonPrint::Entry& e) { printed.append(e.payload); });
  open();
  ASSERT_TRUE(probe.tap(u"Message test"_s));
  commonPrint().detach();
  QStringList banners;
  for (const QString& line : printed)
    if (const qsizetype at = line.indexOf(u"banner: "_s); at >= 0) banners.append(line.mid(at + 8));
  EXPECT_EQ(banners, QStringList({u"info: This is a message."_s, u"success: This is a message."_s,
                                  u"warning: This is a message."_s, u"error: This is a message."_s}));
  // On screen as the banner host stacks them, the first one among them.
  EXPECT_TRUE(probe.showsText(u"info: This is a message."_s)) << probe.describe();
}

TEST_F(DeveloperViewTest, LiveStatusCardsTestOpensTheDeckOnItsSamples) {
  open();
  ASSERT_TRUE(press(u"Live status cards test"_s));
  EXPECT_NE(tester.findState<_LiveStatusDeckState>(), nullptr);
  EXPECT_TRUE(probe.showsText(u"The app lost its connection to the core"_s)) << probe.describe();
}

TEST_F(DeveloperViewTest, RefusingToClearAllDataChangesNothing) {
  container().notifier(logsProvider).add(Log::app(u"kept"_s));
  open();
  const AppSettingProps before = settings();
  ASSERT_TRUE(press(u"Clear data"_s));
  ASSERT_TRUE(probe.showsText(u"Are you sure you want to clear all data?"_s)) << probe.describe();
  ASSERT_TRUE(press(u"Cancel"_s)) << probe.describe();
  EXPECT_FALSE(probe.showsText(u"Are you sure you want to clear all data?"_s));
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(container().read(logsProvider).list().size(), 1);
  EXPECT_TRUE(probe.shows(u"Prune cache"_s));
}

TEST_F(DeveloperViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open({400, 700}, b);
    tavik::expectMatchesReference(tester.render(), (std::string("developer_") + (b == tk::Brightness::dark ? "dark" : "light")).c_str());
  }
}

}  // namespace
}  // namespace ov::testing
