// The core's NTP client against a responder on loopback whose clock runs an hour ahead: the
// offset is found, logged and used; a damaged section is refused by name.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "core_fixture.h"
#include "platform/core/lib/ntp.h"

namespace ovcoretest {
namespace {

using namespace std::chrono;

// Drives the NTP client at two levels: through the core's configuration, and through the functions
// that build a request and judge its answer. The core tests feed YAML to setup and read the
// outcome from log events, the process-wide clock offset or the refusal text. The exchange test
// needs no server, since it forges answers from the request's own bytes.
TEST_F(CoreTest, TheClockOffsetComesFromTheNtpServer) {
  SkewedNtp server(3600);
  pipe.result("log.start");
  setup("log-level: info\nntp:\n  enable: true\n  server: 127.0.0.1\n  port: " + std::to_string(server.port()) +
        "\n  interval: 1\n  write-to-system: true\n");
  std::string lines;
  // Polls for about two seconds at least before giving up. Collection stops at the batch holding
  // "NTP: ", so the write-to-system line must have arrived by then too.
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
  // Exactly zero, with no tolerance: the hour held from the first setup must be dropped, not
  // merely left unrefreshed.
  EXPECT_EQ(ovplat::core::clockOffset().count(), 0);
}

TEST(NtpExchange, AnAnswerCountsOnlyForItsOwnRequest) {
  const auto sent = system_clock::now();
  const std::string request = ovplat::core::ntpRequest(sent);
  std::string answer(48, '\0');
  answer[0] = 0x24;
  answer[1] = 1;
  // Bytes 40 to 47 of the request are its send time; echoed at 24, they tie the answer to this
  // request.
  answer.replace(24, 8, request, 40, 8);
  answer.replace(32, 8, request, 40, 8);  // the server's clock equals ours: no offset
  answer.replace(40, 8, request, 40, 8);
  struct Case {
    const char* what;
    std::string answer;
    bool taken;
  };
  std::string foreign = answer, client = answer, unsynced = answer;
  // One flipped bit in the last byte of the echoed time is enough to break the match.
  foreign[31] ^= 1;
  client[0] = 0x23;
  unsynced[1] = 0;
  for (const auto& c : std::vector<Case>{{"its answer", answer, true},
                                         {"another request's", foreign, false},
                                         {"a client's packet", client, false},
                                         {"an unsynchronised server's", unsynced, false},
                                         {"a short one", answer.substr(0, 40), false}}) {
    // Arrival is set 40 ms after sending, so the offset is (0 + (0 - 40)) / 2 = -20 ms.
    const auto offset = ovplat::core::ntpOffset(request, c.answer, sent, sent + milliseconds(40));
    EXPECT_EQ(offset.has_value(), c.taken) << c.what;
    if (offset) EXPECT_NEAR(double(offset->count()), -20.0, 1.0) << c.what;  // half the round trip (timestamps hold whole ms)
  }
}

TEST_F(CoreTest, DamagedNtpValuesAreRefusedByName) {
  struct Case {
    std::string text, named;
  };
  // The port and interval cases leave enable out, so their values are checked without it being
  // set.
  for (const auto& c : std::vector<Case>{{"ntp: {enable: true, server: \"\"}\n", "ntp server"},
                                         {"ntp: {port: 0}\n", "ntp port"},
                                         {"ntp: {interval: 0}\n", "ntp interval"},
                                         {"ntp: {enable: yes please}\n", "ntp enable"},
                                         {"ntp: [1]\n", "ntp must be a mapping"}}) {
    const std::string why = setupRefusal(c.text);
    EXPECT_NE(why.find(c.named), std::string::npos) << c.text << ": " << why;
  }
}

}  // namespace
}  // namespace ovcoretest
