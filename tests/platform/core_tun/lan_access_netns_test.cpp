// LAN access on the running core, seen from another machine: the core runs in a namespace of its
// own, and a client namespace reaches it over a veth pair at its second address. With
// "allow-lan" off every port the core opens (the mixed port, a "listeners" entry that names
// 0.0.0.0, the DNS server) listens on loopback only, from the config.update that turns it off.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "../core/harness.h"
#include "netns_lab.h"

namespace {

using namespace ovtuntest;
using ovcoretest::Json;

constexpr const char* kCoreIp = "10.201.1.1";  // the core's address on the client's link
constexpr uint16_t kMixedPort = 7890, kEntryPort = 7891;

// "open" when a TCP connection to ip:port is made, else why not.
std::string reach(const std::string& ip, uint16_t port) {
  const Endpoint a = endpoint(ip, port);
  const int fd = socket(a.family, SOCK_STREAM, 0);
  const timeval wait{3, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  const bool made = connect(fd, a.address(), a.length) == 0;
  const std::string why = made ? "open" : std::strerror(errno);
  close(fd);
  return why;
}

class LanAccessNetns : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string why = whyNoNamespaces();
    if (!why.empty()) GTEST_SKIP() << why;
    lab = std::make_unique<NetnsLab>();
    // The core's loop and workers are made while this thread is in the core's namespace.
    lab->enter(lab->core);
    pipe = std::make_unique<ovcoretest::PipeHarness>();
    lab->leave();
  }

  void TearDown() override {
    pipe.reset();
    lab.reset();
  }

  // What the client namespace (or the core's own, at loopback) reaches of the three ports.
  std::string seen(const std::string& ns, const std::string& ip) const {
    return lab->in(ns, [&] {
      return "mixed " + reach(ip, kMixedPort) + ", entry " + reach(ip, kEntryPort) + ", dns " + dnsLookup(ip, "lan.test", true);
    });
  }

  ovcoretest::TempDir dir;
  std::unique_ptr<NetnsLab> lab;
  std::unique_ptr<ovcoretest::PipeHarness> pipe;
};

TEST_F(LanAccessNetns, TurningLanAccessOffClosesEveryPortToTheLanAtOnce) {
  const std::string profile = dir.write("profile.yaml",
                                        "allow-lan: true\nmixed-port: " + std::to_string(kMixedPort) +
                                            "\nlisteners:\n  - {name: lan-socks, type: socks, port: " + std::to_string(kEntryPort) +
                                            ", listen: 0.0.0.0}\n"
                                            "hosts:\n  lan.test: 10.9.9.9\n"
                                            "dns:\n  enable: true\n  listen: 0.0.0.0:53\n"
                                            "rules:\n  - MATCH,DIRECT\n");
  pipe->result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  pipe->result("config.setup", {{"base", {{"path", profile}, {"overlay", ""}}}, {"selected-map", Json::object()}});
  pipe->result("listener.start");
  const std::string open = "mixed open, entry open, dns 10.9.9.9";
  EXPECT_EQ(seen(lab->client, kCoreIp), open);

  pipe->result("config.update", {{"allow-lan", false}});
  const std::string shut = "mixed " + std::string(std::strerror(ECONNREFUSED)) + ", entry " + std::strerror(ECONNREFUSED) + ", dns no answer";
  EXPECT_EQ(seen(lab->client, kCoreIp), shut);
  EXPECT_EQ(seen(lab->core, "127.0.0.1"), open) << "this machine keeps every port";

  // The entry's own address comes back with LAN access, without a new setup.
  pipe->result("config.update", {{"allow-lan", true}});
  EXPECT_EQ(seen(lab->client, kCoreIp), open);
}

}  // namespace
