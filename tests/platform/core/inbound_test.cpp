// The mixed port's other inbound kinds: SOCKS4 and 4a CONNECT, SOCKS5 UDP ASSOCIATE against a
// loopback UDP echo, and rules on the program behind a connection (found through /proc).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

// A SOCKS4 CONNECT (4a when `name` is given): the socket and the reply code (0x5a granted).
std::pair<int, int> socks4(uint16_t proxyPort, uint16_t port, const std::string& name) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  std::string request = {0x04, 0x01, char(port >> 8), char(port & 0xff)};
  request += name.empty() ? std::string("\x7f\x00\x00\x01", 4) : std::string("\x00\x00\x00\x01", 4);
  request += std::string("me", 2) + '\0';
  if (!name.empty()) request += name + '\0';
  sendAll(fd, request);
  const std::string reply = readSome(fd, 8);
  return {fd, reply.size() == 8 ? uint8_t(reply[1]) : -1};
}

TEST_F(CoreTest, Socks4AndSocks4aConnectThroughTheRules) {
  setup("hosts:\n  sink.test: 127.0.0.1\nrules:\n  - DOMAIN,blocked.test,REJECT\n  - MATCH,DIRECT\n");
  for (const std::string name : {"", "sink.test"}) {
    const auto [fd, code] = socks4(port, sink.port(), name);
    ASSERT_EQ(code, 0x5a) << name;
    sendAll(fd, "GET /four HTTP/1.0\r\n\r\n");
    EXPECT_NE(readAll(fd).find("sink:/four"), std::string::npos) << name;
    close(fd);
  }
  const auto [fd, code] = socks4(port, 80, "blocked.test");
  EXPECT_EQ(code, 0x5b);
  close(fd);
  EXPECT_EQ(sink.requests(), 2);
}

TEST_F(CoreTest, Socks4IsRefusedWhenCredentialsAreRequired) {
  setup("authentication: [\"u:p\"]\nrules:\n  - MATCH,DIRECT\n");
  const auto [fd, code] = socks4(port, sink.port(), "");
  EXPECT_EQ(code, 0x5b);
  close(fd);
  EXPECT_EQ(sink.requests(), 0);
}

TEST_F(CoreTest, Socks5UdpAssociateRelaysDatagramsByTheRules) {
  UdpEcho allowed, refused;
  setup("rules:\n  - DST-PORT," + std::to_string(refused.port()) + ",REJECT\n  - NETWORK,udp,DIRECT\n  - MATCH,REJECT\n");
  const int control = connectTo("127.0.0.1", port);
  sendAll(control, std::string("\x05\x01\x00", 3));
  ASSERT_EQ(readSome(control, 2), std::string("\x05\x00", 2));
  sendAll(control, std::string("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10));
  const std::string reply = readSome(control, 10);
  ASSERT_EQ(reply.size(), 10u);
  ASSERT_EQ(reply[1], 0);
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  std::memcpy(&relay.sin_addr, reply.data() + 4, 4);
  std::memcpy(&relay.sin_port, reply.data() + 8, 2);
  EXPECT_EQ(relay.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  timeval tv{10, 0};
  setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto sendVia = [&](uint16_t to, const std::string& payload) {
    const std::string datagram = udpHeader(to) + payload;
    sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&relay), sizeof relay);
  };
  // The refused one goes first: the relay takes datagrams in order, so by the time the
  // allowed answer is back the refused one has been dropped.
  sendVia(refused.port(), "dropped");
  sendVia(allowed.port(), "ping");
  char buffer[2048];
  const ssize_t n = recv(udp, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, size_t(n)), udpHeader(allowed.port()) + "ping");
  EXPECT_EQ(refused.count(), 0);

  const Json c = connectionTo("127.0.0.1");
  ASSERT_FALSE(c.is_null());
  EXPECT_EQ(c["metadata"]["network"], "udp");
  EXPECT_EQ(c["upload"], 4);
  EXPECT_EQ(c["download"], 4);
  EXPECT_EQ(c["rule"], "NETWORK");

  // The association ends with its control connection.
  close(control);
  waitUntilNoConnections();
  close(udp);
}

TEST_F(CoreTest, ProcessRulesSeeTheProgramBehindAConnection) {
  setup("find-process-mode: always\nrules:\n  - PROCESS-NAME,curl,REJECT\n  - MATCH,DIRECT\n");
  // This test's own connection: named after this program, and let through.
  EchoServer echo;
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  const Json c = connectionTo("127.0.0.1");
  ASSERT_FALSE(c.is_null());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(c["metadata"]["processPath"], self);
  EXPECT_EQ(c["metadata"]["process"], std::filesystem::path(self).filename().string());
  EXPECT_EQ(c["metadata"]["uid"], getuid());
  close(fd);

  // curl's request is refused by its name: -f makes the 403 its exit status 22.
  EXPECT_EQ(runProgram({"curl", "-s", "-f", "-x", "http://127.0.0.1:" + std::to_string(port), sinkUrl("127.0.0.1")}), 22);
  EXPECT_EQ(sink.requests(), 0);
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:"), std::string::npos);
}

}  // namespace
}  // namespace ovcoretest
