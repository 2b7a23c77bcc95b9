// WireGuard upstreams: reading the entry, and TCP and UDP through Debian's wireguard-go in a
// namespace, with the failures a user reads.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <chrono>
#include <functional>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/outbound/wireguard/wg_device.h"
#include "harness.h"
#include "wg_peer.h"

namespace {

namespace asio = boost::asio;
using namespace ovwgtest;
using ovplat::core::DialError;
using ovplat::core::ProxyDef;

// One pair for the whole process, made on the first call. The server is told the public half when
// the suite starts, so the entries built later must carry the private half of the same pair; a
// fresh pair per call would never be let in.
const KeyPair& clientKeys() {
  static const KeyPair keys = makeKeys();
  return keys;
}

// One proxy entry (a YAML flow mapping's inside) read as the core reads it.
ProxyDef proxyOf(const std::string& entry) {
  // The entry lands inside the braces, so it must be written as flow-mapping fields. The fixed
  // name wg is what the failure texts repeat ("wireguard wg: ..."). A ConfigError from parseConfig
  // passes through to the caller, which the malformed-key test relies on.
  return ovplat::core::parseConfig("proxies:\n  - {name: wg, type: wireguard, " + entry + "}\n").proxies.at(0);
}

// The address and port are the peer's inside its namespace, so an entry made here connects only
// from a thread that has entered it. The quotes keep the Base64 keys plain YAML strings. The port
// repeats kPeerPort as text and must change with it.
std::string topLevel(const std::string& serverPublic, const std::string& psk, const std::string& privateKey) {
  return "server: 127.0.0.1, port: 51820, private-key: '" + privateKey + "', public-key: '" + serverPublic + "', pre-shared-key: '" +
         psk + "', ip: 10.66.0.2/32, mtu: 1408, udp: true, allowed-ips: ['0.0.0.0/0'], reserved: [0, 0, 0]";
}

// Runs `work` on a loop until it and everything it left (the tunnel, its timers) are over, at
// most `bound`: whether the loop came to its end.
bool runUntilQuiet(asio::io_context& io, std::function<asio::awaitable<void>()> work, std::chrono::seconds bound = std::chrono::seconds(60)) {
  // asio::detached drops an exception that leaves the coroutine. Work that wants to report a
  // failure has to catch it and store it, as the tests do with DialError.
  asio::co_spawn(io, std::move(work), asio::detached);
  io.run_for(bound);
  // run_for returns either when no work is left or when the bound has passed, and only the first
  // leaves the loop stopped. A timer still pending after 60 s therefore gives false.
  return io.stopped();
}

// The tests share one server process and one namespace, so sessions and handshake times on the
// server carry over from test to test. restart() keeps the keys, so entries built from
// peer->server stay valid after it.
class WireguardPeer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    psk = makePresharedKey();
    peer = new WgPeer(clientKeys().publicKey, psk);
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  // Sockets belong to the namespace their thread is in when they are made. The tests run their
  // loops on this same thread, so the tunnel's sockets reach the server's loopback address.
  void SetUp() override { peer->enter(); }
  void TearDown() override {
    peer->leave();
    // The attempt time is global and two tests lower it to 2 s. Resetting it here puts it back
    // even when an ASSERT ends a test early.
    ovplat::core::wireguard::setHandshakeAttemptTime(std::chrono::seconds(90));
  }
  static inline WgPeer* peer = nullptr;
  static inline std::string psk;
};

TEST_F(WireguardPeer, TcpDownloadAndUdpExchangeGoThroughTheTunnel) {
  const std::string single = topLevel(peer->server.publicKey, psk, clientKeys().privateKey);
  const std::string listed = "private-key: '" + clientKeys().privateKey + "', ip: 10.66.0.2, udp: true, peers: [{server: 127.0.0.1, port: 51820, public-key: '" +
                             peer->server.publicKey + "', pre-shared-key: '" + psk + "', allowed-ips: ['10.66.0.0/24']}]";
  for (const std::string& entry : {single, listed}) {
    SCOPED_TRACE(entry);
    const ProxyDef proxy = proxyOf(entry);
    asio::io_context io;
    std::string downloaded, failure, answer, answerFrom;
    const bool quiet = runUntilQuiet(io, [&]() -> asio::awaitable<void> {
      try {
        asio::ip::tcp::socket socket(io);
        co_await ovplat::core::dial(socket, &proxy, kServerTunnelIp, kBlobPort);
        // One byte more than the blob, so the read cannot finish by filling the buffer and has to
        // go on to the end of the stream. That end arrives in ec instead of as an exception. A
        // server sending too much would show as 3145729 bytes instead of 3145728.
        downloaded.resize(kBlobSize + 1);
        boost::system::error_code ec;
        const size_t n = co_await asio::async_read(socket, asio::buffer(downloaded), asio::redirect_error(asio::use_awaitable, ec));
        downloaded.resize(n);
        auto udp = co_await ovplat::core::openUdp(io.get_executor(), proxy);
        co_await udp->send(kServerTunnelIp, kEchoPort, asio::buffer(std::string_view("ping")));
        char buffer[64];
        std::string host;
        uint16_t port = 0;
        const size_t got = co_await udp->receive(asio::buffer(buffer), host, port);
        answer.assign(buffer, got);
        answerFrom = host + ":" + std::to_string(port);
        // An association left open could keep work on the loop, and the check of `quiet` below
        // expects none to remain.
        udp->close();
      } catch (const DialError& e) {
        failure = e.what();
      }
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(downloaded.size(), kBlobSize);
    EXPECT_TRUE(downloaded == blob(kBlobSize));
    EXPECT_EQ(answer, "echo:ping");
    EXPECT_EQ(answerFrom, std::string(kServerTunnelIp) + ":" + std::to_string(kEchoPort));
    EXPECT_TRUE(quiet) << "the tunnel outlived its last connection";
  }
  // Asked of the server, not of the client: zero here would mean that the traffic above had not
  // come through a WireGuard handshake.
  EXPECT_GT(peer->latestHandshake(), 0);
}

TEST_F(WireguardPeer, FailuresNameTheirCause) {
  ovplat::core::wireguard::setHandshakeAttemptTime(std::chrono::seconds(2));
  // A pair the server has never seen. Its public half serves as a wrong server key in the first
  // case, its private half as an unknown client in the second. WireGuard stays silent to both, so
  // the two share one message. A wrong pre-shared key differs: the server does respond, and the
  // client cannot authenticate the response.
  const KeyPair stranger = makeKeys();
  const struct Case {
    const char* name;
    std::string entry;
    std::string reason;
  } cases[] = {
      {"wrong public-key", topLevel(stranger.publicKey, psk, clientKeys().privateKey),
       "no handshake response in 2 s (public-key, key not authorised, UDP blocked)"},
      {"client key unknown to the server", topLevel(peer->server.publicKey, psk, stranger.privateKey),
       "no handshake response in 2 s (public-key, key not authorised, UDP blocked)"},
      {"pre-shared-key mismatch", topLevel(peer->server.publicKey, makePresharedKey(), clientKeys().privateKey), "pre-shared-key mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyDef proxy = proxyOf(c.entry);
    asio::io_context io;
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    runUntilQuiet(io, [&]() -> asio::awaitable<void> {
      try {
        asio::ip::tcp::socket socket(io);
        co_await ovplat::core::dial(socket, &proxy, kServerTunnelIp, kBlobPort);
      } catch (const DialError& e) {
        failure = e.what();
      }
    });
    EXPECT_EQ(failure, "wireguard wg: " + c.reason);
    // The time runs until the loop is quiet or its 60 s bound is reached, so it covers what the
    // failed tunnel leaves behind as well as the 2 s attempt.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

// A server that restarts knows the tunnel's keys no more: datagrams sent and not answered for
// 15 s make the tunnel handshake again, and the exchange goes on.
TEST_F(WireguardPeer, AnUnansweredTunnelHandshakesAgainAfterTheServerRestarts) {
  const ProxyDef proxy = proxyOf(topLevel(peer->server.publicKey, psk, clientKeys().privateKey));
  asio::io_context io;
  std::vector<std::string> answers;
  std::chrono::steady_clock::duration silence{};
  const bool quiet = runUntilQuiet(io, [&]() -> asio::awaitable<void> {
    auto udp = co_await ovplat::core::openUdp(io.get_executor(), proxy);
    // Receiving has its own coroutine because a ping may get no answer, and waiting for one
    // between pings would stop the sending. It holds its own copy of `udp`, since the outer
    // coroutine can end first. Only an error from receive ends the loop. Both coroutines run on
    // one thread, so `answers` needs no lock.
    asio::co_spawn(io, [&, udp]() -> asio::awaitable<void> {
      char buffer[64];
      std::string host;
      uint16_t port = 0;
      try {
        while (true) answers.emplace_back(buffer, co_await udp->receive(asio::buffer(buffer), host, port));
      } catch (const boost::system::system_error&) {
      }
    }, asio::detached);
    asio::steady_timer pause(io);
    // Pings once a second until `count` answers have come, at most `bound`.
    auto pingUntil = [&](size_t count, std::chrono::seconds bound) -> asio::awaitable<void> {
      // `count` is the total since the test began, not the number of new answers: the call with 2
      // waits for one more after the first. The conditions are looked at once per pause, so a call
      // can overrun its bound by about a second.
      const auto start = std::chrono::steady_clock::now();
      while (answers.size() < count && std::chrono::steady_clock::now() - start < bound) {
        co_await udp->send(kServerTunnelIp, kEchoPort, asio::buffer(std::string_view("ping")));
        pause.expires_after(std::chrono::seconds(1));
        co_await pause.async_wait(asio::use_awaitable);
      }
    };
    co_await pingUntil(1, std::chrono::seconds(10));
    // This call blocks the loop's thread, so no ping is sent while the server is down. The silence
    // is timed from its return.
    peer->restart();
    const auto restarted = std::chrono::steady_clock::now();
    co_await pingUntil(2, std::chrono::seconds(45));
    silence = std::chrono::steady_clock::now() - restarted;
    udp->close();
  });
  EXPECT_TRUE(quiet);
  // Exactly two: one answer before the restart and one after. Several late answers arriving
  // together within one pause would fail this.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], "echo:ping");
  // Not before 15 s of silence (the first pings went under the old keys).
  EXPECT_GE(silence, std::chrono::seconds(14));
}

// The core itself (the pipe's program side, its loop's thread in the namespace): a CONNECT
// through the proxy carries the download, and a dial that gets no handshake says why in the log.
TEST_F(WireguardPeer, TheCoreCarriesItsConnectionsAndNamesTheirFailures) {
  ovcoretest::TempDir dir;
  ovcoretest::PipeHarness pipe;
  const uint16_t port = ovcoretest::freePort();
  // Called twice on the same pipe, the second time to replace the proxy entry. The local port
  // stays the same, so the later CONNECT goes to the same place. The single MATCH rule sends every
  // connection to wg.
  auto setup = [&](const std::string& entry) {
    const std::string profile = "proxies:\n  - {name: wg, type: wireguard, " + entry + "}\nrules:\n  - MATCH,wg\n";
    pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    pipe.result("config.setup", {{"base", {{"path", dir.write("profile.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}},
                                 {"selected-map", ovcoretest::Json::object()},
                                 {"options", ovcoretest::Json::object()}});
    pipe.result("listener.start");
  };
  setup(topLevel(peer->server.publicKey, psk, clientKeys().privateKey));
  const std::string target = std::string(kServerTunnelIp) + ":" + std::to_string(kBlobPort);
  {
    const auto [fd, status] = ovcoretest::tunnel(port, target);
    ASSERT_GE(fd, 0) << status;
    const std::string down = ovcoretest::readAll(fd);
    close(fd);
    EXPECT_EQ(down.size(), kBlobSize);
    EXPECT_TRUE(down == blob(kBlobSize));
  }
  ovplat::core::wireguard::setHandshakeAttemptTime(std::chrono::seconds(2));
  // Started before the failing dial, so that its line is delivered as an event.
  pipe.result("log.start");
  // Nobody holds the private half of this new key, so the server cannot answer the handshake.
  setup(topLevel(makeKeys().publicKey, psk, clientKeys().privateKey));
  const auto [fd, status] = ovcoretest::tunnel(port, target);
  // The refusal may come as a status other than 200 or as no descriptor at all; both are accepted.
  EXPECT_EQ(status.find(" 200"), std::string::npos) << status;
  if (fd >= 0) close(fd);
  auto names = [](const ovcoretest::Json& line) {
    return line["Payload"].get<std::string>().find("via wg failed: wireguard wg: no handshake response in 2 s") != std::string::npos;
  };
  bool logged = false;
  // The line may have come in while tunnel() was waiting, so the events already collected are
  // searched before waiting for new ones.
  for (const auto& line : pipe.takeEvents("log")) logged |= names(line);
  // Each wait is for the next line (bounded by the pipe's read time-out).
  for (int i = 0; i < 50 && !logged; ++i) logged = names(pipe.event("log"));
  EXPECT_TRUE(logged);
  pipe.result("log.stop");
}

// (The core's warning, delay test and failed connection for it: core_kinds' table of what is
// not spoken.)
TEST(WireguardEntry, AmneziaOptionsAreRefusedByValidation) {
  // Everything else in the entry is well formed, so the one issue must be the option's. Problems
  // come back as a list here, not as an exception.
  const auto issues = ovplat::core::validateProxies(ovplat::core::Json::array(
      {{{"name", "wg"}, {"type", "wireguard"}, {"server", "1.2.3.4"}, {"port", 51820}, {"private-key", clientKeys().privateKey},
        {"public-key", clientKeys().publicKey}, {"ip", "10.66.0.2"}, {"amnezia-wg-option", {{"jc", 4}}}}}));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]["message"], "proxy \"wg\": amnezia-wg-option is not supported");
}

TEST(WireguardEntry, MalformedKeysRefuseTheConfiguration) {
  const std::string key = clientKeys().privateKey;
  // Ends with a comma so that each case can add its own fields. The private key doubles as a
  // public key below, because only its form is checked.
  const std::string base = "server: 1.2.3.4, port: 51820, private-key: '" + key + "', ";
  const struct Case {
    std::string entry;
    std::string complaint;
  } cases[] = {
      {"server: 1.2.3.4, port: 1, private-key: 'c2hvcnQ=', public-key: '" + key + "', ip: 10.0.0.2", "private-key must be 32 bytes in Base64"},
      {base + "public-key: '" + key + "'", "needs \"ip\" or \"ipv6\""},
      {base + "public-key: '" + key + "', ip: 10.0.0.2, reserved: [1, 2]", "reserved must be three bytes"},
      {base + "public-key: '" + key + "', ip: 10.0.0.2, reserved: 'AAAAAA=='", "reserved must be three bytes"},
      {base + "public-key: '" + key + "', ipv6: 10.0.0.2", "is not an address of its family"},
      {base + "public-key: '" + key + "', ip: 10.0.0.2, allowed-ips: ['10.0.0.0/33']", "is not a CIDR"},
      {base + "ip: 10.0.0.2, peers: [{server: a, port: 1, public-key: '" + key + "', allowed-ips: ['10.1.0.0/16']}, {server: b, port: 2, public-key: '" +
           key + "', allowed-ips: ['10.1.0.0/16']}]",
       "allowed-ips 10.1.0.0/16 is given to two peers"},
  };
  // Each entry has one flaw, such as a /33 prefix where IPv4 ends at 32, so the complaint can only
  // be about that. An accepted entry is recorded and the remaining cases still run.
  for (const auto& c : cases) {
    try {
      proxyOf(c.entry);
      ADD_FAILURE() << "taken: " << c.entry;
    } catch (const ovplat::core::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
    }
  }
  // "U4An" is the Base64 of three reserved bytes.
  EXPECT_NO_THROW(proxyOf(base + "public-key: '" + key + "', ip: 10.0.0.2, reserved: 'U4An'"));
}

}  // namespace
