// Who reaches the external controller: the secret as a WebSocket's token, the configured list of
// pages, the comparison of the secret, and clients that are not on loopback.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "controller_fixture.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/controller/controller_config.h"

namespace ovcoretest {
namespace {

TEST_F(ControllerTest, AStreamsWebSocketTakesTheSecretAsATokenAndOnlyThere) {
  start(kSecret, kCors);
  // Each case's handshake: "open", for a stream of samples the first message's keys, and
  // "closed" when the controller answers the client's close frame with its own (it sends
  // nothing else after, but samples already on their way); or the status it was refused with.
  const std::string script = R"(
import json, sys, time, websocket
base = sys.argv[1]
for path, origin in zip(sys.argv[2::2], sys.argv[3::2]):
    try:
        ws = websocket.create_connection(base + path, origin=None if origin == "-" else origin,
                                         suppress_origin=origin == "-", timeout=10)
    except websocket.WebSocketBadStatusException as e:
        print(path, origin, e.status_code)
        continue
    got = "open"
    if not path.startswith("/logs"):
        got += " " + ",".join(sorted(json.loads(ws.recv()).keys()))
    ws.send_close()
    deadline = time.monotonic() + 10
    try:
        while time.monotonic() < deadline:
            if ws.recv_frame().opcode == websocket.ABNF.OPCODE_CLOSE:
                got += " closed"
                break
    except websocket.WebSocketTimeoutException:
        pass
    print(path, origin, got)
    ws.shutdown()
)";
  struct Case {
    std::string path, origin, expected;
  };
  const std::vector<Case> cases = {
      {"/traffic?token=s3cret", "-", "open down,up closed"},
      {"/memory?interval=200&token=s3cret", kListed, "open inuse,oslimit closed"},
      {"/connections?token=s3cret&interval=200", "-", "open connections,downloadTotal,uploadTotal closed"},
      {"/logs?level=error&token=s3cret", kListed, "open closed"},
      {"/traffic?token=s3cres", "-", "401"},
      {"/traffic?token=s3cretX", kListed, "401"},
      {"/traffic?token=", "-", "401"},
      {"/traffic", kListed, "401"},
      {"/traffic?token=s3cret", "http://127.0.0.1:8081", "403"},
      {"/traffic?token=s3cret", "null", "403"},
      // A route is no stream: its token is not taken, upgrade or not.
      {"/version?token=s3cret", "-", "401"},
      {"/proxies?token=s3cret", kListed, "401"},
  };
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, "ws://127.0.0.1:" + std::to_string(controllerPort)};
  std::string expected;
  for (const auto& c : cases) {
    argv.insert(argv.end(), {c.path, c.origin});
    expected += c.path + " " + c.origin + " " + c.expected + "\n";
  }
  EXPECT_EQ(programOutput(argv), expected);
}

TEST(ControllerCors, EntriesThatNameNoSinglePageAreLeftOutByName) {
  const auto c = ovplat::core::parseConfig(kCors + "  allow-private-network: true\n");
  EXPECT_EQ(c.controller.cors.allowOrigins, (std::vector<std::string>{kListed, "https://dash.example.test"}));
  EXPECT_TRUE(c.controller.cors.allowPrivateNetwork);
  ASSERT_EQ(c.warnings.size(), 3u);
  for (const auto& [warning, entry] : std::vector<std::pair<std::string, std::string>>{
           {c.warnings[0], "*"}, {c.warnings[1], "null"}, {c.warnings[2], "http://127.0.0.1:8081/ui"}})
    EXPECT_EQ(warning.rfind("external-controller-cors allow-origins \"" + entry + "\" is left out", 0), 0u) << warning;
  const auto none = ovplat::core::parseConfig("mode: rule\n");
  EXPECT_TRUE(none.controller.cors.allowOrigins.empty());
  EXPECT_FALSE(none.controller.cors.allowPrivateNetwork);
  for (const std::string bad : {"external-controller-cors: [a]\n", "external-controller-cors: {allow-origins: a}\n",
                                "external-controller-cors: {allow-private-network: maybe}\n",
                                "external-controller-cors: {allow-origins: [[a]]}\n"})
    EXPECT_THROW(ovplat::core::parseConfig(bad), ovplat::core::ConfigError) << bad;
}

TEST(ControllerSecret, TheComparisonTakesAsLongWhereverAGuessDiffers) {
  // A comparison that stops at the first differing byte answers a guess wrong in its first byte
  // far sooner than one wrong in its last, over a long secret: each guess's median time, taken in
  // turns, must not say which.
  const std::string secret(4 << 20, 'k');
  std::string early = secret, late = secret;
  early.front() = 'x';
  late.back() = 'x';
  std::vector<double> earlyTimes, lateTimes;
  const auto time = [&](const std::string& guess, std::vector<double>& into) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(ovplat::core::secretMatches(secret, guess));
    into.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  };
  for (int i = 0; i < 15; ++i) {
    time(early, earlyTimes);
    time(late, lateTimes);
  }
  EXPECT_TRUE(ovplat::core::secretMatches(secret, secret));
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double ratio = median(lateTimes) / median(earlyTimes);
  EXPECT_GT(ratio, 0.5);
  EXPECT_LT(ratio, 2.0);
}

// Runs `work` on a thread of its own inside a new network namespace whose loopback device also
// holds kOtherAddress (an address that is no loopback address). Its sockets, its threads and the
// programs it starts are there; the test's others stay. Why it cannot; empty when it ran.
constexpr const char* kOtherAddress = "10.9.0.1";
std::string inPrivateNetwork(const std::function<void()>& work) {
  std::string why;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      why = std::string("no network namespace of the test's own: ") + std::strerror(errno);
      return;
    }
    if (runProgram({"ip", "link", "set", "lo", "up"}) != 0 ||
        runProgram({"ip", "address", "add", std::string(kOtherAddress) + "/32", "dev", "lo"}) != 0) {
      why = "ip cannot set up the namespace's loopback device";
      return;
    }
    work();
  }).join();
  return why;
}

TEST(ControllerNetwork, WithoutASecretAClientNotOnLoopbackIsClosedUnanswered) {
  const std::string why = inPrivateNetwork([] {
    TempDir dir;
    PipeHarness pipe;
    const uint16_t port = freePort();
    const std::string origin = "Origin: http://" + std::string(kOtherAddress) + ":8080";
    pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    const std::string profile = dir.write("profile.yaml", "external-controller: :" + std::to_string(port) +
                                                              "\nexternal-controller-cors: {allow-origins: [\"http://" +
                                                              kOtherAddress + ":8080\"]}\n");
    pipe.result("config.setup", {{"base", {{"path", profile}, {"overlay", ""}}}, {"selected-map", Json::object()}});
    EXPECT_EQ(ControllerTest::status(ControllerTest::curlAt("127.0.0.1", port, "GET", "/version", {})), 200);
    EXPECT_EQ(ControllerTest::status(ControllerTest::curlAt(kOtherAddress, port, "GET", "/version", {})), 0);
    // Not even a listed page of that address is answered there.
    EXPECT_EQ(ControllerTest::status(ControllerTest::curlAt(kOtherAddress, port, "GET", "/version", {origin})), 0);
    // With a secret the address is answered: the secret decides.
    pipe.result("config.update", {{"secret", kSecret}});
    EXPECT_EQ(ControllerTest::status(ControllerTest::curlAt(kOtherAddress, port, "GET", "/version", {kBearer})), 200);
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
}  // namespace ovcoretest
