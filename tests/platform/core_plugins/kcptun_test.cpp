// The kcptun plugin through the core against Debian's kcptun-server on loopback, in front of
// ss-server: every byte of a download both ways in each mode and crypt, without compression,
// through a forwarder of the test's own that loses datagrams, and a wrong key's silence told.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

const std::string kKcpSsPassword = "kcp-ss-pass";
const std::string kKcpKey = "k-secret";

// kcptun-server on UDP `port` with `flags`, handing its streams to ss-server on `ssPort`.
Process startKcptunServer(uint16_t port, uint16_t ssPort, const std::vector<std::string>& flags) {
  std::vector<std::string> argv = {"kcptun-server", "-l", "127.0.0.1:" + std::to_string(port), "-t", "127.0.0.1:" + std::to_string(ssPort),
                                   "--quiet", "--log", "/dev/null"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  if (std::find(flags.begin(), flags.end(), "--smuxver") == flags.end()) argv.insert(argv.end(), {"--smuxver", "1"});
  return Process(argv, port, true);
}

std::string kcptunLine(uint16_t port, const std::string& opts) {
  return "{name: v2, type: ss, server: 127.0.0.1, port: " + std::to_string(port) + ", cipher: aes-256-gcm, password: " + kKcpSsPassword +
         ", plugin: kcptun, plugin-opts: {" + opts + "}}";
}

int udpSocket(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Forwards datagrams between its port and 127.0.0.1:`to`, dropping every `nth` each way; the
// client is whoever sent last.
class LossyForwarder {
public:
  LossyForwarder(uint16_t to, int nth) : _nth(nth) {
    _port = freePort();
    _front = udpSocket(_port);
    _back = udpSocket(0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(to);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connect(_back, reinterpret_cast<sockaddr*>(&server), sizeof server);
    _thread = std::thread([this] { run(); });
  }
  ~LossyForwarder() {
    _stop = true;
    _thread.join();
    close(_front);
    close(_back);
  }
  uint16_t port() const { return _port; }
  int dropped() const { return _dropped; }

private:
  void run() {
    sockaddr_in client{};
    socklen_t clientLength = 0;
    char buffer[2048];
    int up = 0, down = 0;
    while (!_stop) {
      pollfd fds[] = {{_front, POLLIN, 0}, {_back, POLLIN, 0}};
      if (poll(fds, 2, 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        clientLength = sizeof client;
        const ssize_t n = recvfrom(_front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &clientLength);
        if (n > 0 && ++up % _nth != 0) send(_back, buffer, size_t(n), 0);
        else if (n > 0) ++_dropped;
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = recv(_back, buffer, sizeof buffer, 0);
        if (n > 0 && clientLength > 0 && ++down % _nth != 0)
          sendto(_front, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), clientLength);
        else if (n > 0) ++_dropped;
      }
    }
  }

  int _nth;
  uint16_t _port = 0;
  int _front = -1, _back = -1;
  std::atomic<bool> _stop{false};
  std::atomic<int> _dropped{0};
  std::thread _thread;
};

struct KcpCase {
  const char* name;
  std::vector<std::string> server;  // kcptun-server's flags beside listen, target and key
  std::string client;               // the proxy's plugin-opts beside the key
  int dropEvery = 0;                // datagrams lost between them: every nth, each way
};

class KcptunTest : public CoreTest, public ::testing::WithParamInterface<KcpCase> {};

// A few MB each way through CONNECT and a delay test; with losses, FEC and resending make up
// for every one.
TEST_P(KcptunTest, CarriesEveryByte) {
  const KcpCase& c = GetParam();
  const uint16_t ssPort = freePort(), kcpPort = freePort();
  Process ss = startSsServer(ssPort, "aes-256-gcm", kKcpSsPassword);
  std::vector<std::string> flags = c.server;
  flags.insert(flags.end(), {"--key", kKcpKey});
  Process kcp = startKcptunServer(kcpPort, ssPort, flags);
  std::unique_ptr<LossyForwarder> lossy;
  if (c.dropEvery > 0) lossy = std::make_unique<LossyForwarder>(kcpPort, c.dropEvery);
  setup(profileThrough(kcptunLine(lossy ? lossy->port() : kcpPort, "key: " + kKcpKey + ", " + c.client)));
  EchoServer echo;
  const std::string bytes = blob(3 * 1024 * 1024 + 7);
  for (int round = 0; round < 2; ++round) {  // the second over the session the first made (or the next of "conn")
    const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
    ASSERT_GE(fd, 0) << status;
    EXPECT_EQ(sha256Hex(ovcoretest::exchange(fd, bytes)), sha256Hex(bytes)) << round;
    close(fd);
  }
  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
  EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;
  if (lossy) {
    EXPECT_GT(lossy->dropped(), 0);
  }
  waitUntilNoConnections();
}

INSTANTIATE_TEST_SUITE_P(
    Kcptun, KcptunTest,
    ::testing::Values(KcpCase{"FastAes", {"--crypt", "aes", "--mode", "fast"}, "crypt: aes, mode: fast"},
                      KcpCase{"NormalAes128", {"--crypt", "aes-128", "--mode", "normal"}, "crypt: aes-128, mode: normal"},
                      KcpCase{"Fast2Aes192", {"--crypt", "aes-192", "--mode", "fast2"}, "crypt: aes-192, mode: fast2"},
                      KcpCase{"Fast3NullTwoSessions", {"--crypt", "null", "--mode", "fast3"}, "crypt: null, mode: fast3, conn: 2"},
                      KcpCase{"FastSmux2", {"--crypt", "aes", "--mode", "fast", "--smuxver", "2", "--streambuf", "65536"},
                              "mode: fast, smuxver: 2, streambuf: 65536"},
                      KcpCase{"FastNoComp", {"--crypt", "aes", "--mode", "fast", "--nocomp"}, "mode: fast, nocomp: true"},
                      KcpCase{"NormalNoneNoFec", {"--crypt", "none", "--mode", "normal", "--ds", "0", "--ps", "0"},
                              "crypt: none, mode: normal, datashard: 0, parityshard: 0"},
                      KcpCase{"FastLossy", {"--crypt", "aes", "--mode", "fast"}, "crypt: aes, mode: fast", 7}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong key is never answered: the dial fails after the handshake's time with the reason,
// in the delay test and the connection's record.
TEST_F(CoreTest, KcptunWrongKeyIsToldAsNoAnswer) {
  const std::string reason = "no KCP answer: key, crypt, FEC or nocomp mismatch";
  const uint16_t ssPort = freePort(), kcpPort = freePort();
  Process ss = startSsServer(ssPort, "aes-256-gcm", kKcpSsPassword);
  Process kcp = startKcptunServer(kcpPort, ssPort, {"--key", kKcpKey, "--crypt", "aes", "--mode", "fast"});
  pipe.result("log.start");
  setup(profileThrough(kcptunLine(kcpPort, "key: other, crypt: aes, mode: fast")));
  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 10000}});
  EXPECT_LT(delay["value"].get<int64_t>(), 0) << delay;
  EXPECT_NE(delay.value("error", "").find(reason), std::string::npos) << delay;

  EchoServer echo;
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  EXPECT_LT(fd, 0);
  EXPECT_NE(status.find("502"), std::string::npos) << status;
  std::string failure, kind;
  for (int i = 0; i < 20 && failure.empty(); ++i)
    for (const auto& entry : pipe.event("requestTraffic"))
      if (entry.value("closed", false) && entry.contains("failure")) {
        failure = entry["failure"].value("message", "");
        kind = entry["failure"].value("kind", "");
      }
  EXPECT_NE(failure.find(reason), std::string::npos) << failure;
  EXPECT_EQ(kind, "timeout");
  EXPECT_EQ(sink.requests(), 0);
}

}  // namespace
}  // namespace ovcoretest
