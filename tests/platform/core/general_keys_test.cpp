// The general keys that shape the core's own connections: keep-alive, the interface, IPv6,
// dialling a name's addresses at once, the delay test's second request, the downloads' agent,
// and the TUN congestion controller, each honoured or named as left out.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>
#include <stdexcept>

#include "core_fixture.h"
#include "dns_fixture.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/dns/dns_wire.h"
#include "platform/core/lib/config/general_options.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovcoretest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using ovplat::core::OutboundSocketOptions;
using ovplat::core::dnswire::kTypeAAAA;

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

// A listener on `ip` whose queue is full, so that it drops further connection attempts: a dial
// to it hangs. Port 0: a free one.
class HangingListener {
public:
  explicit HangingListener(const char* ip, uint16_t port = 0) {
    _addr.sin_family = AF_INET;
    _addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &_addr.sin_addr);
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(_fd, reinterpret_cast<sockaddr*>(&_addr), sizeof _addr) != 0 || listen(_fd, 0) != 0)
      throw std::runtime_error(std::string("cannot listen on ") + ip);
    socklen_t len = sizeof _addr;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&_addr), &len);
    for (int i = 0; i < 3; ++i) {
      _fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
      connect(_fillers.back(), reinterpret_cast<sockaddr*>(&_addr), sizeof _addr);
    }
    usleep(50000);
  }
  ~HangingListener() {
    for (const int fd : _fillers) close(fd);
    close(_fd);
  }
  tcp::endpoint endpoint() const {
    return {asio::ip::address_v4(ntohl(_addr.sin_addr.s_addr)), ntohs(_addr.sin_port)};
  }

private:
  sockaddr_in _addr{};
  int _fd = -1;
  std::vector<int> _fillers;
};

TEST(OutboundSockets, KeepAliveIpv6AndConcurrentDials) {
  asio::io_context io;
  tcp::acceptor fast(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const HangingListener slow("127.0.0.1");
  const tcp::endpoint slowEnd = slow.endpoint();
  const tcp::endpoint fastEnd = fast.local_endpoint();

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

// With unified-delay the test opens the connection with one request and times a second on it,
// from the profile and at once when config.update changes it.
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
  // Read with the profile, then changed on the running core.
  const struct {
    bool unified, live;
  } steps[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto [unified, live] : steps) {
    SCOPED_TRACE(std::string(unified ? "unified" : "single") + (live ? " by config.update" : " by config.setup"));
    if (live) pipe.result("config.update", {{"unified-delay", unified}});
    else setup(std::string("unified-delay: ") + (unified ? "true" : "false") + "\nrules:\n  - MATCH,DIRECT\n");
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

// A plain request through the mixed port whose answer is read for `seconds` at most.
std::string getWithin(uint16_t proxyPort, const std::string& url, int seconds) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return {};
  const timeval wait{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sendAll(fd, "GET " + url + " HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string answer = readAll(fd);
  close(fd);
  return answer;
}

// tcp-concurrent and ipv6 changed by config.update hold from the next dial and the next lookup.
TEST_F(CoreTest, TcpConcurrentAndIpv6ChangeOnTheRunningCore) {
  // both.test's first address hangs and its second is the sink: only dialling both at once
  // reaches the sink in time.
  const HangingListener hanging("127.0.0.2", sink.port());
  const uint16_t dnsPort = freePort();
  setup("tcp-concurrent: false\nipv6: false\nhosts:\n  both.test: [127.0.0.2, 127.0.0.1]\n  six.test: [127.0.0.9, '::9']\n"
        "dns:\n  enable: true\n  listen: 127.0.0.1:" + std::to_string(dnsPort) + "\nrules:\n  - MATCH,DIRECT\n");
  const std::string url = sinkUrl("both.test", "/raced");
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "turned on" : "turned off");
    if (on) {
      EXPECT_EQ(getWithin(port, url, 1).find("sink:/raced"), std::string::npos) << "the hanging address is dialled alone";
      EXPECT_EQ(askUdp(dnsPort, "six.test", kTypeAAAA), std::vector<std::string>{});
    }
    pipe.result("config.update", {{"tcp-concurrent", on}, {"ipv6", on}});
    const std::string answer = on ? proxiedGet(port, url) : getWithin(port, url, 1);
    EXPECT_EQ(answer.find("sink:/raced") != std::string::npos, on) << answer;
    EXPECT_EQ(askUdp(dnsPort, "six.test", kTypeAAAA), on ? std::vector<std::string>{"::9"} : std::vector<std::string>{});
    EXPECT_EQ(askUdp(dnsPort, "six.test"), std::vector<std::string>{"127.0.0.9"});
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
