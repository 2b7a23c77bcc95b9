// TUIC upstreams against the Go server on quic-go: TCP both ways under each congestion
// controller, UDP in both relay modes (fragments included), Dissociate and the next association
// on the same connection, a refused user with the server's reason (also as the mixed port's
// record), the entry's address and handshake time, heartbeats keeping a quiet relay alive and
// an idle connection closed by the server and made again; the entry's keys as read.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>

#include "core_fixture.h"
#include "harness.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/config_error.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "tuic_server_fixture.h"

namespace {

namespace asio = boost::asio;
using namespace ovtuictest;
using ovcoretest::EchoServer;
using ovcoretest::TempDir;
using ovcoretest::UdpEcho;
using ovcoretest::Json;
using ovplat::core::DialError;
using ovplat::core::ProxyDef;
using ovplat::core::Stream;
using ovplat::core::UdpOutbound;

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7) >> 3);
  return s;
}

// One event loop for the whole program, running on its own thread during the tests: a proxy's
// connection outlives its test until its idle close, and the loop must outlive the connection
// (so it is never destroyed; it is stopped after the last test).
asio::io_context& loop() {
  static auto* io = new asio::io_context;
  return *io;
}

class LoopEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _work.emplace(loop().get_executor());
    _thread = std::thread([] { loop().run(); });
  }
  void TearDown() override {
    _work.reset();
    loop().stop();
    _thread.join();
  }

private:
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> _work;
  std::thread _thread;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoopEnvironment);

class TuicTest : public ::testing::Test {
protected:
  // A tuic entry for `server` (more keys in `extra`) read as the core reads it.
  static ProxyDef proxyOf(const TuicServer& server, const std::string& extra = "", const std::string& password = kPassword) {
    static int serial = 0;
    return ovplat::core::parseConfig("proxies:\n  - {name: t" + std::to_string(++serial) + ", type: tuic, server: 127.0.0.1, port: " +
                                     std::to_string(server.port()) + ", uuid: " + kUuid + ", password: " + password +
                                     ", skip-cert-verify: true, udp: true" + (extra.empty() ? "" : ", " + extra) + "}\n")
        .proxies.at(0);
  }

  // Runs `work` on the loop to its end (a hang is bounded, not timed).
  void run(std::function<asio::awaitable<void>()> work) {
    auto done = asio::co_spawn(io, std::move(work), asio::use_future);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    done.get();
  }

  // host:port's bytes through `proxy`: `up` sent while as many are read back from the echo.
  asio::awaitable<std::string> echoed(const ProxyDef& proxy, uint16_t port, const std::string& up) {
    asio::ip::tcp::socket socket(io);
    const std::string host = "127.0.0.1";
    std::unique_ptr<Stream> stream = co_await ovplat::core::dial(socket, &proxy, host, port);
    co_return co_await exchange(*stream, up);
  }

  static asio::awaitable<std::string> exchange(Stream& stream, const std::string& up) {
    std::string down;
    // Written in pieces between reads, so neither direction's window stalls the other.
    size_t sent = 0;
    char buffer[65536];
    while (down.size() < up.size()) {
      if (sent < up.size()) {
        const size_t n = std::min<size_t>(up.size() - sent, 256 * 1024);
        co_await stream.writeAll(asio::buffer(up.data() + sent, n));
        sent += n;
      }
      while (down.size() < sent) down.append(buffer, co_await stream.readSome(asio::buffer(buffer)));
    }
    co_return down;
  }

  static asio::awaitable<void> pause(std::chrono::milliseconds time) {
    asio::steady_timer timer(co_await asio::this_coro::executor, time);
    co_await timer.async_wait(asio::use_awaitable);
  }

  // One datagram to the echo and its answer: the payload and the sender.
  static asio::awaitable<std::pair<std::string, std::string>> roundTrip(UdpOutbound& udp, uint16_t port, const std::string& payload) {
    std::string answer(70000, '\0'), host;
    uint16_t from = 0;
    const std::string to = "127.0.0.1";
    co_await udp.send(to, port, asio::buffer(payload));
    // A lost answer (on loopback, hardly) ends the association rather than hang the test.
    asio::steady_timer timeout(co_await asio::this_coro::executor, std::chrono::seconds(10));
    timeout.async_wait([&udp](boost::system::error_code ec) {
      if (!ec) udp.close();
    });
    try {
      const size_t n = co_await udp.receive(asio::buffer(answer), host, from);
      timeout.cancel();
      answer.resize(n);
      co_return std::make_pair(answer, host + ":" + std::to_string(from));
    } catch (const boost::system::system_error&) {
      co_return std::make_pair(std::string(), std::string("no answer"));
    }
  }

  TempDir dir;
  EchoServer echo;
  asio::io_context& io = loop();
};

TEST_F(TuicTest, TcpGoesBothWaysUnderEachCongestionController) {
  TuicServer server(dir);
  const std::string up = pattern(3 << 20, 1);
  const char* const variants[] = {"congestion-controller: cubic", "congestion-controller: new_reno", "congestion-controller: bbr",
                                  "reduce-rtt: true"};
  for (const char* keys : variants) {
    SCOPED_TRACE(keys);
    const ProxyDef proxy = proxyOf(server, keys);
    std::string down;
    run([&]() -> asio::awaitable<void> { down = co_await echoed(proxy, echo.port(), up); });
    EXPECT_EQ(down.size(), up.size());
    EXPECT_TRUE(down == up);
  }
  // Each proxy authenticated once, with the exporter's token.
  EXPECT_EQ(server.count("authenticated"), int(std::size(variants)));
  EXPECT_EQ(server.count("authentication failed"), 0);
}

TEST_F(TuicTest, StreamsOfOneProxyShareItsConnection) {
  TuicServer server(dir);
  const ProxyDef proxy = proxyOf(server);
  std::vector<std::string> downs(8);
  run([&]() -> asio::awaitable<void> {
    for (size_t i = 0; i < downs.size(); ++i) {
      const std::string up = pattern(4096, int(i));
      downs[i] = co_await echoed(proxy, echo.port(), up);
    }
  });
  for (size_t i = 0; i < downs.size(); ++i) EXPECT_TRUE(downs[i] == pattern(4096, int(i))) << i;
  EXPECT_EQ(server.count("connection "), 1);
  EXPECT_EQ(server.count("connect 127.0.0.1"), 8);
}

TEST_F(TuicTest, UdpInEachRelayModeWithFragments) {
  TuicServer server(dir);
  UdpEcho udpEcho;
  const struct {
    const char* mode;
  } cases[] = {{"native"}, {"quic"}};
  int whole = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const ProxyDef proxy = proxyOf(server, std::string("udp-relay-mode: ") + c.mode);
    std::vector<std::pair<std::string, std::string>> answers;
    const std::vector<std::string> sent = {"ping", pattern(3000, 2)};
    run([&]() -> asio::awaitable<void> {
      auto udp = co_await ovplat::core::openUdp(io.get_executor(), proxy);
      for (const std::string& payload : sent) answers.push_back(co_await roundTrip(*udp, udpEcho.port(), payload));
      udp->close();
    });
    ASSERT_EQ(answers.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(answers[i].second, "127.0.0.1:" + std::to_string(udpEcho.port())) << i;
      EXPECT_TRUE(answers[i].first == sent[i]) << i << ": " << answers[i].first.size() << " bytes back of " << sent[i].size();
    }
    // The server took the association in the mode sent, whole at 3000 bytes.
    EXPECT_EQ(server.count(std::string("(") + c.mode + ")"), 1);
    EXPECT_EQ(server.count(": 3000 bytes to 127.0.0.1"), ++whole);
  }
  // A datagram over the proxy's packet size goes in fragments the server puts together.
  const ProxyDef small = proxyOf(server, "max-udp-relay-packet-size: 400");
  std::pair<std::string, std::string> answer;
  run([&]() -> asio::awaitable<void> {
    auto udp = co_await ovplat::core::openUdp(io.get_executor(), small);
    const std::string payload = pattern(2000, 3);
    answer = co_await roundTrip(*udp, udpEcho.port(), payload);
    udp->close();
  });
  EXPECT_TRUE(answer.first == pattern(2000, 3));
  EXPECT_EQ(server.count(": 2000 bytes to 127.0.0.1"), 1);
}

TEST_F(TuicTest, DissociateFreesTheAssociationAndTheNextOneUsesTheSameConnection) {
  TuicServer server(dir);
  UdpEcho udpEcho;
  const ProxyDef proxy = proxyOf(server);
  std::pair<std::string, std::string> first, second;
  run([&]() -> asio::awaitable<void> {
    auto udp = co_await ovplat::core::openUdp(io.get_executor(), proxy);
    const std::string payload = "one";
    first = co_await roundTrip(*udp, udpEcho.port(), payload);
    udp->close();
  });
  ASSERT_TRUE(server.await("dissociate 0"));
  run([&]() -> asio::awaitable<void> {
    auto udp = co_await ovplat::core::openUdp(io.get_executor(), proxy);
    const std::string payload = "two";
    second = co_await roundTrip(*udp, udpEcho.port(), payload);
    udp->close();
  });
  EXPECT_EQ(first.first, "one");
  EXPECT_EQ(second.first, "two");
  ASSERT_TRUE(server.await("dissociate 1"));
  EXPECT_EQ(server.count("association 0 opened"), 1);
  EXPECT_EQ(server.count("association 1 opened"), 1);
  EXPECT_EQ(server.count("connection "), 1);
}

TEST_F(TuicTest, ARefusedUserFailsWithTheServersCloseAndItsReason) {
  TuicServer server(dir);
  const struct {
    const char* what;
    std::string extra, password;
  } cases[] = {
      {"wrong password", "", "not-the-password"},
      {"unknown uuid", "uuid: 11111111-2222-4333-8444-555555555555", kPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProxyDef proxy = proxyOf(server, "", c.password);
    if (!c.extra.empty()) proxy = ovplat::core::parseConfig("proxies:\n  - {name: u, type: tuic, server: 127.0.0.1, port: " +
                                                             std::to_string(server.port()) + ", " + c.extra + ", password: " + c.password +
                                                             ", skip-cert-verify: true}\n")
                                      .proxies.at(0);
    std::string failure;
    run([&]() -> asio::awaitable<void> {
      try {
        // Connect is not answered: the refusal comes as the connection's close, on the stream.
        const std::string up = "hello";
        (void)co_await echoed(proxy, echo.port(), up);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    EXPECT_NE(failure.find(proxy.name + ": the server closed the QUIC connection (application error 0x101: authentication failed)"),
              std::string::npos)
        << failure;
    // The next dial is refused on a connection of its own at once.
    std::string again;
    run([&]() -> asio::awaitable<void> {
      asio::ip::tcp::socket socket(io);
      try {
        const std::string host = "127.0.0.1", up = "x";
        auto stream = co_await ovplat::core::dial(socket, &proxy, host, echo.port());
        (void)co_await exchange(*stream, up);
      } catch (const std::exception& e) {
        again = e.what();
      }
    });
    EXPECT_NE(again.find("authentication failed"), std::string::npos) << again;
  }
  EXPECT_EQ(server.count("authentication failed"), 4) << ::testing::PrintToString(server.events());
  EXPECT_EQ(server.count("connect 127.0.0.1"), 0);
}

// Through the core's mixed port: the refused connection's record and log line carry the
// server's close.
using TuicCoreTest = ovcoretest::CoreTest;

TEST_F(TuicCoreTest, ARefusedUserIsTheConnectionsFailure) {
  TuicServer server(dir);
  EchoServer target;
  pipe.result("log.start");
  setup("proxies:\n  - {name: tu, type: tuic, server: 127.0.0.1, port: " + std::to_string(server.port()) + ", uuid: " + kUuid +
        ", password: wrong, skip-cert-verify: true}\nrules:\n  - MATCH,tu\n");
  const auto [fd, status] = ovcoretest::tunnel(port, "127.0.0.1:" + std::to_string(target.port()));
  ASSERT_GE(fd, 0) << status;
  EXPECT_EQ(ovcoretest::exchange(fd, "hello"), "");
  close(fd);
  Json failure;
  for (int i = 0; i < 10 && failure.is_null(); ++i)
    for (const auto& entry : pipe.event("requestTraffic"))
      if (entry.value("closed", false) && entry.contains("failure")) failure = entry["failure"];
  ASSERT_FALSE(failure.is_null());
  const std::string message = failure.value("message", "");
  EXPECT_EQ(message.rfind("tu refused the handshake: ", 0), 0u) << message;
  EXPECT_NE(message.find("the server closed the QUIC connection (application error 0x101: authentication failed)"), std::string::npos)
      << message;
  EXPECT_EQ(server.count("connect 127.0.0.1"), 0);
}

// "ip" is dialled in place of the server's name; "request-timeout" bounds the handshake with a
// server that answers nothing (a bound UDP socket that reads nothing, so no port unreachable).
TEST_F(TuicTest, TheEntrysAddressAndHandshakeTimeAreTaken) {
  TuicServer server(dir);
  const auto entry = [](uint16_t port, const std::string& keys) {
    return ovplat::core::parseConfig("proxies:\n  - {name: named" + std::to_string(port) + ", type: tuic, server: tuic.invalid, port: " +
                                     std::to_string(port) + ", uuid: " + kUuid + ", password: " + kPassword +
                                     ", skip-cert-verify: true, " + keys + "}\n")
        .proxies.at(0);
  };
  std::string down;
  run([&]() -> asio::awaitable<void> {
    const std::string up = "by address";
    const ProxyDef proxy = entry(server.port(), "ip: 127.0.0.1");
    down = co_await echoed(proxy, echo.port(), up);
  });
  EXPECT_EQ(down, "by address");

  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &length);
  std::string failure;
  ovplat::core::DialCause cause = ovplat::core::DialCause::other;
  run([&]() -> asio::awaitable<void> {
    const ProxyDef proxy = entry(ntohs(a.sin_port), "ip: 127.0.0.1, request-timeout: 500");
    try {
      const std::string up = "x";
      (void)co_await echoed(proxy, echo.port(), up);
    } catch (const DialError& e) {
      failure = e.what();
      cause = e.cause;
    }
  });
  close(silent);
  EXPECT_EQ(cause, ovplat::core::DialCause::handshakeTimeout) << failure;
  EXPECT_NE(failure.find("the QUIC handshake timed out (no answer from the server)"), std::string::npos) << failure;
}

// A delay test through the proxy reaches its destination (its request on a TUIC stream).
TEST_F(TuicCoreTest, ADelayTestGoesThroughTheProxy) {
  TuicServer server(dir);
  setup("proxies:\n  - {name: tu, type: tuic, server: 127.0.0.1, port: " + std::to_string(server.port()) + ", uuid: " + kUuid +
        ", password: " + kPassword + ", skip-cert-verify: true}\nrules:\n  - MATCH,tu\n");
  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "tu"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 5000}});
  EXPECT_GT(delay.value("value", -1), 0) << delay;
  EXPECT_EQ(sink.requests(), 1);
  EXPECT_EQ(server.count("connect 127.0.0.1:" + std::to_string(sink.port())), 1);
}

TEST_F(TuicTest, HeartbeatsKeepAQuietRelayAlive) {
  // A server that closes after 2 s without a command; heartbeats every 300 ms.
  TuicServer server(dir, {"-idle", "2s"});
  const ProxyDef proxy = proxyOf(server, "heartbeat-interval: 300");
  std::string before, after;
  run([&]() -> asio::awaitable<void> {
    asio::ip::tcp::socket socket(io);
    const std::string host = "127.0.0.1", one = "before", two = "after";
    auto stream = co_await ovplat::core::dial(socket, &proxy, host, echo.port());
    before = co_await exchange(*stream, one);
    co_await pause(std::chrono::milliseconds(3500));
    after = co_await exchange(*stream, two);
  });
  EXPECT_EQ(before, "before");
  EXPECT_EQ(after, "after");
  EXPECT_EQ(server.count("idle timeout"), 0);
}

TEST_F(TuicTest, AnIdleConnectionIsClosedByTheServerAndTheNextDialMakesANewOne) {
  TuicServer server(dir);  // its idle close: 10 s
  const ProxyDef proxy = proxyOf(server);
  std::string first, second;
  run([&]() -> asio::awaitable<void> {
    const std::string up = "first";
    first = co_await echoed(proxy, echo.port(), up);
  });
  // No relay: no heartbeats, so the server ends the connection.
  ASSERT_TRUE(server.await("idle timeout", 1, std::chrono::seconds(40)));
  run([&]() -> asio::awaitable<void> {
    // The close reaches the client's loop, which is running.
    co_await pause(std::chrono::milliseconds(200));
    const std::string up = "second";
    second = co_await echoed(proxy, echo.port(), up);
  });
  EXPECT_EQ(first, "first");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(server.count("connection "), 2);
}

TEST(TuicEntry, KeysAreReadAndBadValuesRefused) {
  const std::string head = "proxies:\n  - {name: t, type: tuic, server: s, port: 1, ";
  const std::string id = "uuid: 0f8e2b4c-1d3a-4e5f-8a9b-0c1d2e3f4a5b, password: p, ";
  const struct {
    std::string keys, error;
  } cases[] = {
      {"password: p", "proxy \"t\" needs \"uuid\""},
      {"uuid: 0f8e2b4c-1d3a-4e5f-8a9b-0c1d2e3f4a5b", "proxy \"t\" needs \"password\""},
      {"uuid: nope, password: p", "proxy \"t\": uuid \"nope\" is not a UUID"},
      {id + "congestion-controller: vegas", "proxy \"t\": congestion-controller \"vegas\" is not cubic, new_reno or bbr"},
      {id + "udp-relay-mode: tcp", "proxy \"t\": udp-relay-mode \"tcp\" is not native or quic"},
      {id + "heartbeat-interval: 0", "proxy \"t\": heartbeat-interval is out of range"},
      {id + "request-timeout: -5", "proxy \"t\": request-timeout is out of range"},
      {id + "max-udp-relay-packet-size: 10", "proxy \"t\": max-udp-relay-packet-size is out of range"},
      {id + "max-open-streams: -1", "proxy \"t\": max-open-streams is out of range"},
      {"token: abc", ""},
      {id + "congestion-controller: bbr, udp-relay-mode: quic, reduce-rtt: true, heartbeat-interval: 1000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string error;
    try {
      ovplat::core::parseConfig(head + c.keys + "}\n");
    } catch (const ovplat::core::ConfigError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, error.find(" (line")), c.error);
  }
  // A version-4 entry is listed, and refused where it would carry traffic.
  std::string reason;
  EXPECT_FALSE(ovplat::core::dialable(ovplat::core::parseConfig(head + "token: abc}\n").proxies.at(0), &reason));
  EXPECT_EQ(reason, "tuic token of proxy t (version 4) is not spoken; only uuid and password");
}

}  // namespace
