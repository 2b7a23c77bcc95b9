// From a subscription to traffic through the core, in the real programs: the runner with
// libapp.so and the bundled HarbexCore, a fresh home, upstream SOCKS5, HTTP and Shadowsocks
// servers and the subscription served on loopback by the test, each ended by its pid.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/core/harness.h"
#include "platform/native_gui/x_server.h"
#include "e2e_support.h"
#include "program.h"

namespace ove2e {
namespace {

using namespace ovcoretest;

std::string subscription(uint16_t socksPort, uint16_t httpPort, uint16_t ssPort) {
  return "proxies:\n"
         "  - {name: up-socks, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
         "  - {name: up-http, type: http, server: 127.0.0.1, port: " + std::to_string(httpPort) + "}\n"
         "  - {name: up-ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) +
         ", cipher: aes-128-gcm, password: e2e-secret}\n"
         "proxy-groups:\n"
         "  - {name: Pick, type: select, proxies: [up-socks, up-http, up-ss]}\n"
         "rules:\n"
         "  - DOMAIN,blocked.test,REJECT\n"
         "  - MATCH,Pick\n";
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int userVersion(const std::string& path) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return version;
}

// A tunnel through the mixed port to the echo server: its socket, or -1.
int tunnelTo(uint16_t mixedPort, uint16_t echoPort) {
  auto [fd, code] = socks5(mixedPort, "127.0.0.1", echoPort);
  if (code != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The live connection to `port` in the core's list, or null.
Json connectionTo(Program& program, uint16_t port) {
  for (const Json& c : program.call({{"command", "connections"}}))
    if (c.contains("metadata") && c["metadata"].value("destinationPort", std::string()) == std::to_string(port))
      return c;
  return nullptr;
}

bool chainHas(const Json& connection, const std::string& name) {
  if (!connection.is_object() || !connection.contains("chains")) return false;
  for (const Json& hop : connection["chains"])
    if (hop == name) return true;
  return false;
}

// What the native library recorded of the system proxy it set: "backend=…" and the port, or
// "" when it set none (or cleared it).
std::string systemProxyRecord(Program& program) {
  const std::string path = program.dataFolder() + "/system_proxy.state";
  return std::filesystem::exists(path) ? readText(path) : std::string();
}

// The desktop's proxy mode as gsettings keeps it for this home ("" when never written).
std::string desktopProxyMode(Program& program) {
  const std::string text = readText(program.desktopSettingsFile());
  const auto section = text.find("[system/proxy]");
  if (section == std::string::npos) return "";
  const auto key = text.find("mode=", section);
  if (key == std::string::npos) return "";
  return text.substr(key + 5, text.find('\n', key) - key - 5);
}

// The state a user's desktop had before the program ran: no proxy.
void writeDesktopSettings(Program& program) {
  std::filesystem::create_directories(std::filesystem::path(program.desktopSettingsFile()).parent_path());
  std::ofstream(program.desktopSettingsFile()) << "[system/proxy]\nmode='none'\n";
}

long long counter(const Json& value) {
  if (value.is_number()) return value.get<long long>();
  if (value.is_object())
    for (const auto& [key, v] : value.items())
      if (v.is_number()) return v.get<long long>();
  return 0;
}

using EndToEnd = EndToEndCase;

TEST_F(EndToEnd, SubscriptionToTrafficCrashQuitAndRestart) {
  TempDir servers;
  const uint16_t socksPort = freePort(), httpPort = freePort(), ssPort = freePort(), mixedPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  Process httpServer = startTinyproxy(httpPort, servers);
  Process ssServer = startSsServer(ssPort, "aes-128-gcm", "e2e-secret");
  EchoServer echo;
  HttpSink sink;
  SubscriptionServer sub(subscription(socksPort, httpPort, ssPort));

  Program program(home.path);
  writeSettings(program.dataFolder(), mixedPort);
  writeDesktopSettings(program);
  const double started = monotonicSeconds();
  program.start();

  // 1. Started on a fresh folder: database, window, core.
  ASSERT_TRUE(eventually([&] { return program.logHas("Window shown"); })) << program.log();
  const double windowAt = monotonicSeconds() - started;
  ASSERT_TRUE(coreConnects(program)) << program.log();
  EXPECT_TRUE(std::filesystem::exists(program.dataFolder() + "/database.sqlite"));
  const pid_t firstCore = program.call({{"command", "status"}})["corePid"].get<pid_t>();
  ASSERT_GT(firstCore, 0);
  // Once the start has settled, what it freed goes back to the system, once.
  EXPECT_TRUE(eventually([&] { return program.call({{"command", "status"}})["heapTrims"] == 1; })) << program.log();
  EXPECT_TRUE(program.logHas("The start settled;")) << program.log();

  // 2. A profile from the subscription URL: stored, with its file and its counters.
  const Json profiles = program.call({{"command", "addProfile"}, {"url", sub.url()}});
  ASSERT_EQ(profiles.size(), 1u) << program.log();
  const Json& profile = profiles[0];
  EXPECT_TRUE(profile["fileExists"].get<bool>());
  EXPECT_EQ(profile["url"], sub.url());
  ASSERT_TRUE(profile.contains("subscriptionInfo")) << profile.dump();
  EXPECT_EQ(counter(profile["subscriptionInfo"]["upload"]), 11) << profile.dump();
  EXPECT_EQ(counter(profile["subscriptionInfo"]["total"]), 1000) << profile.dump();
  const long long profileId = profile["id"].get<long long>();
  EXPECT_EQ(program.call({{"command", "status"}})["currentProfileId"], profileId);

  // 3. Applied, then listening on the mixed port.
  const double applyStart = monotonicSeconds();
  ASSERT_TRUE(applyAndListen(program, mixedPort)) << program.log();
  const double listeningAfter = monotonicSeconds() - applyStart;
  EXPECT_FALSE(program.call({{"command", "status"}})["appliedConfigMd5"].is_null());
  const Json groups = program.call({{"command", "groups"}});
  bool pickSeen = false;
  for (const Json& g : groups)
    if (g.value("name", "") == "Pick") pickSeen = true;
  EXPECT_TRUE(pickSeen) << groups.dump();

  // 4. Traffic: it arrives, the connection shows its rule and chain, the counters move.
  const std::string answer = proxiedGet(mixedPort, "http://127.0.0.1:" + std::to_string(sink.port()) + "/e2e");
  EXPECT_NE(answer.find("sink:/e2e"), std::string::npos) << answer;
  {
    const int fd = tunnelTo(mixedPort, echo.port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ovcoretest::exchange(fd, std::string(4096, 'x')), std::string(4096, 'x'));
    Json live;
    ASSERT_TRUE(eventually([&] { return !(live = connectionTo(program, echo.port())).is_null(); })) << program.log();
    EXPECT_TRUE(chainHas(live, "up-socks")) << live.dump();
    EXPECT_TRUE(chainHas(live, "Pick")) << live.dump();
    EXPECT_FALSE(live.value("rule", "").empty()) << live.dump();
    const Json traffic = program.call({{"command", "traffic"}});
    EXPECT_GT(counter(traffic["up"]) + counter(traffic["down"]), 0) << traffic.dump();
    ::close(fd);
  }

  // The selection moves the next connection to the other upstream.
  program.call({{"command", "select"}, {"group", "Pick"}, {"proxy", "up-ss"}});
  {
    const int fd = tunnelTo(mixedPort, echo.port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ovcoretest::exchange(fd, "through ss"), "through ss");
    Json live;
    ASSERT_TRUE(eventually([&] {
      live = connectionTo(program, echo.port());
      return chainHas(live, "up-ss");
    })) << live.dump();
    ::close(fd);
  }

  // A delay test through an upstream gives a real time.
  const Json delay = program.call({{"command", "delay"},
                                   {"proxy", "up-http"},
                                   {"url", "http://127.0.0.1:" + std::to_string(sink.port()) + "/generate_204"},
                                   {"timeout", 20000}});
  ASSERT_TRUE(delay["value"].is_number()) << delay.dump();
  EXPECT_GT(delay["value"].get<long long>(), 0);

  const long appKiB = residentKiB(program.pid()), coreKiB = residentKiB(firstCore);

  // The system proxy, turned on while the proxy runs: the desktop points at the mixed port.
  program.call({{"command", "systemProxy"}, {"on", true}});
  ASSERT_TRUE(eventually([&] { return !systemProxyRecord(program).empty(); })) << program.log();
  EXPECT_NE(systemProxyRecord(program).find("port=" + std::to_string(mixedPort)), std::string::npos);
  const bool gnome = systemProxyRecord(program).find("backend=gnome") != std::string::npos;
  if (gnome) { EXPECT_EQ(desktopProxyMode(program), "'manual'"); }

  // 5. The core killed from outside: the core manager hears of the crash, the proxy shows off
  // and the system proxy goes back to what the desktop had.
  ASSERT_EQ(::kill(firstCore, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] {
    const Json s = program.call({{"command", "status"}});
    return s["coreStatus"] == "disconnected" && !s["stopReason"].is_null() && !s["isStart"].get<bool>();
  })) << program.log();
  EXPECT_TRUE(program.logHas("Core session lost")) << program.log();
  ASSERT_TRUE(eventually([&] { return systemProxyRecord(program).empty(); })) << program.log();
  if (gnome) { EXPECT_EQ(desktopProxyMode(program), "'none'"); }

  // Quit: the exit sequence runs, nothing is left running.
  program.call({{"command", "quit"}});
  EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  EXPECT_FALSE(processAlive(firstCore));

  // 6. Started again: the profile is still there and current.
  program.start();
  ASSERT_TRUE(coreConnects(program)) << program.log();
  const Json again = program.call({{"command", "profiles"}});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["id"], profileId);
  EXPECT_TRUE(again[0]["fileExists"].get<bool>());
  EXPECT_EQ(program.call({{"command", "status"}})["currentProfileId"], profileId);
  const pid_t secondCore = program.call({{"command", "status"}})["corePid"].get<pid_t>();

  // The system-proxy setting was kept: listening sets the desktop's proxy again, and quitting
  // restores what the desktop had before the program ran.
  program.call({{"command", "apply"}, {"force", true}});
  program.call({{"command", "listen"}, {"on", true}});
  ASSERT_TRUE(eventually([&] { return !systemProxyRecord(program).empty(); })) << program.log();
  if (gnome) { EXPECT_EQ(desktopProxyMode(program), "'manual'"); }
  program.call({{"command", "quit"}});
  EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  EXPECT_FALSE(processAlive(secondCore));
  EXPECT_TRUE(systemProxyRecord(program).empty());
  if (gnome) { EXPECT_EQ(desktopProxyMode(program), "'none'"); }
  EXPECT_TRUE(program.logHas("[APP] exit")) << program.log();

  std::printf("[e2e] start to window %.3f s; apply to listening %.3f s; idle RSS app %ld KiB, core %ld KiB\n", windowAt,
              listeningAfter, appKiB, coreKiB);
}

TEST_F(EndToEnd, ADatabaseOfAnOlderSchemaUpgradesOnStart) {
  Program program(home.path);
  writeSettings(program.dataFolder(), freePort());
  const std::string database = program.dataFolder() + "/database.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const std::string sql = readText(std::string(OV_FIXTURES_DIR) + "/v24.sql");
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
  }
  ASSERT_EQ(userVersion(database), 24);

  program.start();
  const Json profiles = program.call({{"command", "profiles"}});
  std::vector<std::string> labels;
  for (const Json& p : profiles) labels.push_back(p.value("label", ""));
  EXPECT_EQ(labels, (std::vector<std::string>{"Remote", "Mine", "Blank"})) << profiles.dump();
  program.call({{"command", "quit"}});
  EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  EXPECT_EQ(userVersion(database), 26);
}

}  // namespace
}  // namespace ove2e
