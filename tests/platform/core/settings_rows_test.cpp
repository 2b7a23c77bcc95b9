// The setting rows of the program's pages that no narrower test shows against the running core,
// in one table. Each case changes the program's own records as its row does; the program's own
// writers turn them into a configuration (a re-apply: config.setup) or the live update
// (config.update); the case says which of the two the program uses, which is checked the way the
// program decides it (the setup patch or the update parameters changed); and what the core then
// does is looked at from outside: its ports, where a request goes and what its record names, its
// own sockets' options, what its DNS server answers, what it logs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app/models/app_setting_props.h"
#include "app/models/network_props.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/profile_state.h"
#include "core_fixture.h"
#include "dns_fixture.h"

namespace ovcoretest {
namespace {

using Clock = std::chrono::steady_clock;

// The records the rows write.
struct Settings {
  ov::PatchClashConfig patch;
  ov::NetworkProps network;
  ov::AppSettingProps app;
  ov::Profile profile = ov::Profile::normal(QStringLiteral("rows"));  // custom: its own pages' entries

  // As the program's core options provider forms them.
  ov::CoreOptions options() const { return {patch.testUrl, !app.checkCertificate, app.delayTestTimeout, false}; }
  Json updateArgs() const { return patch.toUpdateParams(network.authentication.credentials(), options()).toJson(); }
  // What a change of re-applies the profile: the setup patch and the profile's own entries.
  Json setupInputs() const {
    return {ov::toJson(patch.setupOnly()), network.appendSystemDns, network.bypassPrivateRoute, ov::toJson(profile.overrides)};
  }
};

enum class Takes { live, reapply };

class SettingsRows : public CoreTest {
public:
  void SetUp() override {
    CoreTest::SetUp();
    base.patch.mixedPort = port;
    base.patch.geoAutoUpdate = false;  // the default locations are not on loopback
    base.patch.logLevel = ov::LogLevel::info;  // the warnings a case reads
    base.patch.hosts.insert(QStringLiteral("hosts.test"), QStringLiteral("127.0.0.1"));
    // The test URL's entry is there: its row edits the URL.
    base.patch.generalOverrideKeys.insert(ov::GeneralOverrideKey::testUrl);
    pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
    apply(base);
    pipe.result("listener.start");
    pipe.result("log.start");
  }

  // The profile every row is applied over: its own DNS asks the fixture's server only.
  Json rawProfile() const {
    return Json::parse(R"({"proxies": [
        {"name": "held", "type": "socks5", "server": "127.0.0.1", "port": )" + std::to_string(holder.port()) + R"(},
        {"name": "shut", "type": "socks5", "server": "127.0.0.1", "port": )" + std::to_string(shutPort) + R"(}],
      "proxy-groups": [{"name": "Out", "type": "select", "proxies": ["DIRECT", "held"]}],
      "dns": {"enable": true, "enhanced-mode": "normal", "nameserver": ["127.0.0.1:)" + std::to_string(dns.port()) + R"("]},
      "rules": ["DOMAIN,blocked.test,REJECT", "MATCH,Out"]})");
  }

  // The configuration the program writes for `s`, set up as the program sets it up.
  void apply(const Settings& s) {
    ov::MakeRealProfileState state;
    state.profilesPath = QString::fromStdString(dir.path + "/profiles");
    state.profileId = 1;
    state.rawConfig = rawProfile();
    state.realPatchConfig = s.patch;
    state.overrides = ov::effectiveOverrides(s.profile, s.patch);
    state.bypassPrivateRoute = s.network.bypassPrivateRoute;
    state.appendSystemDns = s.network.appendSystemDns;
    state.authentication = s.network.authentication.credentials();
    state.defaultUA = QStringLiteral("OV-rows");
    const std::string path = dir.write("rows.yaml", ov::makeRealProfile(std::move(state)).yaml.toStdString());
    pipe.result("config.setup",
                {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}, {"options", ov::toJson(s.options())}});
  }

  // How the program hands `after` to the core, coming from `before`; it fails when the change
  // reaches both or neither.
  Takes hand(const Settings& before, const Settings& after) {
    const bool reapply = before.setupInputs() != after.setupInputs();
    const bool live = before.updateArgs() != after.updateArgs();
    EXPECT_NE(reapply, live) << "the change " << (reapply ? "re-applies and updates" : "reaches the core by neither way");
    if (reapply) apply(after);
    else pipe.result("config.update", after.updateArgs());
    return reapply ? Takes::reapply : Takes::live;
  }

  // What `look` reads of a CONNECT tunnel through the mixed port to the sink, while the sink
  // still waits for the request: its record and the core's own socket to the sink (it lives in
  // this process). The request then ends the tunnel.
  std::string throughTunnel(const std::function<std::string(const Json& record, int coreSocket)>& look) {
    auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
    if (fd < 0) return "tunnel refused: " + status;
    const Json list = pipe.result("connection.list");
    Json record;
    for (const auto& c : list["connections"])
      if (c["metadata"]["destinationPort"] == std::to_string(sink.port())) record = c;
    const std::string seen = record.is_null() ? "no record in " + list.dump() : look(record, coresSocketTo(sink.port()));
    sendAll(fd, "GET /done HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    readAll(fd);
    close(fd);
    waitUntilNoConnections();
    return seen;
  }

  static int coresSocketTo(uint16_t to) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::atoi(entry.path().filename().c_str());
      sockaddr_in peer{}, local{};
      socklen_t peerLength = sizeof peer, localLength = sizeof local;
      if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET) continue;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
      // The sink's own end of it has the sink's port as its local one.
      if (ntohs(peer.sin_port) == to && ntohs(local.sin_port) != to) return fd;
    }
    return -1;
  }

  static std::string keepAliveOf(int fd) {
    int on = -1, idle = -1, interval = -1;
    socklen_t n = sizeof on;
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &n);
    if (!on) return "keep-alive off";
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n);
    return "keep-alive on, idle " + std::to_string(idle) + " s, interval " + std::to_string(interval) + " s";
  }

  static std::string deviceOf(int fd) {
    char name[IFNAMSIZ] = {};
    socklen_t n = sizeof name;
    getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &n);
    return *name ? std::string("bound to ") + name : "bound to no device";
  }

  // The first line of the answer to a plain request through `via`.
  static std::string statusThrough(uint16_t via, const std::string& url) {
    const std::string answer = proxiedGet(via, url);
    return answer.find("sink:") != std::string::npos ? "reached the sink" : answer.substr(0, answer.find("\r\n"));
  }

  // What the sink answers a request whose Host is blocked.test, sent over SOCKS5 to `ip` (an
  // address) on the sink's port: the sniffer routes it by that name when it reads it.
  std::string sniffedThrough(const std::string& ip) {
    const auto [fd, code] = socks5(port, ip, sink.port());
    if (fd < 0) return "refused " + std::to_string(code);
    sendAll(fd, "GET /sniffed HTTP/1.1\r\nHost: blocked.test\r\n\r\n");
    const std::string answer = readAll(fd);
    close(fd);
    return answer.find("sink:/sniffed") != std::string::npos ? "reached the sink" : "closed by the rules";
  }

  // The next log line that holds `needle`, waited for a few seconds; empty when none came.
  std::string awaitLog(const std::string& needle) {
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline; usleep(20000)) {
      pipe.result("core.initialized");  // reads what came meanwhile
      for (const auto& event : pipe.takeEvents("log"))
        if (const std::string line = event["Payload"].get<std::string>(); line.find(needle) != std::string::npos) return line;
    }
    return {};
  }

  Settings base;
  TinyDns dns{{"hosts.test", "127.0.0.5"}, {"web.test", "127.0.0.1"}, {"named.test", "127.0.0.5"}, {"hot.test", "127.0.0.6"},
              {"s1.test", "127.0.0.7"}, {"s2.test", "127.0.0.7"}, {"s3.test", "127.0.0.7"}, {"s4.test", "127.0.0.7"}};
  Holder holder;
  SkewedNtp ntp{60};
  uint16_t shutPort = freePort();  // nothing listens there
};

ov::Profile customProfile(const std::function<void(ov::ProfileOverrides&)>& entries) {
  ov::Profile p = ov::Profile::custom(QStringLiteral("rows"));
  entries(p.overrides);
  return p;
}

TEST_F(SettingsRows, EachRowReachesTheCoreTheWayItsPageSays) {
  using D = ov::DnsOverrideKey;
  using S = ov::SnifferOverrideKey;
  using N = ov::NtpOverrideKey;
  const uint16_t moved = freePort(), http = freePort(), socks = freePort(), redir = freePort(), dnsPort = freePort();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // Whether this process may bind a socket to a device; the core leaves the name out otherwise.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  const bool mayBind = setsockopt(probe, SOL_SOCKET, SO_BINDTODEVICE, "lo", 3) == 0;
  close(probe);
  const std::string sinkAt = sinkUrl("127.0.0.1", "/t");
  const auto appDns = [dnsPort](ov::PatchClashConfig& p, std::initializer_list<D> keys) {
    p.dns.listen = QStringLiteral("127.0.0.1:%1").arg(dnsPort);
    p.dnsOverrideKeys = {D::listen};
    for (const D key : keys) p.dnsOverrideKeys.insert(key);
  };
  const auto firstAnswer = [dnsPort](const std::string& name) {
    const auto answer = askUdp(dnsPort, name);
    return answer && !answer->empty() ? answer->front() : std::string("no answer");
  };
  // A profile's own DNS entries with the core's DNS server on dnsPort.
  const auto profileDns = [dnsPort](std::initializer_list<D> keys, const std::function<void(ov::Dns&)>& values) {
    return customProfile([&](ov::ProfileOverrides& o) {
      o.dnsOverrideKeys = {D::listen};
      for (const D key : keys) o.dnsOverrideKeys.insert(key);
      o.dns.listen = QStringLiteral("127.0.0.1:%1").arg(dnsPort);
      values(o.dns);
    });
  };

  struct Row {
    const char* row;  // page › row
    std::function<void(Settings&)> change;
    Takes takes;
    std::function<std::string()> observe;
    std::string expected;
  };
  const Row rows[] = {
      {"General › Port › Mixed port", [&](Settings& s) { s.patch.mixedPort = moved; }, Takes::live,
       [&] { return statusThrough(moved, sinkAt) + (connectTo("127.0.0.1", port) == -1 ? ", the old port refuses" : ", the old port still answers"); },
       "reached the sink, the old port refuses"},
      {"General › Port › Port (HTTP)", [&](Settings& s) { s.patch.port = http; }, Takes::reapply,
       [&] { return statusThrough(http, sinkAt) + ", SOCKS5 " + std::to_string(socks5(http, "127.0.0.1", sink.port()).second); },
       "reached the sink, SOCKS5 -1"},
      {"General › Port › SOCKS port", [&](Settings& s) { s.patch.socksPort = socks; }, Takes::reapply,
       [&] {
         const auto [fd, code] = socks5(socks, "127.0.0.1", sink.port());
         if (fd >= 0) close(fd);
         return "SOCKS5 " + std::to_string(code);
       },
       "SOCKS5 0"},
      {"General › Port › Redir port", [&](Settings& s) { s.patch.redirPort = redir; }, Takes::reapply,
       [&] {
         const int fd = connectTo("127.0.0.1", redir);
         if (fd >= 0) close(fd);
         return fd >= 0 ? "listening" : "refused";
       },
       "listening"},
      {"General › Allow LAN", [](Settings& s) { s.patch.allowLan = true; }, Takes::live,
       [&] {
         const int fd = connectTo("127.0.0.2", port);
         if (fd >= 0) close(fd);
         return fd >= 0 ? "answers on 127.0.0.2" : "refused on 127.0.0.2";
       },
       "answers on 127.0.0.2"},
      {"General › Always find process", [](Settings& s) { s.patch.findProcessMode = ov::FindProcessMode::always; }, Takes::live,
       [&] { return throughTunnel([](const Json& r, int) { return "process " + r["metadata"].value("process", std::string()); }); },
       "process " + self},
      {"Dashboard › Outbound mode › Global", [](Settings& s) { s.patch.mode = ov::Mode::global; }, Takes::live,
       [&] { return throughTunnel([](const Json& r, int) { return r["chains"].dump(); }); }, R"(["DIRECT","GLOBAL"])"},
      {"Dashboard › Outbound mode › Direct", [](Settings& s) { s.patch.mode = ov::Mode::direct; }, Takes::live,
       [&] { return throughTunnel([](const Json& r, int) { return r["chains"].dump(); }); }, R"(["DIRECT"])"},
      {"General › Core › Test URL", [&](Settings& s) { s.patch.testUrl = QString::fromStdString(sinkAt); }, Takes::live,
       [&] { return "tested " + pipe.result("proxy.testDelay", {{"proxy-name", "DIRECT"}})["url"].get<std::string>(); },
       "tested " + sinkAt},
      {"General › Connection › Delay test timeout", [](Settings& s) { s.app.delayTestTimeout = 1000; }, Takes::live,
       [&] {
         const auto start = Clock::now();
         const Json told = pipe.result("proxy.testDelay", {{"proxy-name", "held"}, {"test-url", sinkAt}});
         // The stored 8000 ms before.
         return "told " + told["value"].dump() + (Clock::now() - start < std::chrono::milliseconds(4000) ? " before 4 s" : " after 4 s");
       },
       "told -1 before 4 s"},
      {"Network › Outbound › Disable TCP keep-alive", [](Settings& s) { s.patch.disableKeepAlive = true; }, Takes::reapply,
       [&] { return throughTunnel([](const Json&, int fd) { return keepAliveOf(fd); }); }, "keep-alive off"},
      {"Network › Outbound › TCP keep-alive idle", [](Settings& s) { s.patch.keepAliveIdle = 20; }, Takes::reapply,
       [&] { return throughTunnel([](const Json&, int fd) { return keepAliveOf(fd); }); }, "keep-alive on, idle 20 s, interval 30 s"},
      {"Network › Outbound › TCP keep-alive interval", [](Settings& s) { s.patch.keepAliveInterval = 7; }, Takes::reapply,
       [&] { return throughTunnel([](const Json&, int fd) { return keepAliveOf(fd); }); }, "keep-alive on, idle 15 s, interval 7 s"},
      {"Network › Options › Outbound interface: Custom, Interface name lo", [](Settings& s) {
         s.patch.interfaceNameMode = ov::InterfaceNameMode::custom;
         s.patch.interfaceName = QStringLiteral("lo");
       }, Takes::reapply,
       [&] { return throughTunnel([](const Json&, int fd) { return deviceOf(fd); }); }, mayBind ? "bound to lo" : "bound to no device"},
      {"DNS › Use hosts: off", [&](Settings& s) {
         s.patch.dnsOverrideKeys = {D::useHosts};
         s.patch.dns.useHosts = false;
       }, Takes::reapply,
       // The nameserver's address for the name, where the sink does not listen.
       [&] { return statusThrough(port, sinkUrl("hosts.test")); }, "HTTP/1.1 502 Bad Gateway"},
      {"DNS › Respect rules", [&](Settings& s) {
         s.patch.dnsOverrideKeys = {D::respectRules};
         s.patch.dns.respectRules = true;
       }, Takes::reapply,
       [&] { return awaitLog("respect-rules").empty() ? "not named" : "named as left out"; }, "named as left out"},
      {"DNS › Fake-IP filter mode: whitelist", [&](Settings& s) {
         appDns(s.patch, {D::enhancedMode, D::fakeIpFilter, D::fakeIpFilterMode});
         s.patch.dns.enhancedMode = ov::DnsMode::fakeIp;
         s.patch.dns.fakeIpFilter = {QStringLiteral("+.fake.test")};
         s.patch.dns.fakeIpFilterMode = ov::FakeIpFilterMode::whitelist;
       }, Takes::reapply,
       [&] { return "a.fake.test " + firstAnswer("a.fake.test").substr(0, 7) + ", named.test " + firstAnswer("named.test"); },
       "a.fake.test 198.18., named.test 127.0.0.5"},
      {"DNS (profile) › Status: off", [&](Settings& s) {
         s.profile = profileDns({D::enable}, [](ov::Dns& d) { d.enable = false; });
       }, Takes::reapply,
       // Its server goes with the section; with it on, the same setup answers (the cases below).
       [&] { return "named.test: " + firstAnswer("named.test"); }, "named.test: no answer"},
      {"DNS (profile) › Cache algorithm: arc, Cache size 2", [&](Settings& s) {
         s.profile = profileDns({D::cacheAlgorithm, D::cacheMaxSize}, [](ov::Dns& d) {
           d.cacheAlgorithm = ov::DnsCacheAlgorithm::arc;
           d.cacheMaxSize = 2;
         });
       }, Takes::reapply,
       // A name asked twice outlives a pass of names asked once under arc (not under lru).
       [&] {
         for (const char* name : {"hot.test", "hot.test", "s1.test", "s2.test", "s3.test", "s4.test", "hot.test"}) firstAnswer(name);
         return "hot.test asked of the server " + std::to_string(dns.queries("hot.test")) + " times";
       },
       "hot.test asked of the server 1 times"},
      {"DNS (profile) › Fake-IP TTL", [&](Settings& s) {
         s.profile = profileDns({D::enhancedMode, D::fakeIpTtl}, [](ov::Dns& d) {
           d.enhancedMode = ov::DnsMode::fakeIp;
           d.fakeIpTtl = 7;
         });
       }, Takes::reapply,
       [&] {
         const auto answer = udpAnswer(dnsPort, "named.test");
         return answer ? "TTL " + std::to_string(answer->ttl) : std::string("no answer");
       },
       "TTL 7"},
      {"Sniffer › Parse pure IP: off", [&](Settings& s) {
         s.profile = customProfile([&](ov::ProfileOverrides& o) {
           o.snifferOverrideKeys = {S::enable, S::parsePureIp, S::sniffHttp};
           o.sniffer.enable = true;
           o.sniffer.parsePureIp = false;
           o.sniffer = o.sniffer.withSniff(S::sniffHttp, {{QString::number(sink.port())}, std::nullopt});
         });
       }, Takes::reapply,
       [&] { return sniffedThrough("127.0.0.1"); }, "reached the sink"},
      {"Sniffer › Force DNS mapping: off", [&](Settings& s) {
         s.profile = customProfile([&](ov::ProfileOverrides& o) {
           o.dnsOverrideKeys = {D::listen, D::enhancedMode};
           o.dns.listen = QStringLiteral("127.0.0.1:%1").arg(dnsPort);
           o.dns.enhancedMode = ov::DnsMode::fakeIp;
           o.snifferOverrideKeys = {S::enable, S::forceDnsMapping, S::sniffHttp};
           o.sniffer.enable = true;
           o.sniffer.forceDnsMapping = false;
           o.sniffer = o.sniffer.withSniff(S::sniffHttp, {{QString::number(sink.port())}, std::nullopt});
         });
       }, Takes::reapply,
       // A fake address stands for web.test: routed and dialled by that name, its Host unread.
       [&] { return sniffedThrough(firstAnswer("web.test")); }, "reached the sink"},
      {"NTP › Dialer proxy", [&](Settings& s) {
         s.profile = customProfile([&](ov::ProfileOverrides& o) {
           o.ntpOverrideKeys = {N::enable, N::server, N::port, N::dialerProxy};
           o.ntp.enable = true;
           o.ntp.server = QStringLiteral("127.0.0.1");
           o.ntp.port = ntp.port();
           o.ntp.dialerProxy = QStringLiteral("shut");
         });
       }, Takes::reapply,
       // The upstream refuses: without the dialer proxy the server answers (ntp_test).
       [&] {
         const std::string line = awaitLog("NTP: 127.0.0.1:" + std::to_string(ntp.port()));
         return (line.find("gave no time") != std::string::npos ? "no time" : "a time") + std::string(", the server asked ") +
                std::to_string(ntp.requests()) + " times";
       },
       "no time, the server asked 0 times"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    Settings next = base;
    r.change(next);
    try {
      EXPECT_EQ(hand(base, next), r.takes);
      EXPECT_EQ(r.observe(), r.expected);
      apply(base);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      apply(base);
    }
  }
}

}  // namespace
}  // namespace ovcoretest
