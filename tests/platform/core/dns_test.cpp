// The core's DNS beyond plain servers: DNS over TLS and over HTTPS (servers the test runs on
// loopback with its own certificate), nameserver policies, the fallback servers and their
// filter, and the core's own DNS server with fake-ip.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "dns_fixture.h"
#include "geodata_fixture.h"

namespace ovcoretest {
namespace {

// The next "dns" event for `name`, skipping those of other names.
Json queryOf(PipeHarness& pipe, const std::string& name) {
  Json query = pipe.event("dns");
  while (query["domain"] != name) query = pipe.event("dns");
  return query;
}

TEST_F(CoreTest, EncryptedNameserversAnswerOnlyWithACertificateTheCoreTrusts) {
  TinyDns dns({{"sink.test", "127.0.0.1"}});
  const auto certificate = makeCertificate(dir, "dns.test");
  TlsDns dot(dns, certificate, false), doh(dns, certificate, true);
  struct Case {
    std::string server;
    TlsDns* relay;
  };
  const std::string dotUrl = "tls://127.0.0.1:" + std::to_string(dot.port());
  const std::string dohUrl = "https://127.0.0.1:" + std::to_string(doh.port()) + "/dns-query";
  for (const Case& c : {Case{dotUrl, &dot}, Case{dohUrl, &doh}}) {
    SCOPED_TRACE(c.server);
    pipe.result("core.initialized");
    pipe.takeEvents("dns");  // the lookups of the case before
    {
      TrustedCertificate trusted(certificate.first);
      setup("dns:\n  enable: true\n  nameserver: [\"" + c.server + "\"]\nrules:\n  - MATCH,DIRECT\n");
      const std::string got = proxiedGet(port, sinkUrl("sink.test", "/e"));
      const Json query = queryOf(pipe, "sink.test");
      ASSERT_NE(got.find("sink:/e"), std::string::npos) << query.dump();
      EXPECT_EQ(query["upstream"], c.server);
      EXPECT_EQ(query["answers"], Json::array({"127.0.0.1"}));
      EXPECT_EQ(c.relay->queries(), 1);
    }
    // Not trusted any more: the answer is refused, and the name does not resolve.
    pipe.result("dns.clearCache");
    EXPECT_NE(proxiedGet(port, sinkUrl("sink.test", "/u")).find("502"), std::string::npos);
    const Json refused = queryOf(pipe, "sink.test");
    EXPECT_NE(refused["error"].get<std::string>().find("certificate"), std::string::npos) << refused.dump();
    // Unless the server is marked to skip the check.
    setup("dns:\n  enable: true\n  nameserver: [\"" + c.server + "#skip-cert-verify=true\"]\nrules:\n  - MATCH,DIRECT\n");
    EXPECT_NE(proxiedGet(port, sinkUrl("sink.test", "/s")).find("sink:/s"), std::string::npos);
  }
}

// Without SSL_CERT_FILE the trust store is the system's folder of hashed certificates, read
// as a chain needs them: a certificate there is trusted, one outside it is not.
TEST_F(CoreTest, TheSystemsFolderOfHashedCertificatesIsTheTrustStore) {
  TinyDns dns({{"sink.test", "127.0.0.1"}});
  const auto certificate = makeCertificate(dir, "dns.test");
  const auto other = makeCertificate(dir, "other.test");
  TlsDns dot(dns, certificate, false);
  const std::string server = "tls://127.0.0.1:" + std::to_string(dot.port());
  struct Case {
    std::string folder;
    std::string trusted;  // the certificate the folder holds
    bool answered;
  };
  for (const Case& c : {Case{"with", certificate.first, true}, Case{"without", other.first, false}}) {
    SCOPED_TRACE(c.folder);
    TrustedFolder trusted(dir.path + "/" + c.folder, {c.trusted});
    setup("dns:\n  enable: true\n  nameserver: [\"" + server + "\"]\nrules:\n  - MATCH,DIRECT\n");
    const std::string got = proxiedGet(port, sinkUrl("sink.test", "/" + c.folder));
    EXPECT_EQ(got.find("sink:/" + c.folder) != std::string::npos, c.answered) << got;
    const Json query = queryOf(pipe, "sink.test");
    if (!c.answered) {
      EXPECT_NE(query["error"].get<std::string>().find("certificate"), std::string::npos) << query.dump();
    }
  }
}

TEST_F(CoreTest, PoliciesAndTheFallbackChooseWhichServerAnswers) {
  TinyDns main({{"plain.test", "127.0.0.1"}, {"polluted.test", "10.9.9.9"}, {"corp.test", "10.0.0.1"}});
  TinyDns corp({{"corp.test", "127.0.0.1"}, {"a.corp.test", "127.0.0.1"}, {"a.set.test", "127.0.0.1"}, {"www.cn.test", "127.0.0.1"}});
  TinyDns fallback({{"polluted.test", "127.0.0.1"}, {"plain.test", "127.0.0.1"}, {"direct.test", "127.0.0.1"}});
  auto at = [](const TinyDns& d) { return "127.0.0.1:" + std::to_string(d.port()); };
  writeGeoFiles(dir);  // "geosite:cn" holds cn.test
  setup("dns:\n  enable: true\n  nameserver: [\"" + at(main) + "\"]\n  fallback: [\"" + at(fallback) +
        "\"]\n  nameserver-policy:\n    \"+.corp.test\": \"" + at(corp) + "; 192.0.2.1\"\n" +
        "    \"rule-set:Corp,geosite:cn\": \"" + at(corp) + "\"\n" +
        "  fallback-filter:\n    geoip: false\n    ipcidr: [10.0.0.0/8]\n    domain: [\"+.direct.test\"]\n" +
        "rule-providers:\n  Corp: {type: inline, behavior: domain, payload: ['+.set.test']}\n" +
        "rules:\n  - MATCH,DIRECT\n");
  struct Case {
    std::string name;
    int main, corp, fallback;  // queries each server saw for it
  };
  for (const Case& c : {Case{"corp.test", 0, 1, 0}, Case{"a.corp.test", 0, 1, 0}, Case{"a.set.test", 0, 1, 0}, Case{"www.cn.test", 0, 1, 0}, Case{"plain.test", 1, 0, 0},
                        Case{"polluted.test", 1, 0, 1}, Case{"direct.test", 0, 0, 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(proxiedGet(port, sinkUrl(c.name)).find("sink:"), std::string::npos);
    EXPECT_EQ(main.queries(c.name), c.main);
    EXPECT_EQ(corp.queries(c.name), c.corp);
    EXPECT_EQ(fallback.queries(c.name), c.fallback);
  }
}

TEST_F(CoreTest, DirectDialsAndUpstreamServerNamesAskTheirOwnNameservers) {
  const uint16_t socksPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  // The main servers answer with a loopback address nothing listens on; the others rightly.
  TinyDns main({{"direct.test", "127.0.0.2"}, {"upstream.test", "127.0.0.2"}, {"corp.test", "127.0.0.1"}});
  TinyDns direct({{"direct.test", "127.0.0.1"}});
  TinyDns proxy({{"upstream.test", "127.0.0.1"}});
  auto at = [](const TinyDns& d) { return "\"127.0.0.1:" + std::to_string(d.port()) + "\""; };
  auto profile = [&](bool followPolicy) {
    return "dns:\n  enable: true\n  nameserver: [" + at(main) + "]\n  direct-nameserver: [" + at(direct) +
           "]\n  direct-nameserver-follow-policy: " + (followPolicy ? "true" : "false") +
           "\n  proxy-server-nameserver: [" + at(proxy) + "]\n  nameserver-policy: {\"corp.test\": " + at(main) + "}\n" +
           "proxies:\n  - {name: up, type: socks5, server: upstream.test, port: " + std::to_string(socksPort) + "}\n" +
           "rules:\n  - DOMAIN,localhost,up\n  - MATCH,DIRECT\n";
  };
  setup(profile(false));
  EXPECT_NE(proxiedGet(port, sinkUrl("direct.test", "/d")).find("sink:/d"), std::string::npos);
  EXPECT_EQ(queryOf(pipe, "direct.test")["upstream"], "127.0.0.1:" + std::to_string(direct.port()));
  EXPECT_EQ(main.queries("direct.test"), 0);
  // Without following the policies, a DIRECT name of a policy still goes to the direct servers.
  EXPECT_NE(proxiedGet(port, sinkUrl("corp.test")).find("502"), std::string::npos);
  EXPECT_EQ(main.queries("corp.test"), 0);

  // The upstream's own name is found by the proxy-server servers; the destination's name goes
  // to the upstream as it is.
  EXPECT_NE(proxiedGet(port, sinkUrl("localhost", "/u")).find("sink:/u"), std::string::npos);
  const Json upstreamQuery = queryOf(pipe, "upstream.test");
  EXPECT_EQ(upstreamQuery["initiator"], "proxy");
  EXPECT_EQ(upstreamQuery["answers"], Json::array({"127.0.0.1"}));
  EXPECT_EQ(main.queries("upstream.test"), 0);

  // Following the policies: the policy's server answers the DIRECT name.
  setup(profile(true));
  EXPECT_NE(proxiedGet(port, sinkUrl("corp.test", "/p")).find("sink:/p"), std::string::npos);
  EXPECT_EQ(main.queries("corp.test"), 1);
}

// A proxy-server-nameserver-policy entry answers the upstream server names it matches, ahead of
// the proxy-server nameservers, which still answer the others.
TEST_F(CoreTest, UpstreamServerNamesOfAPolicyAskThatPolicysServers) {
  const uint16_t socksPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  // The general servers send a.upstream.test where nothing listens; the policy's rightly.
  TinyDns general({{"a.upstream.test", "127.0.0.2"}, {"b.upstream.test", "127.0.0.1"}});
  TinyDns corp({{"a.upstream.test", "127.0.0.1"}});
  auto at = [](const TinyDns& d) { return "\"127.0.0.1:" + std::to_string(d.port()) + "\""; };
  setup("dns:\n  enable: true\n  nameserver: [" + at(general) + "]\n  proxy-server-nameserver: [" + at(general) +
        "]\n  proxy-server-nameserver-policy: {\"+.upstream.test,other.test\": [" + at(corp) + "]}\n"
        "  nameserver-policy: {\"b.upstream.test\": " + at(corp) + "}\n"
        "proxies:\n  - {name: a, type: socks5, server: a.upstream.test, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: b, type: socks5, server: B.Upstream.test, port: " + std::to_string(socksPort) + "}\n"
        "rules:\n  - DOMAIN,localhost,a\n  - IP-CIDR,127.0.0.1/32,b,no-resolve\n  - MATCH,DIRECT\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("localhost", "/a")).find("sink:/a"), std::string::npos);
  EXPECT_EQ(corp.queries("a.upstream.test"), 1);
  EXPECT_EQ(general.queries("a.upstream.test"), 0);
  // The proxy-server policy matches b too, whatever the case of its name; the ordinary
  // nameserver-policy plays no part in finding upstream servers.
  EXPECT_EQ(proxiedGet(port, sinkUrl("127.0.0.1", "/b")).find("sink:/b"), std::string::npos);
  EXPECT_EQ(corp.queries("b.upstream.test"), 1);
  EXPECT_EQ(general.queries("b.upstream.test"), 0);
}

// Without proxy-server servers an upstream's name is the core's to resolve as any other name:
// the system resolver knows none of these names, so only the core's answer reaches the upstream.
TEST_F(CoreTest, UpstreamServerNamesWithoutProxyServerNameserversAskTheGeneralServers) {
  const uint16_t socksPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  // The general servers send corp.upstream.test where nothing listens; the policy's rightly.
  TinyDns general({{"upstream.test", "127.0.0.1"}, {"corp.upstream.test", "127.0.0.2"}});
  TinyDns corp({{"corp.upstream.test", "127.0.0.1"}});
  auto at = [](const TinyDns& d) { return "\"127.0.0.1:" + std::to_string(d.port()) + "\""; };
  setup("dns:\n  enable: true\n  nameserver: [" + at(general) + "]\n  nameserver-policy: {\"+.corp.upstream.test\": " +
        at(corp) + "}\nproxies:\n" +
        "  - {name: plain, type: socks5, server: upstream.test, port: " + std::to_string(socksPort) + "}\n" +
        "  - {name: corp, type: socks5, server: corp.upstream.test, port: " + std::to_string(socksPort) + "}\n" +
        "rules:\n  - DOMAIN,localhost,plain\n  - IP-CIDR,127.0.0.1/32,corp,no-resolve\n  - MATCH,DIRECT\n");
  struct Case {
    std::string destination, server;
    int general, corp;  // queries each server saw for the upstream's name
  };
  for (const Case& c : {Case{"localhost", "upstream.test", 1, 0}, Case{"127.0.0.1", "corp.upstream.test", 0, 1}}) {
    SCOPED_TRACE(c.server);
    EXPECT_NE(proxiedGet(port, sinkUrl(c.destination, "/u")).find("sink:/u"), std::string::npos);
    const Json query = queryOf(pipe, c.server);
    EXPECT_EQ(query["initiator"], "proxy");
    EXPECT_EQ(query["answers"], Json::array({"127.0.0.1"}));
    EXPECT_EQ(general.queries(c.server), c.general);
    EXPECT_EQ(corp.queries(c.server), c.corp);
  }
  // The answer is kept by its TTL: the next connection through the upstream asks nobody.
  EXPECT_NE(proxiedGet(port, sinkUrl("localhost", "/again")).find("sink:/again"), std::string::npos);
  EXPECT_EQ(general.queries("upstream.test"), 1);
}

TEST_F(CoreTest, AnEncryptedServerNamedByHostIsFoundByTheDefaultNameservers) {
  TinyDns dns({{"sink.test", "127.0.0.1"}, {"other.test", "127.0.0.1"}});
  const auto certificate = makeCertificate(dir, "dns.test");
  TlsDns dot(dns, certificate, false);
  TinyDns bootstrap({{"dns.test", "127.0.0.1"}});
  TrustedCertificate trusted(certificate.first);
  const std::string server = "tls://dns.test:" + std::to_string(dot.port());
  // An encrypted default server is left out: it would need a name server itself.
  setup("dns:\n  enable: true\n  default-nameserver: [\"127.0.0.1:" + std::to_string(bootstrap.port()) +
        "\", \"tls://1.1.1.1\"]\n  nameserver: [\"" + server + "\"]\nrules:\n  - MATCH,DIRECT\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("sink.test", "/b")).find("sink:/b"), std::string::npos);
  EXPECT_EQ(queryOf(pipe, "dns.test")["initiator"], "other");  // asked first, of the default server
  EXPECT_EQ(queryOf(pipe, "sink.test")["upstream"], server);
  // The server's address is kept by its TTL: the next name asks only the server.
  EXPECT_NE(proxiedGet(port, sinkUrl("other.test", "/c")).find("sink:/c"), std::string::npos);
  EXPECT_EQ(bootstrap.queries("dns.test"), 1);
  EXPECT_EQ(dot.queries(), 2);
}

// A DNS server on port 53 of a loopback address of its own, as a resolver file can name it:
// answers over UDP as `dns` does.
class PortFiftyThreeDns {
public:
  PortFiftyThreeDns(TinyDns& dns, const std::string& address) : _dns(dns) {
    _fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    if (bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(_fd);
      _fd = -1;
      return;
    }
    _thread = std::thread([this] {
      char buffer[512];
      while (true) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) return;
        const std::string reply = _dns.answer(std::string(buffer, size_t(n)));
        sendto(_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    });
  }
  ~PortFiftyThreeDns() {
    if (_fd < 0) return;
    shutdown(_fd, SHUT_RDWR);
    close(_fd);
    _thread.join();
  }
  bool listening() const { return _fd >= 0; }

private:
  TinyDns& _dns;
  int _fd = -1;
  std::thread _thread;
};

// OV_RESOLV_CONF names the test's resolver file while the object lives.
class ResolverFile {
public:
  explicit ResolverFile(std::string path) : path(std::move(path)) { setenv("OV_RESOLV_CONF", this->path.c_str(), 1); }
  ~ResolverFile() { unsetenv("OV_RESOLV_CONF"); }
  const std::string path;
};

// "system://" asks the servers of the system's resolver file, read at each query, leaving out
// the core's own DNS server and its fake-ip range, which would ask the core again.
TEST_F(CoreTest, TheSystemNameserverAsksTheResolversOfTheResolverFile) {
  TinyDns dns({{"sink.test", "127.0.0.1"}});
  // Loopback addresses of this process's own, so that port 53 is free on them.
  const std::string net = "127.53." + std::to_string(getpid() % 250 + 1) + ".";
  const std::string system = net + "1", own = net + "2";
  PortFiftyThreeDns resolver(dns, system);
  if (!resolver.listening()) GTEST_SKIP() << "port 53 cannot be bound here";
  ResolverFile file(dir.path + "/resolv.conf");
  setup("dns:\n  enable: true\n  listen: " + own + ":53\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/16\n"
        "  nameserver: [\"system://\"]\nrules:\n  - MATCH,DIRECT\n");

  dir.write("resolv.conf", "nameserver " + own + "\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("sink.test", "/n")).find("502"), std::string::npos);
  const Json none = queryOf(pipe, "sink.test");
  EXPECT_EQ(none["upstream"], "system://");
  EXPECT_NE(none["error"].get<std::string>().find("core's own"), std::string::npos) << none.dump();
  EXPECT_EQ(dns.queries("sink.test"), 0);

  // The file changed: its servers are asked from the next query on.
  dir.write("resolv.conf", "# the system's\nsearch lan\nnameserver " + own + "\nnameserver 198.18.0.7 ; fake\nnameserver " + system + "\n");
  const std::string got = proxiedGet(port, sinkUrl("sink.test", "/s"));
  const Json query = queryOf(pipe, "sink.test");
  ASSERT_NE(got.find("sink:/s"), std::string::npos) << query.dump();
  EXPECT_EQ(query["upstream"], "system://");
  EXPECT_EQ(query["answers"], Json::array({"127.0.0.1"}));
  EXPECT_EQ(dns.queries("sink.test"), 1);
}

TEST_F(CoreTest, TheCoresDnsServerHandsOutFakeAddressesThatRouteByName) {
  TinyDns dns({{"site.test", "127.0.0.1"}, {"real.test", "127.0.0.1"}});
  const uint16_t dnsPort = freePort();
  setup("dns:\n  enable: true\n  listen: 0.0.0.0:" + std::to_string(dnsPort) +
        "\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/16\n  fake-ip-filter: [\"+.real.test\"]\n"
        "  nameserver: [\"127.0.0.1:" + std::to_string(dns.port()) + "\"]\n" +
        "rules:\n  - DOMAIN,site.test,DIRECT\n  - MATCH,REJECT\n");
  // A profile cannot open the server beyond loopback without LAN access; it answers there.
  const auto fake = askUdp(dnsPort, "site.test");
  ASSERT_TRUE(fake);
  ASSERT_EQ(fake->size(), 1u);
  EXPECT_EQ(fake->front().rfind("198.18.", 0), 0u) << fake->front();
  EXPECT_EQ(askUdp(dnsPort, "site.test"), fake);  // one address per name
  EXPECT_EQ(dns.queries("site.test"), 0);         // a fake answer asks no server
  EXPECT_EQ(askUdp(dnsPort, "real.test"), std::vector<std::string>{"127.0.0.1"});

  // A connection to the fake address is routed as the name: the DOMAIN rule takes it.
  const auto [fd, code] = socks5(port, fake->front(), sink.port());
  ASSERT_EQ(code, 0);
  sendAll(fd, "GET /f HTTP/1.0\r\n\r\n");
  EXPECT_NE(readAll(fd).find("sink:/f"), std::string::npos);
  close(fd);
  EXPECT_EQ(dns.queries("site.test"), 1);  // resolved for real to dial
}

}  // namespace
}  // namespace ovcoretest
