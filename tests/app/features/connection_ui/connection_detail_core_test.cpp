// The connection detail of connections the real HarbexCore made: curl-like requests through its
// mixed port, routed through a select group, a url-test group and a SOCKS5 node; the detail
// shows the path with the groups' types and the node's delay, the open connection's running
// status, the end the core gave a connection it closed, and a refused dial's failure.
#include <QTcpServer>
#include <QTcpSocket>

#include "app/core/rpc_records.h"
#include "app/providers/proxy_view_state.h"
#include "app/features/connection/ui/connection_detail.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"

namespace ov::testing {
namespace {

// What the core's events said about connections.
struct SeenRequests final : CoreEventListener {
  // Closed requests pile up for the whole test and are not cleared, so a lookup has to match on
  // something particular to its connection, such as its id or destination port.
  void onRequestsClosed(const QList<ClosedRequest>& items) override { closed.append(items); }
  // Gives the first closed request that matches. Entries without a record are skipped before match
  // is called, so a matcher can read the tracker freely.
  std::optional<TrackerInfo> closedRecord(const std::function<bool(const TrackerInfo&)>& match) const {
    for (const ClosedRequest& c : closed)
      if (c.record && match(*c.record)) return c.record;
    return std::nullopt;
  }
  QList<ClosedRequest> closed;
};

class DetailCoreTest : public ProxiesViewFixture {
 protected:
  void SetUp() override {
    ProxiesViewFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // steps below would run on a core that did not come up.
    if (HasFatalFailure()) return;
    refused = refusedPort();
    // The tests look this request up among the live connections, so its route must leave the
    // exchange open.
    origin.routes.insert("/stall", {QByteArray(), false});
    // Requests to the refused port match the first rule and go DIRECT; all others fall to MATCH
    // and go through Proxy, Auto and p1. MATCH must stay last or it would take the refused port
    // too. Auto holds p1 alone, which makes the chain predictable. The two arg calls apply only to
    // the last literal, so the text from socksProxies is not touched by them.
    loadProfile(QStringLiteral("find-process-mode: always\n") + socksProxies(2) +
                QStringLiteral("proxy-groups:\n"
                               "  - {name: Auto, type: url-test, proxies: [p1], url: '%1', interval: 600}\n"
                               "  - {name: Proxy, type: select, proxies: [Auto, DIRECT]}\n"
                               "rules:\n"
                               "  - DST-PORT,%2,DIRECT\n"
                               "  - MATCH,Proxy\n")
                    .arg(originUrl("/ok"))
                    .arg(refused));
    UpdateParams update;
    mixedPort = freePort();
    update.mixedPort = mixedPort;
    update.findProcessMode = FindProcessMode::always;
    // The port is set before the listener starts, so that the listener opens on mixedPort, where
    // requestThrough connects.
    run(service->rpcClient().invoke(CoreMethod::configUpdate, {toJson(update), std::nullopt, std::nullopt}));
    run(service->startListener());
    readGroups();
    events->addListener(&seen);
  }
  void TearDown() override {
    // The listener goes first, while the event source and seen both still exist. Connections that
    // end because the sockets are dropped next are then no longer recorded.
    events->removeListener(&seen);
    sockets.clear();
    ProxiesViewFixture::TearDown();
  }

  static quint16 refusedPort() {
    // Listening without a port lets the system pick an unused one. The number is read before the
    // probe is destroyed, as the return value is evaluated first.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();  // closed again when the probe goes: connecting is refused
  }
  // A plain-HTTP proxy request through the mixed port; the socket stays open.
  void requestThrough(const QByteArray& url) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, mixedPort);
    // A failed assertion leaves only this helper. The calling test goes on and fails later, when
    // it finds no matching connection.
    ASSERT_TRUE(pumpUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 10000));
    const QByteArray host = QUrl(QString::fromLatin1(url)).authority().toLatin1();
    socket->write("GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    socket->flush();
    // Ownership moves to the fixture, because destroying the socket on return would end the
    // connection under test.
    sockets.push_back(std::move(socket));
  }
  QList<TrackerInfo> live() {
    return run(service->getConnectionsWith([](const QList<TrackerInfo>& list) { return list; }));
  }
  std::optional<TrackerInfo> liveTo(const QString& port) {
    // The request has only been written at this point and the core may not list it yet, so the
    // lookup is repeated up to 100 times with 100 ms between, about ten seconds. An empty result
    // means it never appeared.
    for (int i = 0; i < 100; ++i) {
      for (const TrackerInfo& info : live())
        if (info.metadata.destinationPort == port) return info;
      advance(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  // The detail in the page's scopes, with a close action that asks the core.
  void showDetail(const TrackerInfo& info, tk::Brightness brightness = tk::Brightness::light) {
    TrackerMenuActions actions;
    // The action only notes the id, so pressing the button leaves the real connection open and the
    // test can check which one was asked for.
    actions.close = [this](const TrackerInfo& i) { closing.append(i.id); };
    show(tk::make<TrackerClock>(tk::make<TrackerMenuScope>(actions, tk::make<TrackerInfoDetailView>(info, true))), brightness);
  }
  bool tapSegment(const QString& label) {
    return tapWhere([&](const tk::SemanticsNode& n) { return n.isButton && n.label == label; });
  }
  QString labels() {
    QStringList out;
    for (const tk::SemanticsNode* n : all([](const tk::SemanticsNode& n) { return !n.label.isEmpty(); }, tree())) out << n->label;
    return out.join(QStringLiteral(" | "));
  }

  SeenRequests seen;
  quint16 mixedPort = 0;
  quint16 refused = 0;
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  QList<QString> closing;
};

TEST_F(DetailCoreTest, AChainThroughASelectAndAUrlTestGroupShowsTheProcessRuleGroupsAndTheNodeWithItsDelay) {
  QList<Group> tested;
  for (const Group& g : container().read(groupsProvider))
    if (g.name == u"Auto"_qs) tested.append(g);
  ASSERT_EQ(tested.size(), 1);
  run(proxies().delayTestGroups(tested));
  // A delay is stored per node and test URL, so the key must use the same URL the profile gives to
  // Auto.
  const std::optional<qint64> delay = container().read(delayProvider(DelayKey{u"p1"_qs, originUrl("/ok")}));
  ASSERT_TRUE(delay && *delay > 0) << "the url-test group's node was measured";

  requestThrough(origin.url("/stall"));
  const std::optional<TrackerInfo> info = liveTo(QString::number(origin.port()));
  ASSERT_TRUE(info) << "the core lists the open connection";
  // Chains run from the node outwards: p1 first, then the group that chose it, then the group the
  // rule named.
  ASSERT_EQ(info->chains, (QList<QString>{u"p1"_qs, u"Auto"_qs, u"Proxy"_qs}));
  ASSERT_FALSE(info->metadata.process.isEmpty()) << "find-process-mode always names the test's own process";

  resize(QSizeF(800, 1000));
  showDetail(*info);
  // The timeline ends with the open connection's running status.
  EXPECT_TRUE(shows(u"URLTest"_qs)) << labels().toStdString();
  EXPECT_TRUE(shows(QStringLiteral("Delay %1 ms").arg(*delay))) << labels().toStdString();
  const std::vector<const tk::SemanticsNode*> active =
      all([](const tk::SemanticsNode& n) { return n.label.startsWith(u"Active "_qs); }, tree());
  ASSERT_FALSE(active.empty()) << labels().toStdString();
  // Real time passes between the request and the frame, so only the form is checked, for example
  // "Active 0:03".
  EXPECT_TRUE(QRegularExpression(u"^Active \\d+:\\d\\d$"_qs).match(active.back()->label).hasMatch()) << active.back()->label.toStdString();

  ASSERT_TRUE(tapSegment(u"Info"_qs));
  settle();
  for (const QString& text : {u"Process"_qs, info->metadata.process, u"Rule"_qs, u"Proxy group"_qs, u"Proxy"_qs, u"Selector"_qs,
                              u"Auto"_qs, u"URLTest"_qs, u"Node"_qs, u"p1"_qs, QStringLiteral("%1 ms").arg(*delay)})
    EXPECT_TRUE(shows(text)) << text.toStdString() << " in " << labels().toStdString();
  // The core reports no DNS mode, GeoIP or ASN: those rows stay hidden.
  for (const QString& hidden : {u"DNS mode"_qs, u"Destination GeoIP"_qs, u"Destination IP ASN"_qs})
    EXPECT_FALSE(shows(hidden)) << hidden.toStdString();

  ASSERT_TRUE(tapButton(u"Close connection"_qs));
  EXPECT_EQ(closing, (QList<QString>{info->id})) << "the page's close action, for this connection";
}

TEST_F(DetailCoreTest, AConnectionTheCoreClosedEndsWithItsReason) {
  requestThrough(origin.url("/stall"));
  const std::optional<TrackerInfo> info = liveTo(QString::number(origin.port()));
  ASSERT_TRUE(info);
  run(service->closeConnection(info->id));
  std::optional<TrackerInfo> record;
  // The predicate assigns record as it searches, so the match is still at hand once the wait ends.
  // The wait is needed because the closing is reported by an event and not by the closeConnection
  // call.
  ASSERT_TRUE(pumpUntil([&] { return (record = seen.closedRecord([&](const TrackerInfo& r) { return r.id == info->id; })).has_value(); }, 20000));
  ASSERT_TRUE(record->end);
  EXPECT_EQ(record->end->reason, ConnectionEndReason::core);

  showDetail(*record);
  const std::vector<const tk::SemanticsNode*> closed =
      all([](const tk::SemanticsNode& n) { return n.label.startsWith(u"Closed "_qs); }, tree());
  ASSERT_FALSE(closed.empty()) << labels().toStdString();
  EXPECT_TRUE(shows(u"Closed by the Core"_qs)) << labels().toStdString();
  // showDetail still supplies a close action here, so the button is missing because of the
  // record's end and not for want of a handler.
  EXPECT_FALSE(tapButton(u"Close connection"_qs)) << "a closed connection offers no close";
}

TEST_F(DetailCoreTest, ARefusedDialShowsItsFailure) {
  requestThrough("http://127.0.0.1:" + QByteArray::number(refused) + "/");
  std::optional<TrackerInfo> record;
  ASSERT_TRUE(pumpUntil([&] {
    // This connection was never looked up live, so its id is unknown; the destination port
    // identifies it, as nothing else in the test dials that port.
    return (record = seen.closedRecord([&](const TrackerInfo& r) { return r.metadata.destinationPort == QString::number(refused); }))
        .has_value();
  }, 20000));
  ASSERT_TRUE(record->failure);
  EXPECT_EQ(record->failure->kind, ConnectionFailureKind::refused);

  showDetail(*record);
  EXPECT_TRUE(shows(u"Refused"_qs)) << "the connection row's failure chip: " << labels().toStdString();
  ASSERT_TRUE(tapSegment(u"Info"_qs));
  settle();
  EXPECT_TRUE(shows(u"Failed"_qs)) << labels().toStdString();
  EXPECT_TRUE(shows(u"Refused"_qs));
  EXPECT_TRUE(shows(u"DIRECT"_qs)) << "the direct chain's one name shows as a node";
}

}  // namespace
}  // namespace ov::testing
