// The core's events about connections and delay tests, read by the program's own event
// dispatch: a "request" event when a connection is routed, "requestTraffic" with its byte
// counts and its end, and a "delay" event for every delay outcome the core records.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <QHash>
#include <QSet>

#include "app/core/core_event_manager.h"
#include "core_fixture.h"

namespace ovcoretest {
namespace {

// What the program's listener was handed for each event.
struct Heard : ov::CoreEventListener {
  std::vector<ov::TrackerInfo> requests;
  QHash<QString, ov::TrafficFigures> traffic;
  QSet<QString> closed;
  QHash<QString, std::optional<ov::TrackerInfo>> closingRecords;
  std::vector<ov::Delay> delays;
  void onRequest(const ov::TrackerInfo& info) override { requests.push_back(info); }
  void onRequestTraffic(const QHash<QString, ov::TrafficFigures>& figures) override { traffic.insert(figures); }
  void onRequestsClosed(const QList<ov::ClosedRequest>& items) override {
    for (const ov::ClosedRequest& c : items) {
      closed.insert(c.id);
      closingRecords.insert(c.id, c.record);
    }
  }
  void onDelay(const ov::Delay& delay) override { delays.push_back(delay); }
};

// Hands the core's event to the program's dispatch as the program's pipe client would.
void dispatch(Heard& heard, const std::string& type, const Json& data) {
  const auto event = ov::fromJson<ov::CoreEvent>(ov::Json::parse(Json{{"type", type}, {"data", data}}.dump()));
  ov::CoreEventManager::dispatchTo(heard, event);
}

// Reads "requestTraffic" events into `heard` until `done` holds.
template <class Done>
void trafficUntil(PipeHarness& pipe, Heard& heard, Done done) {
  while (!done()) dispatch(heard, "requestTraffic", pipe.event("requestTraffic"));
}

// The closing item of "requestTraffic" for connection `id`: its whole record.
Json closingItem(PipeHarness& pipe, const std::string& id) {
  while (true)
    for (const Json& item : pipe.event("requestTraffic"))
      if (item["id"] == id && item["closed"] == true) return item;
}

// A connection's set-up, its failure and how it ended reach the program in its closing record
// (a failure also in its request record, told again):
// a refused upstream, one that closes first, a close from the program, a proxy slow to answer.
TEST_F(CoreTest, TheClosingRecordTellsHowAConnectionFailedOrEnded) {
  // An HTTP proxy that answers the CONNECT a second late, then holds the tunnel until the
  // core ends it.
  LoopbackServer slowProxy([](int fd) {
    readHead(fd);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    readAll(fd);
  });
  EchoServer echo;
  setup("proxies:\n  - {name: slow, type: http, server: 127.0.0.1, port: " + std::to_string(slowProxy.port()) +
        "}\nrules:\n  - DOMAIN,slow.test,slow\n  - MATCH,DIRECT\n");
  const auto told = [&] { return pipe.event("request")["id"].get<std::string>(); };

  // Refused: never carried.
  EXPECT_EQ(tunnel(port, "127.0.0.1:" + std::to_string(freePort())).second, "HTTP/1.1 502 Bad Gateway");
  Json item = closingItem(pipe, told());
  EXPECT_EQ(item["failure"]["kind"], "refused") << item;
  EXPECT_NE(item["failure"]["message"].get<std::string>().find("refused"), std::string::npos) << item;
  EXPECT_EQ(item["end"]["reason"], "failed") << item;
  EXPECT_EQ(item["end"]["endedAt"], item["closedAt"]) << item;
  ASSERT_TRUE(item["timing"]["dialEnd"].is_number()) << item;
  EXPECT_LE(item["timing"]["routed"].get<int64_t>(), item["timing"]["dialStart"].get<int64_t>()) << item;
  EXPECT_LE(item["timing"]["dialStart"].get<int64_t>(), item["timing"]["dialEnd"].get<int64_t>()) << item;
  // Told again as a request once the dial failed, with the same failure.
  const Json again = pipe.event("request");
  EXPECT_EQ(again["id"], item["id"]) << again;
  EXPECT_EQ(again["failure"], item["failure"]) << again;

  // The upstream closes first (the sink, after its answer); the client later.
  auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
  ASSERT_GE(fd, 0) << status;
  std::string id = told();
  sendAll(fd, "GET /first HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(readAll(fd).find("sink:/first"), std::string::npos);
  close(fd);
  item = closingItem(pipe, id);
  EXPECT_EQ(item["end"]["reason"], "remote") << item;
  EXPECT_FALSE(item.contains("failure")) << item;
  EXPECT_EQ(item["metadata"]["destinationPort"], std::to_string(sink.port())) << item;
  EXPECT_EQ(item["timing"]["connected"], item["timing"]["dialEnd"]) << item;  // straight: the connect is the dial

  // Closed from the program while both ends hold it open.
  std::tie(fd, status) = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  id = told();
  EXPECT_EQ(exchange(fd, "ping"), "ping");
  pipe.result("connection.close", {{"id", id}});
  item = closingItem(pipe, id);
  EXPECT_EQ(item["end"]["reason"], "core") << item;
  EXPECT_EQ(item["upload"], 4) << item;
  close(fd);

  // Through a proxy that answers its handshake a second late; the client closes first.
  std::tie(fd, status) = tunnel(port, "slow.test:80");
  ASSERT_GE(fd, 0) << status;
  id = told();
  close(fd);
  item = closingItem(pipe, id);
  const Json& timing = item["timing"];
  ASSERT_TRUE(timing["dialStart"].is_number() && timing["dialEnd"].is_number()) << item;
  EXPECT_GE(timing["dialEnd"].get<int64_t>() - timing["dialStart"].get<int64_t>(), 1'000'000) << item;
  EXPECT_EQ(item["end"]["reason"], "local") << item;
  EXPECT_EQ(item["chains"], Json::array({"slow"})) << item;
  EXPECT_TRUE(timing["dnsStart"].is_null()) << item;  // the rules asked for no address
}

TEST_F(CoreTest, ConnectionsAreToldAsRequestsWithTheirTrafficAndTheirEnd) {
  setup("rules:\n  - DOMAIN-SUFFIX,localhost,DIRECT\n  - MATCH,REJECT\n");
  Heard heard;
  auto [fd, status] = tunnel(port, "localhost:" + std::to_string(sink.port()));
  ASSERT_GE(fd, 0) << status;
  const std::string request = "GET /told HTTP/1.1\r\nHost: localhost\r\n\r\n";
  sendAll(fd, request);
  const std::string answer = readAll(fd);  // the sink closes; the client's side stays open
  ASSERT_NE(answer.find("sink:/told"), std::string::npos);

  dispatch(heard, "request", pipe.event("request"));
  ASSERT_EQ(heard.requests.size(), 1u);
  const ov::TrackerInfo& told = heard.requests.front();
  EXPECT_EQ(told.metadata.host, QStringLiteral("localhost"));
  EXPECT_EQ(told.rule, QStringLiteral("DOMAIN-SUFFIX"));
  EXPECT_EQ(told.chains, QList<QString>{QStringLiteral("DIRECT")});
  EXPECT_TRUE(told.isOpen());
  EXPECT_FALSE(told.failure.has_value());
  const Json listed = connectionTo("localhost");
  ASSERT_FALSE(listed.is_null());
  EXPECT_EQ(told.id.toStdString(), listed["id"]);  // the same id as connection.list

  // The counts arrive while it is open, then its end with the final counts.
  trafficUntil(pipe, heard, [&] {
    const auto it = heard.traffic.constFind(told.id);
    return it != heard.traffic.cend() && it->download == qint64(answer.size());
  });
  EXPECT_EQ(heard.traffic[told.id].upload, qint64(request.size()));
  EXPECT_FALSE(heard.closed.contains(told.id));
  close(fd);
  trafficUntil(pipe, heard, [&] { return heard.closed.contains(told.id); });
  EXPECT_EQ(heard.traffic[told.id].download, qint64(answer.size()));
  // The close carries the core's record: who ended it, when, and the set-up's moments.
  const std::optional<ov::TrackerInfo> record = heard.closingRecords.value(told.id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->id, told.id);
  ASSERT_TRUE(record->closedAt && record->end && record->timing);
  EXPECT_EQ(record->end->reason, ov::ConnectionEndReason::remote);
  EXPECT_EQ(record->end->endedAt, *record->closedAt);
  EXPECT_GE(*record->closedAt, told.start);
  EXPECT_FALSE(record->failure.has_value());
  EXPECT_TRUE(record->timing->dialEnd.has_value());

  // A refused connection is a request too, with the refusal's chain; an event with no change
  // is not sent, so nothing more comes for the first one.
  EXPECT_EQ(tunnel(port, "refused.test:443").second, "HTTP/1.1 403 Forbidden");
  dispatch(heard, "request", pipe.event("request"));
  ASSERT_EQ(heard.requests.size(), 2u);
  EXPECT_EQ(heard.requests.back().metadata.host, QStringLiteral("refused.test"));
  EXPECT_EQ(heard.requests.back().chains, QList<QString>{QStringLiteral("REJECT")});
  trafficUntil(pipe, heard, [&] { return heard.closed.contains(heard.requests.back().id); });
  for (const Json& late : pipe.takeEvents("requestTraffic"))
    for (const Json& item : late) EXPECT_NE(item["id"], told.id.toStdString()) << late;
}

// A route the core cannot carry fails at once, and the program hears why in the connection's
// record: a kind it does not speak, a chain hop it cannot lay over another, UDP where the route
// does not carry it. No upstream is reached, so none runs.
TEST_F(CoreTest, ARouteTheCoreCannotCarryIsToldWithTheReason) {
  struct Case {
    const char* choice;
    bool udp;
    std::string reason;
  };
  const Case cases[] = {
      {"hy", false, "unsupported kind \"hysteria\" of proxy hy"},
      {"RelayOverSs", false, "proxy s (ss) is not spoken as a later hop of a chain"},
      {"RelayFromHy", false, "unsupported kind \"hysteria\" of proxy hy"},
      {"h", true, "UDP through http proxy h is not supported"},
      {"noudp", true, "proxy noudp does not carry UDP (its \"udp\" is off)"},
      {"RelayToTrojan", true, "UDP through a chain ending in trojan proxy t is not spoken"},
  };
  setup("proxies:\n"
        "  - {name: hy, type: hysteria, server: 127.0.0.1, port: 1, auth-str: p}\n"
        "  - {name: t, type: trojan, server: 127.0.0.1, port: 1, password: p, udp: true}\n"
        "  - {name: s, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: p}\n"
        "  - {name: h, type: http, server: 127.0.0.1, port: 1}\n"
        "  - {name: noudp, type: socks5, server: 127.0.0.1, port: 1, udp: false}\n"
        "proxy-groups:\n"
        "  - {name: RelayOverSs, type: relay, proxies: [t, s]}\n"
        "  - {name: RelayFromHy, type: relay, proxies: [hy, t]}\n"
        "  - {name: RelayToTrojan, type: relay, proxies: [t, t]}\n"
        "  - {name: Pick, type: select, proxies: [hy, RelayOverSs, RelayFromHy, h, noudp, RelayToTrojan]}\n"
        "rules:\n  - MATCH,Pick\n");
  UdpEcho echo;
  Heard heard;
  for (const Case& c : cases) {
    pipe.result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", c.choice}});
    if (c.udp) {
      UdpAssociationClient client(port);
      client.send(echo.port(), "lost");
      EXPECT_EQ(client.receive(), "") << c.choice;
    } else {
      EXPECT_EQ(tunnel(port, "127.0.0.1:" + std::to_string(sink.port())).second, "HTTP/1.1 502 Bad Gateway") << c.choice;
    }
    dispatch(heard, "request", pipe.event("request"));
    const ov::TrackerInfo& told = heard.requests.back();
    EXPECT_EQ(told.metadata.network, QString::fromLatin1(c.udp ? "udp" : "tcp")) << c.choice;
    EXPECT_EQ(told.chains.back(), QStringLiteral("Pick")) << c.choice;
    ASSERT_TRUE(told.failure.has_value()) << c.choice;
    EXPECT_EQ(told.failure->kind, ov::ConnectionFailureKind::other) << c.choice;
    EXPECT_EQ(told.failure->message.toStdString(), c.reason) << c.choice;
    trafficUntil(pipe, heard, [&] { return heard.closed.contains(told.id); });
  }
  EXPECT_EQ(echo.count(), 0);
  EXPECT_EQ(sink.requests(), 0);
}

TEST_F(CoreTest, EveryDelayOutcomeIsToldAsADelayEvent) {
  const uint16_t socksPort = freePort(), deadPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  const std::string health = sinkUrl("127.0.0.1", "/health");
  setup("proxies:\n"
        "  - {name: live, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "proxy-groups:\n  - {name: Fb, type: fallback, proxies: [dead, live], url: '" + health + "', interval: 300}\n"
        "rules:\n  - MATCH,Fb\n");
  Heard heard;
  // The group's health check tests both members on its own URL.
  while (heard.delays.size() < 2) dispatch(heard, "delay", pipe.event("delay"));
  std::map<QString, std::optional<qint64>> checked;
  for (const auto& d : heard.delays) {
    EXPECT_EQ(d.url.toStdString(), health);
    checked[d.name] = d.value;
  }
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[QStringLiteral("dead")], -2) << "a failed check is told as failed";
  ASSERT_TRUE(checked[QStringLiteral("live")].has_value());
  EXPECT_GE(*checked[QStringLiteral("live")], 0);

  // A test the program asks for is told as well, with the URL it asked on.
  const std::string url = sinkUrl("127.0.0.1", "/asked");
  const Json answer = pipe.result("proxy.testDelay", {{"proxy-name", "live"}, {"test-url", url}, {"timeout", 3000}});
  heard.delays.clear();
  dispatch(heard, "delay", pipe.event("delay"));
  while (heard.delays.back().url.toStdString() != url) dispatch(heard, "delay", pipe.event("delay"));
  EXPECT_EQ(heard.delays.back().name, QStringLiteral("live"));
  EXPECT_EQ(heard.delays.back().value, answer["value"].get<qint64>());
}

// A test that measured nothing, of a proxy or of a group leading to it, answers -1 when its
// time-out ended it (an upstream or destination that accepts and never answers) and -2 when it
// failed before (a closed port, a refusal); the delay event says the same, as the program reads
// both.
TEST_F(CoreTest, ATestThatMeasuresNothingIsToldAsTimedOutOrFailedInItsAnswerAndItsEvent) {
  Holder silent;
  const uint16_t closedPort = freePort();
  setup("proxies:\n"
        "  - {name: closed, type: socks5, server: 127.0.0.1, port: " + std::to_string(closedPort) + "}\n"
        "  - {name: silent, type: socks5, server: 127.0.0.1, port: " + std::to_string(silent.port()) + "}\n"
        "proxy-groups:\n"
        "  - {name: ToClosed, type: select, proxies: [closed]}\n"
        "  - {name: ToSilent, type: select, proxies: [silent]}\n"
        "rules:\n  - MATCH,DIRECT\n");
  const std::string reachable = sinkUrl("127.0.0.1", "/t");
  const std::string unanswered = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  struct Case {
    const char* name;
    std::string url;
    qint64 told;
    bool recorded;  // a proxy or group of the configuration: its outcome is an event too
  };
  const Case cases[] = {
      {"closed", reachable, -2, true}, {"ToClosed", reachable, -2, true}, {"REJECT", reachable, -2, false},
      {"silent", reachable, -1, true}, {"ToSilent", reachable, -1, true}, {"DIRECT", unanswered, -1, false},
  };
  Heard heard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = pipe.result("proxy.testDelay", {{"proxy-name", c.name}, {"test-url", c.url}, {"timeout", 300}});
    EXPECT_EQ(ov::Delay::fromJson(ov::Json::parse(answer.dump())).value, c.told) << answer;
    if (!c.recorded) continue;
    heard.delays.clear();
    while (heard.delays.empty() || heard.delays.back().name.toStdString() != c.name) dispatch(heard, "delay", pipe.event("delay"));
    EXPECT_EQ(heard.delays.back().url.toStdString(), c.url);
    EXPECT_EQ(heard.delays.back().value, c.told);
  }
  EXPECT_EQ(sink.requests(), 0);
}

}  // namespace
}  // namespace ovcoretest
