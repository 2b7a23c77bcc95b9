// The general keys that shape the core's own connections: keep-alive, the interface, IPv6,
// dialling a name's addresses at once, the delay test's second request, the downloads' agent,
// and the TUN congestion controller, each honoured or named as left out.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>

#include "core_fixture.h"
#include "platform/core/lib/config.h"
#include "platform/core/lib/general_options.h"
#include "platform/core/lib/socket_mark.h"

namespace ovcoretest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ovplat::core::OutboundSocketOptions;

// Runs connectMarked with `options` in force; the socket afterwards, or the error.
struct Dialled {
  tcp::socket socket;
  boost::system::error_code error;
};
Dialled dialWith(asio::io_context& io, const OutboundSocketOptions& options, const std::vector<tcp::endpoint>& to) {
  ovplat::core::setOutboundOptions(options);
  Dialled d{tcp::socket(io), {}};
  auto done = asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        try {
          co_await ovplat::core::connectMarked(d.socket, to);
        } catch (const boost::system::system_error& e) {
          d.error = e.code();
        }
      },
      asio::use_future);
  io.run();
  io.restart();
  done.get();
  ovplat::core::setOutboundOptions({});
  return d;
}

int intOption(tcp::socket& s, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(s.native_handle(), level, name, &value, &length);
  return value;
}

TEST(GeneralKeys, ReadOrRefusedByName) {
  const auto c = ovplat::core::parseConfig(
      "ipv6: false\nunified-delay: true\ntcp-concurrent: true\nkeep-alive-idle: 20\nkeep-alive-interval: 7\n"
      "interface-name: eth9\ninterface-name-mode: follow\nrouting-mark: 6666\nglobal-ua: agent/1\n"
      "tun: {congestion-controller: no-such-controller}\n");
  EXPECT_FALSE(c.general.ipv6);
  EXPECT_TRUE(c.general.unifiedDelay);
  EXPECT_TRUE(c.general.tcpConcurrent);
  EXPECT_EQ(c.general.keepAliveIdle, 20);
  EXPECT_EQ(c.general.keepAliveInterval, 7);
  EXPECT_EQ(c.general.interfaceName, "") << "follow leaves the interface to the routes";
  EXPECT_EQ(c.general.routingMark, 6666u);
  EXPECT_EQ(c.general.globalUa, "agent/1");
  ASSERT_EQ(c.warnings.size(), 2u);
  EXPECT_EQ(c.warnings[0].rfind("interface-name \"eth9\" is left out", 0), 0u) << c.warnings[0];
  EXPECT_EQ(c.warnings[1].rfind("tun congestion-controller \"no-such-controller\" is left out", 0), 0u) << c.warnings[1];
  EXPECT_TRUE(c.tun.congestion.empty());
  // The kernel's own controller is taken for captured TCP.
  if (ovplat::core::congestionError("reno").empty()) {
    EXPECT_EQ(ovplat::core::parseConfig("tun: {congestion-controller: new_reno}\n").tun.congestion, "reno");
  }
  for (const std::string bad : {"keep-alive-idle: -1\n", "keep-alive-interval: 40000\n", "routing-mark: 5000000000\n",
                                "interface-name-mode: sometimes\n", "global-ua: \"a\\r\\nX-Injected: 1\"\n", "tcp-concurrent: maybe\n"})
    EXPECT_THROW(ovplat::core::parseConfig(bad), ovplat::core::ConfigError) << bad;
}

TEST(OutboundSockets, KeepAliveIpv6AndConcurrentDials) {
  asio::io_context io;
  tcp::acceptor fast(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  // A listener whose queue is full drops further connection attempts: a dial to it hangs.
  const int slow = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(slow, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(slow, 0), 0);
  socklen_t len = sizeof addr;
  getsockname(slow, reinterpret_cast<sockaddr*>(&addr), &len);
  const tcp::endpoint slowEnd(asio::ip::address_v4::loopback(), ntohs(addr.sin_port));
  const tcp::endpoint fastEnd = fast.local_endpoint();
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  usleep(50000);

  OutboundSocketOptions keep;
  keep.keepAliveIdle = 20;
  keep.keepAliveInterval = 7;
  Dialled kept = dialWith(io, keep, {fastEnd});
  ASSERT_FALSE(kept.error) << kept.error.message();
  EXPECT_EQ(intOption(kept.socket, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(intOption(kept.socket, IPPROTO_TCP, TCP_KEEPIDLE), 20);
  EXPECT_EQ(intOption(kept.socket, IPPROTO_TCP, TCP_KEEPINTVL), 7);
  Dialled plain = dialWith(io, {}, {fastEnd});
  EXPECT_EQ(intOption(plain.socket, SOL_SOCKET, SO_KEEPALIVE), 0);

  // Every address at once: the one that answers wins over the hanging one written first.
  OutboundSocketOptions concurrent;
  concurrent.concurrent = true;
  Dialled raced = dialWith(io, concurrent, {slowEnd, fastEnd});
  ASSERT_FALSE(raced.error) << raced.error.message();
  EXPECT_EQ(raced.socket.remote_endpoint().port(), fastEnd.port());

  // IPv6 off: IPv6 addresses are never dialled.
  OutboundSocketOptions noSix;
  noSix.ipv6 = false;
  const tcp::endpoint six(asio::ip::make_address("::1"), fastEnd.port());
  EXPECT_EQ(dialWith(io, noSix, {six}).error, asio::error::address_family_not_supported);
  Dialled four = dialWith(io, noSix, {six, fastEnd});
  ASSERT_FALSE(four.error);
  EXPECT_TRUE(four.socket.remote_endpoint().address().is_v4());

  // A device that is not there: named with the reason, never silently dropped.
  EXPECT_FALSE(ovplat::core::bindToDeviceError("no-such-if0").empty());
  for (const int fd : fillers) close(fd);
  close(slow);
}

TEST_F(CoreTest, Ipv6OffRefusesIpv6DestinationsWithARecordFailure) {
  setup("ipv6: false\nrules:\n  - MATCH,DIRECT\n");
  const auto [fd, status] = tunnel(port, "[::1]:" + std::to_string(sink.port()));
  EXPECT_LT(fd, 0) << status;
  pipe.result("connection.count");  // the events sent before it are read with its reply
  bool recorded = false;
  for (const auto& event : pipe.takeEvents("request"))
    if (event.contains("failure")) recorded = event["failure"]["kind"] == "unreachable";
  EXPECT_TRUE(recorded);
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/four")).find("sink:/four"), std::string::npos);
}

// With unified-delay the test opens the connection with one request and times a second on it.
TEST_F(CoreTest, UnifiedDelayTimesASecondRequestOnTheSameConnection) {
  std::mutex mutex;
  std::vector<int> perConnection;  // requests each connection carried
  LoopbackServer server([&](int client) {
    int n = 0;
    while (true) {
      const std::string head = readHead(client);
      if (head.empty()) break;
      ++n;
      const bool last = head.find("Connection: close") != std::string::npos;
      sendAll(client, std::string("HTTP/1.1 204 No Content\r\n") + (last ? "Connection: close\r\n" : "") + "\r\n");
      if (last) break;
    }
    std::lock_guard lock(mutex);
    perConnection.push_back(n);
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  for (const bool unified : {false, true}) {
    SCOPED_TRACE(unified);
    setup(std::string("unified-delay: ") + (unified ? "true" : "false") + "\nrules:\n  - MATCH,DIRECT\n");
    const Json result = pipe.result("proxy.testDelay", {{"proxy-name", "DIRECT"}, {"test-url", url}, {"timeout", 3000}});
    EXPECT_GT(result["value"].get<int64_t>(), 0) << result;
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard lock(mutex);
        if (!perConnection.empty()) break;
      }
      usleep(10000);
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(perConnection.size(), 1u);
    EXPECT_EQ(perConnection.front(), unified ? 2 : 1);
    perConnection.clear();
  }
}

TEST_F(CoreTest, TheCoresDownloadsCarryTheGlobalAgent) {
  std::mutex mutex;
  std::string agent;
  LoopbackServer server([&](int client) {
    const std::string head = readHead(client);
    {
      std::lock_guard lock(mutex);
      const size_t at = head.find("User-Agent: ");
      agent = at == std::string::npos ? "" : head.substr(at + 12, head.find("\r\n", at) - at - 12);
    }
    const std::string body = "proxies:\n  - {name: d1, type: socks5, server: 127.0.0.1, port: 1}\n";
    sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  });
  setup("global-ua: 'ostrel-test/2'\nproxy-providers:\n  sub: {type: http, url: 'http://127.0.0.1:" + std::to_string(server.port()) +
        "/sub'}\nproxy-groups:\n  - {name: G, type: select, use: [sub]}\nrules:\n  - MATCH,G\n");
  for (int i = 0; i < 300 && pipe.result("proxy.list")["proxies"]["G"]["all"] != Json::array({"d1"}); ++i) usleep(10000);
  std::lock_guard lock(mutex);
  EXPECT_EQ(agent, "ostrel-test/2");
}

}  // namespace
}  // namespace ovcoretest
