// TUN mode for real: the core runs in a namespace of its own between a client namespace, whose
// traffic its device captures, and a sink namespace with the destinations and the upstream
// proxies (microsocks for TCP, ss-server for UDP). The sinks say who reached them, so a test
// tells a connection through the upstream (it comes from the sink's own address) from a direct
// one (from the core's address towards the sink).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../core/harness.h"
#include "netns_lab.h"
#include "platform/core/lib/tun/auto_route.h"
#include "platform/core/lib/tun/tun_device.h"

namespace {

using namespace ovtuntest;
using ovcoretest::Json;

constexpr size_t kDownloadBytes = 4 << 20;
constexpr uint16_t kViaSocks = 8080, kDirect = 8081, kRejected = 8082;
constexpr uint16_t kUdpViaSs = 9000, kUdpDirect = 9001;

std::string peerText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET6) inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  else inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  return text;
}

int bound(const char* ip, int type, uint16_t port) {
  const Endpoint a = endpoint(ip, port);
  const int fd = socket(a.family, type, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, a.address(), a.length) != 0) _exit(3);
  if (type == SOCK_STREAM) listen(fd, 64);
  return fd;
}

// The sinks, on the sink's IPv4 and IPv6 addresses: each TCP port sends "from <peer>\n" and
// then kDownloadBytes; each UDP port sends back "from <peer>|" and the datagram.
void sinks() {
  std::vector<pollfd> fds;
  std::vector<bool> stream;
  for (const char* ip : {kSinkIp, kSinkIp6}) {
    for (const uint16_t port : {kViaSocks, kDirect, kRejected}) fds.push_back({bound(ip, SOCK_STREAM, port), POLLIN, 0}), stream.push_back(true);
    for (const uint16_t port : {kUdpViaSs, kUdpDirect}) fds.push_back({bound(ip, SOCK_DGRAM, port), POLLIN, 0}), stream.push_back(false);
  }
  const std::string body(kDownloadBytes, 'x');
  char buffer[65536];
  while (poll(fds.data(), fds.size(), -1) > 0) {
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      if (stream[i]) {
        const int client = accept(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &length);
        if (client < 0) continue;
        const std::string all = "from " + peerText(peer) + "\n" + body;
        size_t done = 0;
        while (done < all.size()) {
          const ssize_t n = send(client, all.data() + done, all.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += size_t(n);
        }
        close(client);
      } else {
        const ssize_t n = recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
        if (n < 0) continue;
        const std::string reply = "from " + peerText(peer) + "|" + std::string(buffer, size_t(n));
        sendto(fds[i].fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
      }
    }
  }
}

class TunNetns : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string why = whyNoNamespaces();
    if (!why.empty()) GTEST_SKIP() << why;
    lab = std::make_unique<NetnsLab>();
    lab->serve(lab->sink, sinks, kSinkIp, kViaSocks);
    lab->start(lab->sink, {"microsocks", "-i", kSinkIp, "-p", "1080"}, kSinkIp, 1080);
    lab->start(lab->sink, {"ss-server", "-s", kSinkIp, "-p", "8388", "-k", "tun-test", "-m", "aes-128-gcm", "-u"}, kSinkIp, 8388);
    // The core's loop, relays and workers are made on this thread while it is in the core's
    // namespace, so all of them run there.
    lab->enter(lab->core);
    pipe = std::make_unique<ovcoretest::PipeHarness>();
    lab->leave();
    stateDir = dir.path + "/state";
    std::filesystem::create_directories(stateDir);
  }

  void TearDown() override {
    pipe.reset();
    lab.reset();
  }

  std::string profile(const std::string& enhancedMode, const std::string& tunExtra = "") const {
    return "mode: rule\nlog-level: debug\n"
           "hosts:\n  sink.test: " + std::string(kSinkIp) + "\n  normal.test: 10.201.2.7\n"
           "dns:\n  enable: true\n  enhanced-mode: " + enhancedMode + "\n  fake-ip-range: 198.18.0.1/16\n"
           "tun:\n  enable: true\n  device: " + lab->device + "\n  auto-route: true\n  strict-route: true\n"
           "  dns-hijack: [any:53]\n" + tunExtra +
           "proxies:\n"
           "  - {name: socks, type: socks5, server: " + kSinkIp + ", port: 1080}\n"
           "  - {name: ss, type: ss, server: " + kSinkIp + ", port: 8388, cipher: aes-128-gcm, password: tun-test, udp: true}\n"
           "rules:\n"
           "  - DST-PORT," + std::to_string(kViaSocks) + ",socks\n"
           "  - DST-PORT," + std::to_string(kUdpViaSs) + ",ss\n"
           "  - DST-PORT," + std::to_string(kRejected) + ",REJECT\n"
           "  - DOMAIN,fake.test,REJECT\n"
           "  - MATCH,DIRECT\n";
  }

  void setup(const std::string& text) {
    const std::string path = dir.write("profile.yaml", text);
    pipe->result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    pipe->result("config.setup", {{"base", {{"path", path}, {"overlay", ""}}},
                                  {"selected-map", Json::object()},
                                  {"options", {{"tun-state-dir", stateDir}}}});
  }

  // The policy rules and device-table routes in the core's namespace.
  std::string rules() const { return lab->ip(lab->core, {"rule", "show"}) + lab->ip(lab->core, {"-6", "rule", "show"}); }
  std::string tableRoutes() const {
    return lab->ip(lab->core, {"route", "show", "table", "2022"}) + lab->ip(lab->core, {"-6", "route", "show", "table", "2022"});
  }
  static int ourRules(const std::string& listing) {
    int n = 0;
    for (size_t at = 0; (at = listing.find("900", at)) != std::string::npos; ++at)
      if ((at == 0 || listing[at - 1] == '\n') && (listing.compare(at, 5, "9000:") == 0 || listing.compare(at, 5, "9001:") == 0)) ++n;
    return n;
  }

  ovcoretest::TempDir dir;
  std::string stateDir;
  std::unique_ptr<NetnsLab> lab;
  std::unique_ptr<ovcoretest::PipeHarness> pipe;
};

TEST_F(TunNetns, TcpReachesTheSinkThroughTheRulesChosenWay) {
  struct Case {
    const char* offload;  // the device's offloads ("gso") off, then as the default has them (on where offered)
    uint16_t port;
    std::string from;  // who the sink saw
  };
  std::optional<std::string> running;  // the offload set up last
  for (const auto& c : std::vector<Case>{{"  gso: false\n", kViaSocks, kSinkIp},
                                         {"  gso: false\n", kDirect, kCoreToSinkIp},
                                         {"", kViaSocks, kSinkIp},
                                         {"", kDirect, kCoreToSinkIp}}) {
    SCOPED_TRACE(std::string("port ") + std::to_string(c.port) + (*c.offload ? " without gso" : " with the default offloads"));
    if (running != std::string(c.offload)) {
      setup(profile("normal", c.offload));
      running = c.offload;
      pipe->result("log.start");
      ASSERT_NE(lab->ip(lab->core, {"link", "show", lab->device}).find("UP"), std::string::npos) << "the device is not up";
    }
    const std::string got = lab->in(lab->client, [&] { return tcpDownload(kSinkIp, c.port); });
    const std::string head = "from " + c.from + "\n";
    ASSERT_EQ(got.substr(0, head.size()), head) << got.substr(0, 200);
    EXPECT_EQ(got.size(), head.size() + kDownloadBytes);
  }
  // Routed as the client's own connection to its real destination.
  pipe->result("core.initialized");
  std::string lines;
  for (const auto& e : pipe->takeEvents("log")) lines += e.value("Payload", "") + "\n";
  EXPECT_NE(lines.find("[TCP] " + std::string(kClientIp) + ":"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" --> " + std::string(kSinkIp) + ":" + std::to_string(kViaSocks) + " via socks"), std::string::npos) << lines;
}

// A refused connection is reset at once, during the handshake or right after it (which of the two
// depends on how soon the core's reset meets the client's connect), and nothing of the sink came.
bool resetBeforeAnyByte(const std::string& got) {
  return got == "error: Connection reset by peer after 0 bytes" || got == "error: connect: Connection reset by peer";
}

TEST_F(TunNetns, RejectRefusesTheConnection) {
  setup(profile("normal"));
  const std::string got = lab->in(lab->client, [] { return tcpDownload(kSinkIp, kRejected); });
  EXPECT_TRUE(resetBeforeAnyByte(got)) << got.substr(0, 100);
}

TEST_F(TunNetns, UdpEchoComesBackThroughTheRulesChosenWay) {
  setup(profile("normal"));
  struct Case {
    uint16_t port;
    std::string from;
  };
  for (const auto& c : std::vector<Case>{{kUdpViaSs, kSinkIp}, {kUdpDirect, kCoreToSinkIp}}) {
    const std::string got = lab->in(lab->client, [&] { return udpRoundTrip(kSinkIp, c.port, "ping " + std::to_string(c.port)); });
    EXPECT_EQ(got, "from " + c.from + "|ping " + std::to_string(c.port)) << "port " << c.port;
  }
}

// A UDP flow ends once no datagram went either way for the time-out, and its closing record
// says so.
TEST_F(TunNetns, AQuietUdpFlowEndsAsATimeout) {
  setup(profile("normal", "  udp-timeout: 1\n"));
  const std::string got = lab->in(lab->client, [&] { return udpRoundTrip(kSinkIp, kUdpDirect, "ping"); });
  ASSERT_EQ(got, "from " + std::string(kCoreToSinkIp) + "|ping");
  std::string id;
  while (id.empty()) {
    const Json told = pipe->event("request");
    if (told["metadata"]["network"] == "udp" && told["metadata"]["destinationPort"] == std::to_string(kUdpDirect))
      id = told["id"].get<std::string>();
  }
  Json item;
  while (item.is_null())
    for (const Json& traffic : pipe->event("requestTraffic"))
      if (traffic["id"] == id && traffic["closed"] == true) item = traffic;
  EXPECT_EQ(item["end"]["reason"], "timeout") << item;
  EXPECT_EQ(item["closedAt"], item["end"]["endedAt"]) << item;
}

// IPv6 through the device: the client's TCP and UDP to the sink's IPv6 address take the rule's
// way like IPv4 (through the SOCKS5 and Shadowsocks upstreams, or directly from the core's IPv6
// side), and a DNS query sent over IPv6 is answered by the core.
TEST_F(TunNetns, Ipv6GoesThroughTheDeviceLikeIpv4) {
  setup(profile("normal"));
  pipe->result("log.start");
  EXPECT_NE(tableRoutes().find("default dev " + lab->device), std::string::npos) << tableRoutes();
  struct Case {
    bool udp;
    uint16_t port;
    std::string from;
  };
  for (const auto& c : std::vector<Case>{{false, kViaSocks, kSinkIp6},
                                         {false, kDirect, kCoreToSinkIp6},
                                         {true, kUdpViaSs, kSinkIp6},
                                         {true, kUdpDirect, kCoreToSinkIp6}}) {
    SCOPED_TRACE(std::string(c.udp ? "UDP" : "TCP") + " port " + std::to_string(c.port));
    if (c.udp) {
      const std::string got = lab->in(lab->client, [&] { return udpRoundTrip(kSinkIp6, c.port, "ping6"); });
      EXPECT_EQ(got, "from " + c.from + "|ping6");
      continue;
    }
    const std::string got = lab->in(lab->client, [&] { return tcpDownload(kSinkIp6, c.port); });
    const std::string head = "from " + c.from + "\n";
    ASSERT_EQ(got.substr(0, head.size()), head) << got.substr(0, 200);
    EXPECT_EQ(got.size(), head.size() + kDownloadBytes);
  }
  const std::string refused = lab->in(lab->client, [] { return tcpDownload(kSinkIp6, kRejected); });
  EXPECT_TRUE(resetBeforeAnyByte(refused)) << refused.substr(0, 100);
  for (const bool overTcp : {false, true})
    EXPECT_EQ(lab->in(lab->client, [&] { return dnsLookup("fd02::53", "normal.test", overTcp); }), "10.201.2.7") << overTcp;
  // Routed as the client's own connections, named by its IPv6 address.
  pipe->result("core.initialized");  // reads the events that came meanwhile
  std::string lines;
  for (const auto& e : pipe->takeEvents("log")) lines += e.value("Payload", "") + "\n";
  EXPECT_NE(lines.find("[TCP] [" + std::string(kClientIp6) + "]:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[UDP] [" + std::string(kClientIp6) + "]:"), std::string::npos) << lines;
}

// UDP to an address the core's fake-ip DNS handed out, through a VMess upstream (v2ray in the
// sink's namespace, which knows the name from its own hosts) and through a relay whose first hop
// is the SOCKS5 proxy: every datagram of a flow, the first ones and those after them, goes to
// the name, never to the fake address (which reaches nothing there).
TEST_F(TunNetns, UdpToAFakeAddressGoesByItsNameThroughAnUpstreamAndAChain) {
  const std::string uuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
  const Json v2 = {
      {"log", {{"loglevel", "error"}, {"access", "none"}}},
      {"dns", {{"hosts", {{"sink.test", kSinkIp}}}}},
      {"inbounds", Json::array({{{"listen", kSinkIp}, {"port", 10086}, {"protocol", "vmess"},
                                 {"settings", {{"clients", Json::array({{{"id", uuid}, {"alterId", 0}}})}}}}})},
      {"outbounds", Json::array({{{"protocol", "freedom"}, {"settings", {{"domainStrategy", "UseIP"}}}}})}};
  lab->start(lab->sink, {"v2ray", "-config", dir.write("v2ray.json", v2.dump())}, kSinkIp, 10086);
  setup("mode: rule\n"
        "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/16\n"
        "tun:\n  enable: true\n  device: " + lab->device + "\n  auto-route: true\n  strict-route: true\n  dns-hijack: [any:53]\n"
        "proxies:\n"
        "  - {name: socks, type: socks5, server: " + kSinkIp + ", port: 1080}\n"
        "  - {name: vm, type: vmess, server: " + kSinkIp + ", port: 10086, uuid: " + uuid + ", cipher: aes-128-gcm, udp: true}\n"
        "proxy-groups:\n"
        "  - {name: Chain, type: relay, proxies: [socks, vm]}\n"
        "  - {name: Pick, type: select, proxies: [vm, Chain]}\n"
        "rules:\n  - DOMAIN,sink.test,Pick\n  - MATCH,DIRECT\n");
  struct Case {
    const char* choice;
    std::vector<std::string> chains;
  };
  for (const Case& c : {Case{"vm", {"vm", "Pick"}}, Case{"Chain", {"vm", "socks", "Chain", "Pick"}}}) {
    SCOPED_TRACE(c.choice);
    pipe->result("proxy.select", {{"group-name", "Pick"}, {"proxy-name", c.choice}});
    const std::string fake = lab->in(lab->client, [] { return dnsLookup("10.201.2.53", "sink.test"); });
    ASSERT_EQ(fake.rfind("198.18.", 0), 0u) << fake;
    const std::vector<std::string> payloads = {std::string("first ") + c.choice, std::string("second ") + c.choice,
                                               std::string("third ") + c.choice};
    std::string expected;
    for (const auto& p : payloads) expected += "from " + std::string(kSinkIp) + "|" + p + "\n";
    const std::string answers = lab->in(lab->client, [&] {
      std::string all;
      for (const auto& a : udpRoundTrips(fake, kUdpViaSs, payloads)) all += a + "\n";
      return all;
    });
    EXPECT_EQ(answers, expected);
    bool listed = false;
    const Json list = pipe->result("connection.list");
    for (const Json& record : list["connections"])
      listed = listed || (record["metadata"]["network"] == "udp" && record["metadata"]["host"] == "sink.test" && record["chains"] == Json(c.chains));
    EXPECT_TRUE(listed) << list.dump();
  }
}

TEST_F(TunNetns, DnsFromTheClientIsAnsweredByTheCore) {
  struct Case {
    const char* mode;
    const char* name;
    bool overTcp;
    std::string expected;  // "fake": an address of the fake range
  };
  for (const auto& c : std::vector<Case>{{"normal", "normal.test", false, "10.201.2.7"},
                                         {"normal", "normal.test", true, "10.201.2.7"},
                                         {"fake-ip", "fake.test", false, "fake"}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.name + (c.overTcp ? " over TCP" : ""));
    setup(profile(c.mode));
    // Nothing listens at the address asked: the core's device answers for it.
    const std::string got = lab->in(lab->client, [&] { return dnsLookup("10.201.2.53", c.name, c.overTcp); });
    if (c.expected != "fake") {
      EXPECT_EQ(got, c.expected);
      continue;
    }
    ASSERT_EQ(got.rfind("198.18.", 0), 0u) << got;
    // A connection to the fake address is routed by the name it stands for (a rule refuses it).
    pipe->result("log.start");
    pipe->takeEvents("log");
    const std::string refused = lab->in(lab->client, [&] { return tcpDownload(got, kDirect); });
    EXPECT_TRUE(resetBeforeAnyByte(refused)) << refused.substr(0, 100);
    bool named = false;
    for (int i = 0; i < 50 && !named; ++i) {
      pipe->result("core.initialized");  // reads the events that came meanwhile
      for (const auto& e : pipe->takeEvents("log")) named = named || e.dump().find("--> fake.test:" + std::to_string(kDirect)) != std::string::npos;
      if (!named) usleep(20000);
    }
    EXPECT_TRUE(named);
  }
}

// Echo requests from the client: forwarded for real where the route is DIRECT (the sink's
// kernel answers; an address nothing holds does not), answered by the core where it goes
// through a proxy, over IPv4 and over IPv6 (raw ICMPv6 sockets see no IP header; the kernel
// sums their checksum); none at all with forwarding turned off.
TEST_F(TunNetns, IcmpEchoIsForwardedDirectAnsweredForProxiesUnlessTurnedOff) {
  // The core's ICMP sockets are unprivileged ones: its namespace lets every group open them.
  ASSERT_EQ(run({"ip", "netns", "exec", lab->core, "sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"}), 0);
  const auto ping = [&](const std::string& target) {
    const bool v6 = target.find(':') != std::string::npos;
    return lab->in(lab->client, [v6, target] {
      const int fd = v6 ? socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6) : socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
      timeval tv{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      uint8_t echo[12] = {uint8_t(v6 ? 128 : 8), 0, 0, 0, 0x12, 0x34, 0, 1, 'p', 'i', 'n', 'g'};
      if (!v6) {
        uint32_t sum = 0;
        for (size_t i = 0; i < sizeof echo; i += 2) sum += uint32_t(echo[i] << 8 | echo[i + 1]);
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        echo[2] = uint8_t(~sum >> 8), echo[3] = uint8_t(~sum);
      }
      const Endpoint to = endpoint(target, 0);
      sendto(fd, echo, sizeof echo, 0, to.address(), to.length);
      uint8_t reply[128];
      const size_t at = v6 ? 0 : 20;  // past the IPv4 header a raw IPv4 socket hands over
      for (int i = 0; i < 4; ++i) {
        const ssize_t n = recv(fd, reply, sizeof reply, 0);
        if (n < 0) break;
        if (size_t(n) >= at + 8 && reply[at] == (v6 ? 129 : 0) && reply[at + 4] == 0x12 && reply[at + 5] == 0x34)
          return std::string("reply");
      }
      return std::string("none");
    });
  };
  const auto viaProxy = [](std::string text) {
    const std::string match = "  - MATCH,DIRECT\n";
    return text.replace(text.find(match), match.size(), "  - IP-CIDR,203.0.113.0/24,socks\n  - IP-CIDR6,2001:db8::/32,socks\n" + match);
  };
  struct Case {
    std::string target, expected;
  };
  const std::vector<Case> cases = {{kSinkIp, "reply"}, {kSinkIp6, "reply"}, {"10.201.2.99", "none"}, {"fd02::99", "none"},
                                   {"203.0.113.9", "reply"}, {"2001:db8::9", "reply"}};
  setup(viaProxy(profile("normal")));
  // A first echo to a new neighbour may be lost while its address is being resolved: a reply
  // is waited for over a few echoes.
  const auto settled = [&](const std::string& target, const std::string& expected) {
    std::string got = ping(target);
    for (int i = 0; i < 2 && got != expected && expected == "reply"; ++i) got = ping(target);
    return got;
  };
  for (const auto& c : cases) EXPECT_EQ(settled(c.target, c.expected), c.expected) << c.target;
  setup(viaProxy(profile("normal", "  disable-icmp-forwarding: true\n")));
  for (const auto& c : cases) EXPECT_EQ(ping(c.target), "none") << c.target;
}

// A connection the device captured is routed by the Host its first bytes name.
TEST_F(TunNetns, TheSnifferRoutesACapturedConnectionByTheNameItCarries) {
  // The name only routes: the connection still goes to the address the client asked for.
  setup(profile("normal") + "sniffer:\n  enable: true\n  override-destination: false\n  sniff:\n    HTTP: {ports: [" +
        std::to_string(kDirect) + "]}\n");
  const auto request = [&](const std::string& host) {
    return lab->in(lab->client, [host] {
      const Endpoint to = endpoint(kSinkIp, kDirect);
      const int fd = socket(to.family, SOCK_STREAM, 0);
      if (connect(fd, to.address(), to.length) != 0) return std::string("error: connect");
      const std::string ask = "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
      send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
      char head[64];
      const ssize_t n = recv(fd, head, sizeof head, MSG_WAITALL);
      close(fd);
      return n <= 0 ? std::string("nothing") : std::string(head, size_t(n)).substr(0, std::string(head, size_t(n)).find('\n'));
    });
  };
  EXPECT_EQ(request("fake.test"), "nothing");  // DOMAIN,fake.test,REJECT
  EXPECT_EQ(request("open.test"), "from " + std::string(kCoreToSinkIp));
}

// Without TUN: the core's namespace's firewall sends the client's connections to the redir
// port (NAT; the destination from SO_ORIGINAL_DST) and to the tproxy port (delivered as they
// are); each is routed by its real destination.
TEST_F(TunNetns, RedirAndTproxyPortsCarryWhatTheFirewallSendsThem) {
  const uint16_t redir = 7892, tproxy = 7893;
  const std::string rules = "table ip ovtest {\n"
                            "  chain nat { type nat hook prerouting priority dstnat; ip saddr " + std::string(kClientIp) +
                            " tcp dport " + std::to_string(kDirect) + " redirect to :" + std::to_string(redir) + "; }\n"
                            "  chain mangle { type filter hook prerouting priority mangle; ip saddr " + std::string(kClientIp) +
                            " tcp dport " + std::to_string(kViaSocks) + " tproxy to :" + std::to_string(tproxy) + " meta mark set 1 accept; }\n"
                            "}\n";
  const std::string file = dir.write("rules.nft", rules);
  std::string said;
  ASSERT_EQ(run({"ip", "netns", "exec", lab->core, "nft", "-f", file}, &said), 0) << said;
  ASSERT_EQ(run({"ip", "netns", "exec", lab->core, "ip", "rule", "add", "fwmark", "1", "lookup", "100"}), 0);
  ASSERT_EQ(run({"ip", "netns", "exec", lab->core, "ip", "route", "add", "local", "0.0.0.0/0", "dev", "lo", "table", "100"}), 0);
  pipe->result("log.start");
  setup("mode: rule\nlog-level: info\nallow-lan: true\nredir-port: " + std::to_string(redir) + "\ntproxy-port: " + std::to_string(tproxy) +
        "\nproxies:\n  - {name: socks, type: socks5, server: " + kSinkIp + ", port: 1080}\n"
        "rules:\n  - DST-PORT," + std::to_string(kViaSocks) + ",socks\n  - MATCH,DIRECT\n");
  pipe->result("listener.start");
  struct Case {
    uint16_t port;
    std::string from, inbound;
  };
  for (const auto& c : std::vector<Case>{{kDirect, kCoreToSinkIp, "Redir"}, {kViaSocks, kSinkIp, "TProxy"}}) {
    const std::string got = lab->in(lab->client, [&] { return tcpDownload(kSinkIp, c.port); });
    const std::string head = "from " + c.from + "\n";
    ASSERT_EQ(got.substr(0, head.size()), head) << c.inbound << ": " << got.substr(0, 200);
    EXPECT_EQ(got.size(), head.size() + kDownloadBytes) << c.inbound;
  }
  pipe->result("core.initialized");
  std::string lines;
  for (const auto& e : pipe->takeEvents("log")) lines += e.value("Payload", "") + "\n";
  EXPECT_NE(lines.find(" --> " + std::string(kSinkIp) + ":" + std::to_string(kViaSocks) + " via socks"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" --> " + std::string(kSinkIp) + ":" + std::to_string(kDirect) + " via DIRECT"), std::string::npos) << lines;
  // A client that reaches the redir port itself has no other destination: closed, and said why.
  const std::string own = lab->in(lab->client, [&] { return tcpDownload("10.201.1.1", redir); });
  EXPECT_EQ(own.find("from"), std::string::npos) << own;
  pipe->result("core.initialized");
  lines.clear();
  for (const auto& e : pipe->takeEvents("log")) lines += e.value("Payload", "") + "\n";
  EXPECT_NE(lines.find("it was not sent there by the firewall"), std::string::npos) << lines;
}

// The TUN keys the network page and a profile's TUN page write (the network page's "Bypass
// private addresses" reaches the core as route-exclude-address), each set up alone: what the
// device, its table and the listener the captured TCP arrives on then hold.
TEST_F(TunNetns, TheTunKeysShapeTheDeviceItsRoutesAndItsListener) {
  std::string system;
  std::ifstream("/proc/sys/net/ipv4/tcp_congestion_control") >> system;
  const std::string chosen = system == "reno" ? "cubic" : "reno";  // one the kernel always has, not its default
  const auto link = [&] { return lab->ip(lab->core, {"link", "show", lab->device}); };
  const auto routes = [&] { return tableRoutes(); };
  const auto listeners = [&] {
    std::string out;
    run({"ss", "-N", lab->core, "-tlni"}, &out);
    return out;
  };
  struct Case {
    const char* key;
    std::string yaml;
    std::function<std::string()> look;
    std::string holds, lacks;
  };
  const Case cases[] = {
      {"mtu", "  mtu: 1400\n", link, "mtu 1400", "mtu 9000"},
      {"route-address", "  route-address: [10.201.2.0/24]\n", routes, "10.201.2.0/24 dev " + lab->device, "default dev"},
      {"route-exclude-address", "  route-exclude-address: [10.201.2.0/24]\n", routes, "throw 10.201.2.0/24", "10.201.2.0/24 dev"},
      {"congestion-controller", "  congestion-controller: " + chosen + "\n", listeners, " " + chosen + " ", " " + system + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    setup(profile("normal", c.yaml));
    const std::string seen = c.look();
    EXPECT_NE(seen.find(c.holds), std::string::npos) << seen;
    EXPECT_EQ(seen.find(c.lacks), std::string::npos) << seen;
  }
}

// What "tun.state" answers: whether the device took the offloads, as asked or as the kernel
// offers them, and nothing running once TUN mode is switched off.
TEST_F(TunNetns, TheCoreTellsWhetherItsDeviceOffloads) {
  const bool offered = lab->in(lab->core, [] {
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    unsigned features = 0;
    const bool has = fd >= 0 && ioctl(fd, TUNGETFEATURES, &features) == 0 && (features & IFF_VNET_HDR);
    if (fd >= 0) close(fd);
    return std::string(has ? "yes" : "no");
  }) == "yes";
  struct Case {
    const char* offload;
    bool offloading;
  };
  for (const Case& c : {Case{"  gso: false\n", false}, Case{"", offered}, Case{"  gso: true\n", true}}) {
    SCOPED_TRACE(*c.offload ? c.offload : "the default");
    if (!offered && std::string(c.offload) == "  gso: true\n") continue;  // the device would refuse it
    setup(profile("normal", c.offload));
    EXPECT_EQ(pipe->result("tun.state"), (Json{{"running", true}, {"device", lab->device}, {"offloading", c.offloading}}));
  }
  pipe->result("config.update", {{"tun", {{"enable", false}, {"device", lab->device}, {"stack", "mips"}, {"auto-route", true}}}});
  EXPECT_EQ(pipe->result("tun.state"), (Json{{"running", false}, {"device", ""}, {"offloading", false}}));
}

TEST_F(TunNetns, EveryRouteAndRuleGoesWhenTunStopsRestartsOrTheCoreEnds) {
  const std::string before = rules();
  ASSERT_EQ(ourRules(before), 0);
  setup(profile("normal"));
  const int installed = ourRules(rules());
  EXPECT_GT(installed, 0);
  EXPECT_NE(tableRoutes(), "");
  EXPECT_TRUE(std::filesystem::exists(stateDir + "/tun-routes-" + lab->device + ".json"));

  // Switched off through the live update: everything is gone, the file too.
  pipe->result("config.update", {{"tun", {{"enable", false}, {"device", lab->device}, {"stack", "mips"}, {"auto-route", true}}}});
  EXPECT_EQ(rules(), before);
  EXPECT_EQ(tableRoutes(), "");
  EXPECT_FALSE(std::filesystem::exists(stateDir + "/tun-routes-" + lab->device + ".json"));
  EXPECT_EQ(lab->ip(lab->core, {"link", "show", lab->device}).find("UP"), std::string::npos);

  // On again, and restarted with a changed section: the same set, not a second one.
  pipe->result("config.update", {{"tun", {{"enable", true}, {"device", lab->device}, {"stack", "mips"}, {"auto-route", true}}}});
  EXPECT_EQ(ourRules(rules()), installed);
  setup(profile("normal", "  exclude-dst-port: [22]\n"));
  EXPECT_EQ(ourRules(rules()), installed + 2);  // the port's bypass, for IPv4 and IPv6

  // The core ends: it takes them with it.
  pipe.reset();
  EXPECT_EQ(rules(), before);
  EXPECT_EQ(tableRoutes(), "");
}

TEST_F(TunNetns, WhatACrashedCoreLeftIsRemovedAtTheNextStartAndByTheCleanup) {
  const std::string before = rules();
  ovplat::core::TunConfig config;
  config.device = lab->device;
  config.strictRoute = true;
  const std::string stateFile = stateDir + "/tun-routes-" + lab->device + ".json";
  // A child installs routes and rules and dies without removing them.
  const auto crash = [&] {
    lab->in(lab->core, [&] {
      auto routes = new ovplat::core::tun::AutoRoute(stateFile);  // never destroyed: as a crash leaves it
      routes->install(ovplat::core::tun::planRoutes(config, int(if_nametoindex("lo"))));
      return std::string("installed");
    });
  };
  crash();
  ASSERT_GT(ourRules(rules()), 0);
  ASSERT_TRUE(std::filesystem::exists(stateFile));
  // The next start takes them away first, then installs its own once.
  setup(profile("normal"));
  const int installed = ourRules(rules());
  pipe->result("config.update", {{"tun", {{"enable", false}, {"device", lab->device}, {"stack", "mips"}, {"auto-route", true}}}});
  EXPECT_EQ(rules(), before);
  EXPECT_GT(installed, 0);

  // What the helper runs after a core died: the state folder's leftovers go.
  crash();
  ASSERT_GT(ourRules(rules()), 0);
  const std::string removed = lab->in(lab->core, [&] { return std::to_string(ovplat::core::tun::removeLeftoversIn(stateDir, geteuid())); });
  EXPECT_GT(std::stoi(removed), 0);
  EXPECT_EQ(rules(), before);
  EXPECT_EQ(tableRoutes(), "");
  EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(TunNetns, ACoreWithoutTheRightSaysWhy) {
  // A child that gives up CAP_NET_ADMIN, as a core the program started directly would be: the
  // device refuses, and a core there tells the program why in its log and runs on.
  const std::string profileText = profile("normal");
  const std::string said = lab->in(lab->core, [&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    data[CAP_NET_ADMIN / 32].effective &= ~(1u << (CAP_NET_ADMIN % 32));
    if (syscall(SYS_capset, &header, data) != 0) return std::string("capset failed");
    std::string out;
    try {
      ovplat::core::tun::openTunDevice(lab->device);
      out = "opened\n";
    } catch (const ovplat::core::tun::TunError& e) {
      out = std::string(e.what()) + "\n";
    }
    ovcoretest::PipeHarness core;
    ovcoretest::TempDir home;
    core.result("core.init", {{"home-dir", home.path}, {"version", 1}});
    core.result("log.start");
    const Json setup = core.call("config.setup", {{"base", {{"path", home.write("profile.yaml", profileText)}, {"overlay", ""}}},
                                                  {"selected-map", Json::object()},
                                                  {"options", {{"tun-state-dir", home.path}}}});
    out += setup.contains("error") ? "refused\n" : "set up\n";
    out += "running: " + core.result("tun.state").value("running", Json(true)).dump() + "\n";
    for (const auto& e : core.takeEvents("log"))
      if (e.value("LogLevel", "") == "error") out += "log: " + e.value("Payload", "") + "\n";
    return out;
  });
  const std::string line = "TUN mode needs the CAP_NET_ADMIN capability, which this core does not hold: turn TUN on "
                           "through the helper service, which starts the core with it";
  EXPECT_EQ(said, line + "\nset up\nrunning: false\nlog: TUN mode is off: " + line + "\n");
  EXPECT_EQ(ourRules(rules()), 0) << "nothing was installed";
}

}  // namespace
