// The core's NTP client against a responder on loopback whose clock runs an hour ahead: the
// offset is found, logged and used; a damaged section is refused by name.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core_fixture.h"
#include "platform/core/lib/ntp.h"

namespace ovcoretest {
namespace {

using namespace std::chrono;

// Answers every request as a server whose clock is `skew` ahead; counts the requests.
class SkewedNtp {
public:
  explicit SkewedNtp(seconds skew) : _skew(skew) {
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &n);
    _port = ntohs(a.sin_port);
    _thread = std::thread([this] { serve(); });
  }
  ~SkewedNtp() {
    _stop = true;
    _thread.join();
    close(_fd);
  }
  uint16_t port() const { return _port; }
  int requests() const { return _requests; }

private:
  static void put(char* at, system_clock::time_point t) {
    const uint64_t ms = uint64_t(duration_cast<milliseconds>(t.time_since_epoch()).count());
    const uint64_t s = ms / 1000 + 2208988800ULL, f = ((ms % 1000) << 32) / 1000;
    for (int i = 0; i < 4; ++i) at[i] = char(s >> (24 - 8 * i)), at[4 + i] = char(f >> (24 - 8 * i));
  }
  void serve() {
    while (!_stop) {
      pollfd p{_fd, POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      char in[48];
      sockaddr_in from{};
      socklen_t n = sizeof from;
      if (recvfrom(_fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &n) != 48) continue;
      ++_requests;
      char out[48] = {};
      out[0] = 0x24;  // version 4, server
      out[1] = 2;     // stratum
      std::memcpy(out + 24, in + 40, 8);
      put(out + 32, system_clock::now() + _skew);
      put(out + 40, system_clock::now() + _skew);
      sendto(_fd, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), n);
    }
  }
  seconds _skew;
  int _fd = -1;
  uint16_t _port = 0;
  std::atomic<int> _requests{0};
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

TEST_F(CoreTest, TheClockOffsetComesFromTheNtpServer) {
  SkewedNtp server(hours(1));
  pipe.result("log.start");
  setup("log-level: info\nntp:\n  enable: true\n  server: 127.0.0.1\n  port: " + std::to_string(server.port()) +
        "\n  interval: 1\n  write-to-system: true\n");
  std::string lines;
  for (int i = 0; i < 100 && lines.find("NTP: ") == std::string::npos; ++i) {
    usleep(20000);
    pipe.result("core.initialized");
    for (const auto& e : pipe.takeEvents("log")) lines += e["Payload"].get<std::string>() + "\n";
  }
  EXPECT_NE(lines.find("NTP: 127.0.0.1:" + std::to_string(server.port()) + ": its time is 36"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ntp write-to-system is refused"), std::string::npos) << lines;
  const auto offset = ovplat::core::clockOffset();
  EXPECT_NEAR(double(offset.count()), 3600000.0, 2000.0);
  EXPECT_NEAR(double(duration_cast<milliseconds>(ovplat::core::correctedNow() - system_clock::now()).count()), 3600000.0, 2000.0);
  EXPECT_EQ(server.requests(), 1);
  // Off again: the system clock stands.
  setup("ntp: {enable: false}\n");
  EXPECT_EQ(ovplat::core::clockOffset().count(), 0);
}

TEST(NtpExchange, AnAnswerCountsOnlyForItsOwnRequest) {
  const auto sent = system_clock::now();
  const std::string request = ovplat::core::ntpRequest(sent);
  std::string answer(48, '\0');
  answer[0] = 0x24;
  answer[1] = 1;
  answer.replace(24, 8, request, 40, 8);
  answer.replace(32, 8, request, 40, 8);  // the server's clock equals ours: no offset
  answer.replace(40, 8, request, 40, 8);
  struct Case {
    const char* what;
    std::string answer;
    bool taken;
  };
  std::string foreign = answer, client = answer, unsynced = answer;
  foreign[31] ^= 1;
  client[0] = 0x23;
  unsynced[1] = 0;
  for (const auto& c : std::vector<Case>{{"its answer", answer, true},
                                         {"another request's", foreign, false},
                                         {"a client's packet", client, false},
                                         {"an unsynchronised server's", unsynced, false},
                                         {"a short one", answer.substr(0, 40), false}}) {
    const auto offset = ovplat::core::ntpOffset(request, c.answer, sent, sent + milliseconds(40));
    EXPECT_EQ(offset.has_value(), c.taken) << c.what;
    if (offset) EXPECT_NEAR(double(offset->count()), -20.0, 1.0) << c.what;  // half the round trip (timestamps hold whole ms)
  }
}

TEST_F(CoreTest, DamagedNtpValuesAreRefusedByName) {
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  struct Case {
    std::string text, named;
  };
  for (const auto& c : std::vector<Case>{{"ntp: {enable: true, server: \"\"}\n", "ntp server"},
                                         {"ntp: {port: 0}\n", "ntp port"},
                                         {"ntp: {interval: 0}\n", "ntp interval"},
                                         {"ntp: {enable: yes please}\n", "ntp enable"},
                                         {"ntp: [1]\n", "ntp must be a mapping"}}) {
    const std::string path = dir.write("bad.yaml", c.text);
    const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}});
    ASSERT_TRUE(reply.contains("error")) << c.text;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.named), std::string::npos) << reply.dump();
  }
}

}  // namespace
}  // namespace ovcoretest
