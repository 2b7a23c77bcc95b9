// The connections list over what the real HarbexCore reports: three tunnels through its mixed
// port to a loopback origin show as rows "127.0.0.1:<port>" under their minute's header with its
// count; a tunnel that ends is closed at the next poll and keeps its row.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/ui/connection_list.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "tests/app/providers/assembly/assembly_fixture.h"
#include "tests/app/request/loopback_server.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

class CoreConnectionListFixture : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    clock.setWallMicros(RealClock().nowMicros());
    clockScope = std::make_unique<ScopedAppClock>(clock);
    placeGeodataFiles();
    startAndInitCore();
    const QString path = appPath().getProfilePath(401);
    safeWriteAsString(path, QStringLiteral("proxies: []\nrules:\n  - MATCH,DIRECT\n"));
    run(controller->setupConfig(SetupParams{SetupBase{path, QString()}, {}, CoreOptions{}}));
    mixedPort = freePort();
    UpdateParams update;
    update.mixedPort = mixedPort;
    run(service->rpcClient().invoke(CoreMethod::configUpdate, {toJson(update), std::nullopt, std::nullopt}));
    run(service->startListener());
    ASSERT_TRUE(pumpUntil([&] { return listensOn(mixedPort); }, 10000));
    origin.routes.insert("/stall", {QByteArray(), false});
  }
  void TearDown() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::FocusManager::instance().rootScope().requestFocus();
    for (auto& t : tunnels) t->abort();
    rows.reset();
    notifier.dispose();
    AssemblyFixture::TearDown();
    clockScope.reset();
  }

  // A CONNECT tunnel through the mixed port to the origin, held open.
  void openTunnel() {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, mixedPort);
    ASSERT_TRUE(socket->waitForConnected(5000));
    const QByteArray target = "127.0.0.1:" + QByteArray::number(origin.port());
    socket->write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(pumpUntil([&] {
      answer += socket->readAll();
      return answer.contains("\r\n\r\n");
    }, 10000));
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    tunnels.push_back(std::move(socket));
  }
  // One poll as the page runs it: the core's list into the log, the log into the rows.
  void poll() {
    const QList<TrackerInfo> list = run(service->getConnectionsWith([](const QList<TrackerInfo>& l) { return l; }));
    log = log.sync(list, DateTime::now());
    rows->update(log);
    tester.pumpAndSettle();
  }
  void show() {
    auto l = tk::make<ConnectionList>(*rows, notifier, scroll);
    l->row.title = QStringLiteral("Connections");
    l->onFollow = [this] { rows->follow(log); };
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    app->home = l;
    app->navigatorKey = tavik::rootNavigatorKey();
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(tk::make<AppLocalizationsRoot>(app, [] { return QList<Locale>{Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  // The texts of every leaf of the semantics tree, top to bottom.
  QList<QString> texts() {
    QList<std::pair<double, QString>> found;
    std::function<void(const tk::SemanticsNode&)> walk = [&](const tk::SemanticsNode& n) {
      if (n.children.empty() && !n.label.isEmpty()) found.append({n.rect.top(), n.label});
      for (const tk::SemanticsNode& c : n.children) walk(c);
    };
    walk(tk::buildSemanticsTree(tester.view().renderView()));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QString> out;
    for (const auto& [top, label] : found) out.append(label);
    return out;
  }

  std::unique_ptr<ScopedAppClock> clockScope;
  quint16 mixedPort = 0;
  ov::test::LoopbackServer origin;
  std::vector<std::unique_ptr<QTcpSocket>> tunnels;
  StaggeredNotifier notifier;
  std::unique_ptr<ConnectionRows> rows = std::make_unique<ConnectionRows>(ConnectionRows::Hooks{
      .later = [this](std::function<void()> f) { notifier.schedule(std::move(f)); },
      .prod = [this] { notifier.notify(); },
      .afterFrame = [](std::function<void()> f) {
        tk::Scheduler::instance().addPostFrameCallback([f = std::move(f)](tk::Duration) { f(); });
      },
      .now = [] { return DateTime::now(); }});
  ConnectionLog log;
  tk::ScrollControllerRef scroll = std::make_shared<tk::ScrollController>();
  tk::ViewTester tester{QSizeF(400, 600)};
};

TEST_F(CoreConnectionListFixture, TunnelsThroughTheMixedPortShowUnderTheirMinute) {
  show();
  for (int i = 0; i < 3; ++i) openTunnel();
  poll();
  ASSERT_EQ(rows->counts().active, 3) << "the core lists the three tunnels";
  const QString title = QStringLiteral("127.0.0.1:") + QString::number(origin.port());
  qsizetype rowsShown = 0, headerCount = 0;
  for (const QString& text : texts()) {
    if (text.startsWith(title + u'\n')) ++rowsShown;
    // A header reads "HH:MM  n" (or "MM-DD HH:MM  n" on another day).
    const QStringList parts = text.split(QStringLiteral("  "));
    if (parts.size() == 2 && parts[0].contains(u':') && !text.contains(u'\n')) headerCount += parts[1].toLongLong();
  }
  EXPECT_EQ(rowsShown, 3) << texts().join(" | ").toStdString();
  EXPECT_EQ(headerCount, 3) << "the minute headers count the rows";
  const QList<QString> shown = texts();
  const auto firstRow = std::find_if(shown.begin(), shown.end(), [&](const QString& t) { return t.startsWith(title); });
  const auto firstHeader = std::find_if(shown.begin(), shown.end(), [](const QString& t) {
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d  \\d$")).match(t).hasMatch();
  });
  EXPECT_LT(firstHeader - shown.begin(), firstRow - shown.begin()) << "a header stands above its rows";

  // A tunnel that ends is closed at the next poll once the core no longer lists it; its row stays.
  tunnels.back()->abort();
  tunnels.pop_back();
  ASSERT_TRUE(pumpUntil([&] {
    clock.advance(std::chrono::seconds(2));  // past the grace an unlisted connection gets
    poll();
    return rows->counts().active == 2;
  }, 20000));
  EXPECT_EQ(rows->counts().all, 3);
  EXPECT_EQ(rows->shownCount(), 3);
}

}  // namespace
}  // namespace ov
