// The external providers list against the real core: an HTTP provider downloaded from a loopback
// server with its subscription header and a file provider; uploading content that is not UTF-8
// tells the user and leaves the file byte for byte; a good upload reaches the core before the
// file; the update-all run fetches again and reports each failing provider. And the proxy groups
// card's tile, which makes its group the profile's current one and opens the proxies sheet with
// the search put aside.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/file_chooser.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/features/providers/ui/external_providers_sliver.h"
#include "app/features/proxies/ui/proxies_view.h"
#include "app/manager/platform_choosers.h"
#include "app/providers/app_state.h"
#include "app/providers/progress.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Picks the file the test names; none when it names none.
class NamedFileChooser final : public FileChooser {
 public:
  QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest) override {
    ++asked;
    if (path.isEmpty()) co_return std::nullopt;
    co_return QUrl::fromLocalFile(path);
  }
  QString path;
  int asked = 0;
};

// What the user would see: banners and the gathered failures of a batch.
class ShownFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return u"Tip"_s; }
  void showErrorBanner(const QString& text) override { errors.append(text); }
  void showAlert(const QString& content, const QString&) override { errors.append(content); }
  void showFailures(const QList<UpdatingMessage>& f) override { failures.append(f); }
  QList<QString> errors;
  QList<UpdatingMessage> failures;
};

// The section in a scroll view over the providers the state holds.
class ProvidersHost final : public tk::StatefulWidget {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};
class ProvidersHostState final : public tk::State<ProvidersHost> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const QList<ExternalProvider> providers = _watches.watch(context, providersProvider);
    return tk::make<tk::Scrollable>([providers](tk::BuildContext&, tk::ScrollPosition& position) -> tk::WidgetRef {
      return tk::make<tk::Viewport>(&position, std::vector<tk::WidgetRef>{tk::make<ExternalProvidersSliver>(providers)});
    });
  }

 private:
  StateWatches _watches{this};
};
std::unique_ptr<tk::StateBase> ProvidersHost::createState() const { return std::make_unique<ProvidersHostState>(); }

class ExternalProvidersTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    shown = std::make_shared<ShownFeedback>();
    globalState().setFeedback(shown);
    chooser = std::make_shared<NamedFileChooser>();
    previousChoosers = replacePlatformChoosers(std::make_shared<PlatformChoosers>(chooser));
    keep.push_back(container().listen(providersProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(updatingKeysProvider, [](const auto&, const auto&) {}));

    localPath = files.filePath(u"local.yaml"_s);
    localBytes = socksProxies(1).replace(u"p1"_s, u"l1"_s).toUtf8();
    QFile f(localPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(localBytes);
    f.close();
    serveRemote(2);
    loadProfile(u"proxy-providers:\n"_s + u"  remote: {type: http, url: '"_s + originUrl("/remote") + u"', interval: 86400}\n"_s +
                u"  local: {type: file, path: '"_s + localPath + u"'}\n"_s +
                u"proxy-groups:\n  - {name: G, type: select, use: [remote, local]}\nrules:\n  - MATCH,G\n"_s);
    run(container().notifier(providersProvider).syncProviders());
    ASSERT_EQ(container().read(providersProvider).size(), 2);
    // The core's first download runs on its own: one the test waits for.
    run(proxies().updateProvider(*provider(u"remote"_s)));
    ASSERT_EQ(provider(u"remote"_s)->count, 2);
  }
  void TearDown() override {
    ProxiesViewFixture::TearDown();
    replacePlatformChoosers(previousChoosers);
  }
  // The remote list: `count` proxies and a subscription of 300 used of 1000 bytes.
  void serveRemote(int count) {
    QByteArray body = "proxies:\n";
    for (int i = 1; i <= count; ++i) body += "  - {name: r" + QByteArray::number(i) + ", type: socks5, server: 127.0.0.1, port: 1}\n";
    origin.routes.insert("/remote", {ov::test::httpResponse(200, "OK", {"Subscription-Userinfo: upload=100; download=200; total=1000"}, body)});
  }
  std::optional<ExternalProvider> provider(const QString& name) {
    for (const ExternalProvider& p : container().read(providersProvider))
      if (p.name == name) return p;
    return std::nullopt;
  }
  QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // Opens the row's menu with a secondary click and chooses `entry`.
  void choose(const QString& row, const QString& entry) {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* node = t.find([&](const tk::SemanticsNode& n) { return n.label.startsWith(row); });
    ASSERT_NE(node, nullptr) << row.toStdString();
    pointer.tap(node->rect.center(), tk::kSecondaryButton);
    settle();
    ASSERT_TRUE(tapWhere([&](const tk::SemanticsNode& n) { return n.label == entry; })) << entry.toStdString();
  }
  // Lets the core's answers and the writes that follow them arrive.
  void waitFor(const std::function<bool()>& done) {
    ASSERT_TRUE(pumpUntil([&] {
      tester.pump();
      return done();
    }, 10000));
    settle();
  }

  std::shared_ptr<ShownFeedback> shown;
  std::shared_ptr<NamedFileChooser> chooser;
  std::shared_ptr<PlatformChoosers> previousChoosers;
  QTemporaryDir files;
  QString localPath;
  QByteArray localBytes;
};

TEST_F(ExternalProvidersTest, RowsShowTheCoreProvidersWithTrafficAndCounts) {
  show(tk::make<ProvidersHost>());
  EXPECT_TRUE(shows(u"External resources"_s));
  EXPECT_TRUE(shows(u"remote"_s));
  EXPECT_TRUE(shows(u"300B / 1000B"_s)) << "the subscription's used and total";
  EXPECT_TRUE(shows(u"1 proxy"_s)) << "the file provider has no subscription: its count";
  EXPECT_EQ(provider(u"remote"_s)->vehicleType, u"HTTP"_s);
}

// Content that is not UTF-8 never reaches the core or the file: the user reads why.
TEST_F(ExternalProvidersTest, UploadingInvalidUtf8SaysSoAndLeavesTheFileByteIdentical) {
  const QString bad = files.filePath(u"bad.bin"_s);
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("proxies:\n  - {name: caf\xe9, type: socks5, server: 127.0.0.1, port: 1}\n");
  f.close();
  chooser->path = bad;
  show(tk::make<ProvidersHost>());
  choose(u"local"_s, u"Upload"_s);
  waitFor([&] { return !shown->errors.isEmpty(); });
  EXPECT_EQ(chooser->asked, 1);
  EXPECT_EQ(shown->errors, QList<QString>{u"This external resource is not a text file"_s});
  EXPECT_EQ(fileBytes(localPath), localBytes);
  EXPECT_EQ(provider(u"local"_s)->count, 1) << "the core kept its content";
}

TEST_F(ExternalProvidersTest, AGoodUploadReachesTheCoreAndThenTheFile) {
  const QString good = files.filePath(u"good.yaml"_s);
  const QByteArray next = "proxies:\n  - {name: n1, type: socks5, server: 127.0.0.1, port: 1}\n"
                          "  - {name: n2, type: socks5, server: 127.0.0.1, port: 2}\n";
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(next);
  f.close();
  chooser->path = good;
  show(tk::make<ProvidersHost>());
  choose(u"local"_s, u"Upload"_s);
  waitFor([&] { return provider(u"local"_s)->count == 2; });
  EXPECT_EQ(fileBytes(localPath), next);
  EXPECT_TRUE(shown->errors.isEmpty()) << shown->errors.value(0).toStdString();

  // A refusal of the core leaves the file too.
  const QByteArray refused = "nothing here\n";
  QFile r(good);
  ASSERT_TRUE(r.open(QIODevice::WriteOnly));
  r.write(refused);
  r.close();
  choose(u"local"_s, u"Upload"_s);
  waitFor([&] { return !shown->errors.isEmpty(); });
  EXPECT_EQ(fileBytes(localPath), next);
}

TEST_F(ExternalProvidersTest, UpdateAllFetchesAgainAndReportsEachFailure) {
  show(tk::make<ProvidersHost>());
  const qsizetype before = requestsTo("/remote");
  serveRemote(3);
  ASSERT_TRUE(tapButton(u"Update"_s));
  waitFor([&] { return provider(u"remote"_s)->count == 3 && !container().read(updatingKeysProvider).contains(u"provider_remote"_s); });
  EXPECT_GT(requestsTo("/remote"), before);
  EXPECT_TRUE(shown->failures.isEmpty());

  origin.routes.insert("/remote", {ov::test::httpResponse(404, "Not Found", {}, "")});
  ASSERT_TRUE(tapButton(u"Update"_s));
  waitFor([&] { return !shown->failures.isEmpty(); });
  ASSERT_EQ(shown->failures.size(), 1) << "the file provider updates, the remote one fails";
  EXPECT_EQ(shown->failures[0].label, u"remote"_s);
  EXPECT_EQ(provider(u"remote"_s)->count, 3) << "what was served stays";
}

TEST_F(ExternalProvidersTest, Pictures) {
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    show(tk::make<ProvidersHost>(), brightness);
    tavik::expectMatchesReference(tester.render(), (std::string("external_providers_") + tone).c_str());
  }
}

// The tile stores its group as the profile's current one and opens the proxies view as a sheet;
// a search typed before is cleared while it is open and back after.
TEST_F(ExternalProvidersTest, AGroupTileOpensTheProxiesSheetOnItsGroup) {
  readGroups();
  container().notifier(queryProvider(QueryTag::proxies)).setValue(u"hk"_s);
  auto queryKeeper = container().listen(queryProvider(QueryTag::proxies), [](const auto&, const auto&) {});
  show(tk::make<DashboardDensityScope>(DashboardDensity::standard, 1.0, tk::make<tk::SizedBox>(420.0, 320.0, tk::make<ProxyGroupsCard>())));
  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"G"_s; }));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return !profiles->writes().pending(); }, 10000));
  EXPECT_EQ(stored()->currentGroupName, u"G"_s);
  auto* view = tester.findState<ProxiesViewState>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->widget().inSheet);
  EXPECT_EQ(container().read(queryProvider(QueryTag::proxies)), QString());
  tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
  settle();
  tester.pumpAndSettle();
  EXPECT_EQ(tester.findState<ProxiesViewState>(), nullptr);
  EXPECT_EQ(container().read(queryProvider(QueryTag::proxies)), u"hk"_s);
}

}  // namespace
}  // namespace ov::testing
