// SOCKS5 BIND on the mixed port: a client written here asks for a port, a "server" connects to
// it, and bytes go both ways; straight from the core, through a real SOCKS5 upstream (dante),
// and refused where the rules or the upstream cannot carry it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

struct SocksReply {
  int code = -1;
  std::string ip;
  uint16_t port = 0;
};

// A SOCKS5 reply with an IPv4 address; code -1 when the connection ended first.
SocksReply readReply(int fd) {
  const std::string r = readSome(fd, 10);
  SocksReply out;
  if (r.size() != 10 || r[0] != 5 || r[3] != 1) return out;
  out.code = uint8_t(r[1]);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, r.data() + 4, text, sizeof text);
  out.ip = text;
  out.port = uint16_t(uint8_t(r[8]) << 8 | uint8_t(r[9]));
  return out;
}

// Greeting and a BIND request naming 127.0.0.1:port as the host expected to connect.
int requestBind(uint16_t proxyPort, uint16_t port) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  sendAll(fd, std::string("\x05\x01\x00", 3));
  if (readSome(fd, 2) != std::string("\x05\x00", 2)) return -1;
  sendAll(fd, std::string("\x05\x02\x00\x01\x7f\x00\x00\x01", 8) + char(port >> 8) + char(port & 0xff));
  return fd;
}

// The whole exchange: the first reply's port takes a connection from here, the second reply
// names it, and bytes cross both ways.
void expectBound(CoreTest& t, const std::string& chain) {
  const int client = requestBind(t.port, 9);
  ASSERT_GE(client, 0);
  const SocksReply first = readReply(client);
  ASSERT_EQ(first.code, 0);
  EXPECT_EQ(first.ip, "127.0.0.1");
  const int server = connectTo(first.ip, first.port);
  ASSERT_GE(server, 0);
  const SocksReply second = readReply(client);
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(second.ip, "127.0.0.1");
  EXPECT_EQ(second.port, portOf(server));
  sendAll(server, "from the server");
  EXPECT_EQ(readSome(client, 15), "from the server");
  sendAll(client, "from the client!");
  EXPECT_EQ(readSome(server, 16), "from the client!");
  Json record;
  const Json list = t.pipe.result("connection.list");
  for (const auto& c : list["connections"])
    if (c["metadata"]["type"] == "Socks5") record = c;
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["chains"], Json::array({chain}));
  EXPECT_EQ(record["metadata"]["destinationPort"], "9");
  EXPECT_GE(record["upload"].get<int>(), 16);
  EXPECT_GE(record["download"].get<int>(), 15);
  close(server);
  close(client);
  t.waitUntilNoConnections();
}

TEST_F(CoreTest, Socks5BindTakesOneConnectionAndRelaysIt) {
  setup("rules:\n  - MATCH,DIRECT\n");
  expectBound(*this, "DIRECT");
}

TEST_F(CoreTest, Socks5BindGoesThroughASocks5Upstream) {
  const uint16_t socksPort = freePort();
  Process server = startDante(socksPort, dir);
  setup("proxies:\n  - {name: up, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\nrules:\n  - MATCH,up\n");
  expectBound(*this, "up");
}

// Refused with the protocol's codes: 2 where the rules refuse, 7 where the chosen upstream
// cannot bind; the core opens no port for either.
TEST_F(CoreTest, Socks5BindIsRefusedWhereItCannotBeCarried) {
  setup("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: p}\n"
        "  - {name: web, type: http, server: 127.0.0.1, port: 1}\n"
        "rules:\n  - DST-PORT,1,REJECT\n  - DST-PORT,2,ss\n  - DST-PORT,3,web\n  - MATCH,DIRECT\n");
  const struct {
    uint16_t port;
    int code;
  } cases[] = {{1, 2}, {2, 7}, {3, 7}};
  for (const auto& c : cases) {
    const int fd = requestBind(port, c.port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readReply(fd).code, c.code) << c.port;
    close(fd);
  }
  waitUntilNoConnections();
}

// A client that gives up while its port waits ends the wait and its connection.
TEST_F(CoreTest, Socks5BindEndsWhenTheClientLeavesBeforeAnyoneConnects) {
  setup("rules:\n  - MATCH,DIRECT\n");
  const int client = requestBind(port, 9);
  ASSERT_GE(client, 0);
  const SocksReply first = readReply(client);
  ASSERT_EQ(first.code, 0);
  close(client);
  waitUntilNoConnections();
  EXPECT_LT(connectTo(first.ip, first.port), 0) << "the bound port is closed";
}

}  // namespace
}  // namespace ovcoretest
