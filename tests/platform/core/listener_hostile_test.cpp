// Hostile clients of the mixed port against the running core: names no resolver should see,
// heads that smuggle a second request, a client that never finishes its request, guessed
// credentials and more connections than the port holds.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovcoretest {
namespace {

// A connection to the mixed port from loopback address `from` (127.0.0.x): the port counts and
// throttles by source address.
int connectFrom(const std::string& from, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// True when the core ends the connection (EOF or reset) rather than leaving it open until the
// client's own patience (30 s) runs out.
bool endedByCore(int fd) {
  char buffer[256];
  while (true) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

// Nothing arrives within `ms` (an answer that comes later is still read by the caller).
bool silentFor(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

std::string statusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string socks5Name(uint16_t proxyPort, const std::string& name, uint16_t port, int& code) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  sendAll(fd, std::string("\x05\x01\x00", 3));
  readSome(fd, 2);
  sendAll(fd, std::string("\x05\x01\x00\x03", 4) + char(name.size()) + name + char(port >> 8) + char(port & 0xff));
  const std::string reply = readSome(fd, 10);
  code = reply.size() >= 2 ? uint8_t(reply[1]) : -1;
  close(fd);
  return reply;
}

int socks4aName(uint16_t proxyPort, const std::string& name, uint16_t port) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  std::string request = {0x04, 0x01, char(port >> 8), char(port & 0xff), 0, 0, 0, 1};
  request += std::string("me") + '\0' + name + '\0';
  sendAll(fd, request);
  const std::string reply = readSome(fd, 8);
  close(fd);
  return reply.size() == 8 ? uint8_t(reply[1]) : -1;
}

// 253 and 254 bytes, ending in ".test" (REJECT by the profile below), so that the longest
// allowed name is routed and refused by the rules, one byte more by the listener.
std::string nameOf(size_t length) { return std::string(length - 5, 'a') + ".test"; }

const char* kGuardedProfile =
    "rules:\n  - DOMAIN-SUFFIX,test,REJECT\n  - IP-CIDR,127.0.0.0/8,REJECT\n  - MATCH,DIRECT\n";

TEST_F(CoreTest, NamesNoResolverShouldSeeAreRefusedBeforeRouting) {
  setup(kGuardedProfile);
  const uint16_t to = sink.port();
  struct Case {
    const char* what;
    std::string name;
    int socks5, socks4a;  // the reply codes
  };
  // The rules' refusal (2, 5b) for the longest name; the listener's (4, 5b) past it. An empty
  // name was once dialled to 127.0.0.1 past the IP rule, so the sink must stay unreached.
  const std::vector<Case> cases = {
      {"253 bytes", nameOf(253), 0x02, 0x5b},
      {"254 bytes", nameOf(254), 0x04, 0x5b},
      {"255 bytes", nameOf(255), 0x04, 0x5b},
      {"empty", "", 0x04, 0x5b},
      {"with a NUL", std::string("sink\0.test", 10), 0x04, -2},  // SOCKS4a ends its name at NUL
  };
  for (const auto& c : cases) {
    int code = -1;
    socks5Name(port, c.name, to, code);
    EXPECT_EQ(code, c.socks5) << c.what;
    if (c.socks4a != -2) {
      EXPECT_EQ(socks4aName(port, c.name, to), c.socks4a) << c.what;
    }
  }
  EXPECT_EQ(socks4aName(port, std::string(40000, 'a'), to), 0x5b);
  // HTTP: a CONNECT or an absolute URL naming the host (no Host header: the head stays within
  // its size limit even for the longest name).
  for (const auto& [name, status] : std::vector<std::pair<std::string, std::string>>{
           {nameOf(253), "403"}, {nameOf(254), "400"}, {std::string(40000, 'a'), "400"}}) {
    const std::string authority = name + ":" + std::to_string(to);
    for (const std::string& request : {"CONNECT " + authority + " HTTP/1.1\r\n\r\n", "GET http://" + authority + "/ HTTP/1.1\r\n\r\n"}) {
      const int fd = connectTo("127.0.0.1", port);
      sendAll(fd, request);
      EXPECT_NE(statusOf(readAll(fd)).find(status), std::string::npos) << name.size() << " " << request.substr(0, 8);
      close(fd);
    }
  }
  EXPECT_EQ(sink.requests(), 0);
}

TEST_F(CoreTest, SmuggledRequestShapesAreAnsweredWith400AndNeverForwarded) {
  setup("rules:\n  - MATCH,DIRECT\n");
  const std::string url = sinkUrl("127.0.0.1", "/a");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(sink.port()) + "\r\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"length and chunked", "POST " + url + " HTTP/1.1\r\n" + host + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked and length", "POST " + url + " HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n"},
      {"two lengths", "POST " + url + " HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"bare LF in the target", "GET " + url + "\nX HTTP/1.1\r\n" + host + "\r\n"},
      {"bare LF in a header", "GET " + url + " HTTP/1.1\r\n" + host + "X: a\nGET /b HTTP/1.1\r\n\r\n"},
      {"folded header", "GET " + url + " HTTP/1.1\r\n" + host + "X: a\r\n\tb\r\n\r\n"},
      {"CONNECT with both", "CONNECT 127.0.0.1:" + std::to_string(sink.port()) + " HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n"},
  };
  for (const auto& [what, request] : cases) {
    const int fd = connectTo("127.0.0.1", port);
    sendAll(fd, request);
    EXPECT_EQ(statusOf(readAll(fd)), "HTTP/1.1 400 Bad Request") << what;
    close(fd);
  }
  EXPECT_EQ(sink.requests(), 0);
  // A well-formed body still goes through.
  const int fd = connectTo("127.0.0.1", port);
  sendAll(fd, "POST " + url + " HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\nok");
  EXPECT_NE(readAll(fd).find("sink:/a"), std::string::npos);
  close(fd);
}

TEST_F(CoreTest, APlainAnswerSaysTheConnectionClosesAndItDoes) {
  // An origin whose answer would keep the connection: interim 100, then keep-alive headers.
  auto seen = std::make_shared<std::string>();
  LoopbackServer origin([seen](int client) {
    *seen = readHead(client);
    sendAll(client, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\nKeep-Alive: timeout=5\r\n\r\nok");
    // Told to close, it does, reading what else comes until the core ends the connection.
    shutdown(client, SHUT_WR);
    readAll(client);
  });
  setup("rules:\n  - MATCH,DIRECT\n");
  const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/k";
  const int fd = connectTo("127.0.0.1", port);
  // Two requests on one connection: the first answer says "close", and the second request
  // meets the connection's end rather than a silent wait.
  sendAll(fd, "GET " + url + " HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\nProxy-Connection: keep-alive\r\n\r\nGET " + url +
                  " HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = readAll(fd);
  close(fd);
  EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  EXPECT_NE(seen->find("Connection: close\r\n"), std::string::npos) << *seen;
  EXPECT_EQ(seen->find("keep-alive"), std::string::npos) << *seen;
  // The core's own answers say it too.
  EXPECT_NE(proxiedGet(port, "ftp://x/").find("Connection: close\r\n"), std::string::npos);
}

TEST_F(CoreTest, AClientThatNeverFinishesItsRequestIsClosedAfterTheBound) {
  setup("rules:\n  - MATCH,DIRECT\n", "", {{"listener-handshake-timeout-ms", 300}});
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nothing", ""},
      {"half an HTTP head", "GET http://127.0.0.1/ HTTP/1.1\r\nHost: a"},
      {"a SOCKS5 greeting only", std::string("\x05\x01\x00", 3)},
      {"half a SOCKS5 request", std::string("\x05\x01\x00\x05\x01\x00\x03\x09sink", 12)},
      {"half a SOCKS4a request", std::string("\x04\x01\x00\x50\x00\x00\x00\x01me", 10)},
  };
  std::vector<int> fds;
  for (const auto& [what, bytes] : cases) {
    fds.push_back(connectTo("127.0.0.1", port));
    if (!bytes.empty()) sendAll(fds.back(), bytes);
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    EXPECT_TRUE(endedByCore(fds[i])) << cases[i].first;
    close(fds[i]);
  }
  // A finished request is past the bound: its tunnel stays as long as it is used.
  EchoServer echo;
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(exchange(fd, "still here"), "still here");
  close(fd);
}

// A CONNECT with Basic credentials from `from`: the status line.
std::string connectWith(const std::string& from, uint16_t port, uint16_t to, const std::string& credentials) {
  const int fd = connectFrom(from, port);
  std::string request = "CONNECT 127.0.0.1:" + std::to_string(to) + " HTTP/1.1\r\n";
  if (!credentials.empty()) request += "Proxy-Authorization: Basic " + ovplat::core::base64Encode(credentials) + "\r\n";
  sendAll(fd, request + "\r\n");
  const std::string head = readHead(fd);
  close(fd);
  return statusOf(head);
}

int socks5LoginFrom(const std::string& from, uint16_t port, const std::string& user, const std::string& password) {
  const int fd = connectFrom(from, port);
  sendAll(fd, std::string("\x05\x01\x02", 3));
  readSome(fd, 2);
  sendAll(fd, std::string("\x01", 1) + char(user.size()) + user + char(password.size()) + password);
  const std::string status = readSome(fd, 2);
  close(fd);
  return status.size() == 2 ? status[1] : -1;
}

TEST_F(CoreTest, CredentialsMatchOnlyExactlyAndWrongOnesSlowTheirSource) {
  setup("authentication: [\"user:secret\"]\nrules:\n  - MATCH,DIRECT\n");
  const uint16_t to = sink.port();
  struct Case {
    std::string user, password;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"user", "secret", true}, {"user", "secre", false}, {"user", "secretx", false}, {"user", "Secret", false},
      {"User", "secret", false}, {"user", "", false},     {"", "secret", false},
  };
  // Each case from its own address, so no case waits on another's failure.
  int address = 10;
  for (const auto& c : cases) {
    const std::string http = connectWith("127.0.0." + std::to_string(address++), port, to, c.user + ":" + c.password);
    EXPECT_EQ(http.find(" 200 ") != std::string::npos, c.accepted) << c.user << ":" << c.password << " " << http;
    if (!c.accepted) {
      EXPECT_NE(http.find(" 407 "), std::string::npos) << http;
    }
    EXPECT_EQ(socks5LoginFrom("127.0.0." + std::to_string(address++), port, c.user, c.password) == 0, c.accepted)
        << c.user << ":" << c.password;
  }
  EXPECT_NE(connectWith("127.0.0.99", port, to, "").find(" 407 "), std::string::npos);

  // From one source: after wrong guesses the next attempt is held before it is answered (the
  // wait only ever lengthens under load), right credentials still get in at their turn, and a
  // success forgets the failures.
  const std::string guesser = "127.0.0.200";
  for (int i = 0; i < 4; ++i) EXPECT_NE(connectWith(guesser, port, to, "user:guess" + std::to_string(i)).find(" 407 "), std::string::npos);
  const int held = connectFrom(guesser, port);
  sendAll(held, "CONNECT 127.0.0.1:" + std::to_string(to) + " HTTP/1.1\r\nProxy-Authorization: Basic " +
                    ovplat::core::base64Encode("user:guess4") + "\r\n\r\n");
  EXPECT_TRUE(silentFor(held, 100));  // its turn is 1.6 s after the last failure
  EXPECT_NE(readHead(held).find(" 407 "), std::string::npos);
  close(held);
  EXPECT_EQ(socks5LoginFrom(guesser, port, "user", "secret"), 0);
  EXPECT_NE(connectWith(guesser, port, to, "user:secret").find(" 200 "), std::string::npos);
}

// Echoes every client on a thread of its own, so that several tunnels stay usable at once.
class ManyEcho {
public:
  ManyEcho() : _fd(listenLoopback(0)), _port(portOf(_fd)) {
    _thread = std::thread([this] {
      while (true) {
        const int client = accept(_fd, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard lock(_mutex);
        _clients.emplace_back([client] {
          char buffer[4096];
          ssize_t n = 0;
          while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) sendAll(client, std::string(buffer, size_t(n)));
          close(client);
        });
      }
    });
  }
  ~ManyEcho() {
    shutdown(_fd, SHUT_RDWR);
    close(_fd);
    _thread.join();
    std::lock_guard lock(_mutex);
    for (auto& t : _clients) t.join();
  }
  uint16_t port() const { return _port; }

private:
  int _fd;
  uint16_t _port;
  std::mutex _mutex;
  std::vector<std::thread> _clients;
  std::thread _thread;
};

// Every local program comes from 127.0.0.1: nothing is refused by source. Past the caps the
// quietest connection makes room; only a port full of tunnels carrying bytes refuses, and a
// tunnel that ends gives its place back.
TEST_F(CoreTest, PastTheCapsTheQuietestConnectionMakesRoomAndBusyOnesStay) {
  setup("rules:\n  - MATCH,DIRECT\n", "", {{"listener-max-connections", 3}, {"listener-max-quiet-connections", 2}});
  ManyEcho echo;
  const std::string request = "CONNECT 127.0.0.1:" + std::to_string(echo.port()) + " HTTP/1.1\r\n\r\n";
  auto open = [&](const std::string& from) {
    const int fd = connectFrom(from, port);
    sendAll(fd, request);
    return fd;
  };
  // Bytes through a tunnel: it carries them, so it is busy for a while.
  auto use = [&](int fd) {
    sendAll(fd, "ping");
    return readSome(fd, 4) == "ping";
  };
  std::vector<int> held = {open("127.0.0.1"), open("127.0.0.1")};
  for (const int fd : held) EXPECT_NE(readHead(fd).find(" 200 "), std::string::npos);
  // A third idle one from the same address: the oldest quiet one is closed for it.
  held.push_back(open("127.0.0.1"));
  EXPECT_NE(readHead(held.back()).find(" 200 "), std::string::npos);
  EXPECT_TRUE(endedByCore(held.front()));
  close(held.front());
  held.erase(held.begin());
  // With those two busy, a new one takes the last place without closing any.
  for (const int fd : held) ASSERT_TRUE(use(fd));
  held.push_back(open("127.0.0.1"));
  EXPECT_NE(readHead(held.back()).find(" 200 "), std::string::npos);
  ASSERT_EQ(held.size(), 3u);
  // All three carrying bytes: a fourth client is refused and none of them is closed.
  for (const int fd : held) ASSERT_TRUE(use(fd));
  const int refused = open("127.0.0.2");
  EXPECT_TRUE(endedByCore(refused));
  close(refused);
  for (const int fd : held) EXPECT_TRUE(use(fd)) << "a busy tunnel was closed";
  // A tunnel that ends gives its place back (once the core has seen the end).
  close(held.front());
  bool again = false;
  for (int i = 0; i < 200 && !again; ++i) {
    for (size_t k = 1; k < held.size(); ++k) use(held[k]);
    const int fd = open("127.0.0.3");
    again = readHead(fd).find(" 200 ") != std::string::npos;
    close(fd);
    if (!again) usleep(20000);
  }
  EXPECT_TRUE(again);
  for (size_t i = 1; i < held.size(); ++i) close(held[i]);
}

// Guessers sharing the user's address hold only their own attempts: the right credentials pass
// at once, while a wrong attempt made before them still waits for its answer.
TEST_F(CoreTest, RightCredentialsAreNeverHeldBehindGuessersOfTheSameAddress) {
  setup("authentication: [\"user:secret\"]\nrules:\n  - MATCH,DIRECT\n");
  const uint16_t to = sink.port();
  const std::string local = "127.0.0.1";
  for (int i = 0; i < 5; ++i) EXPECT_NE(connectWith(local, port, to, "user:guess" + std::to_string(i)).find(" 407 "), std::string::npos);
  std::vector<int> guessers;
  for (int i = 0; i < 4; ++i) {
    guessers.push_back(connectFrom(local, port));
    sendAll(guessers.back(), "CONNECT 127.0.0.1:" + std::to_string(to) + " HTTP/1.1\r\nProxy-Authorization: Basic " +
                                 ovplat::core::base64Encode("user:again" + std::to_string(i)) + "\r\n\r\n");
  }
  EXPECT_TRUE(silentFor(guessers.front(), 100));  // the first is held 3.2 s after the failures
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(connectWith(local, port, to, "user:secret").find(" 200 "), std::string::npos) << i;
    EXPECT_EQ(socks5LoginFrom(local, port, "user", "secret"), 0) << i;
  }
  EXPECT_TRUE(silentFor(guessers.front(), 0)) << "the guess is still waiting for its answer";
  EXPECT_NE(readHead(guessers.front()).find(" 407 "), std::string::npos);
  for (const int fd : guessers) close(fd);
}

}  // namespace
}  // namespace ovcoretest
