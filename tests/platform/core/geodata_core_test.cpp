// Geodata in the running core: the bundled category list routing through the mixed port, a
// "geosite:" policy answered by the server it names, and the fallback filter's country and
// categories deciding which loopback server answers the core's own DNS server.

#include <gtest/gtest.h>

#include <filesystem>

#include "core_fixture.h"
#include "dns_fixture.h"
#include "geodata_fixture.h"

namespace ovcoretest {
namespace {

void copyBundled(const TempDir& dir, const char* name) {
  std::filesystem::copy_file(std::string(OV_GEO_ASSETS) + "/" + name, dir.path + "/" + name);
}

TEST_F(CoreTest, ABundledCategoryRoutesANameThroughTheMixedPort) {
  copyBundled(dir, "GEOSITE.dat");
  setup("hosts:\n  www.baidu.com: 127.0.0.1\n  plain.test: 127.0.0.1\n"
        "rules:\n  - GEOSITE,cn,REJECT\n  - MATCH,DIRECT\n");
  EXPECT_EQ(proxiedGet(port, sinkUrl("www.baidu.com")).find("sink:"), std::string::npos);
  Json request = pipe.event("request");
  EXPECT_EQ(request["rule"], "GEOSITE");
  EXPECT_EQ(request["rulePayload"], "cn");
  EXPECT_NE(proxiedGet(port, sinkUrl("plain.test", "/p")).find("sink:/p"), std::string::npos);
  request = pipe.event("request");
  EXPECT_EQ(request["rule"], "MATCH");
}

TEST_F(CoreTest, AGeositePolicyOfTheBundledListIsAnsweredByItsServer) {
  copyBundled(dir, "GEOSITE.dat");
  TinyDns main({{"plain.test", "127.0.0.1"}, {"www.baidu.com", "127.0.0.9"}});
  TinyDns cn({{"www.baidu.com", "127.0.0.1"}, {"plain.test", "127.0.0.9"}});
  setup("dns:\n  enable: true\n  nameserver: [\"127.0.0.1:" + std::to_string(main.port()) + "\"]\n" +
        "  nameserver-policy:\n    \"geosite:cn\": \"127.0.0.1:" + std::to_string(cn.port()) + "\"\n" +
        "rules:\n  - MATCH,DIRECT\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("www.baidu.com", "/c")).find("sink:/c"), std::string::npos);
  EXPECT_EQ(cn.queries("www.baidu.com"), 1);
  EXPECT_EQ(main.queries("www.baidu.com"), 0);
  EXPECT_NE(proxiedGet(port, sinkUrl("plain.test", "/p")).find("sink:/p"), std::string::npos);
  EXPECT_EQ(main.queries("plain.test"), 1);
  EXPECT_EQ(cn.queries("plain.test"), 0);
}

TEST_F(CoreTest, TheFallbackFilterAsksTheFallbackForForeignAnswersAndNamedCategories) {
  writeGeoFiles(dir);
  // Only DNS answers are looked at: nothing is dialled, so the addresses may lie anywhere.
  TinyDns main({{"home.test", "1.0.1.1"}, {"abroad.test", "8.8.8.8"}, {"local.test", "127.0.0.2"}, {"x.ads.test", "1.0.1.2"}});
  TinyDns fallback({{"home.test", "127.0.0.5"}, {"abroad.test", "127.0.0.6"}, {"local.test", "127.0.0.7"}, {"x.ads.test", "127.0.0.8"}});
  const uint16_t dnsPort = freePort();
  setup("dns:\n  enable: true\n  listen: 127.0.0.1:" + std::to_string(dnsPort) + "\n  nameserver: [\"127.0.0.1:" +
        std::to_string(main.port()) + "\"]\n  fallback: [\"127.0.0.1:" + std::to_string(fallback.port()) + "\"]\n" +
        "  fallback-filter:\n    geoip: true\n    geoip-code: cn\n    geosite: [ads]\n" +
        "rules:\n  - MATCH,DIRECT\n");
  const struct {
    const char* name;
    const char* answer;
    int main, fallback;
  } cases[] = {
      {"home.test", "1.0.1.1", 1, 0},      // in the country: kept
      {"abroad.test", "127.0.0.6", 1, 1},  // outside it: asked again of the fallback
      {"local.test", "127.0.0.2", 1, 0},   // a private address is never foreign
      {"x.ads.test", "127.0.0.8", 0, 1},   // a named category goes to the fallback at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(askUdp(dnsPort, c.name), std::vector<std::string>{c.answer});
    EXPECT_EQ(main.queries(c.name), c.main);
    EXPECT_EQ(fallback.queries(c.name), c.fallback);
  }
}

// Log lines until one holds `needle`.
std::string awaitLogLine(PipeHarness& pipe, const std::string& needle) {
  while (true) {
    const std::string line = pipe.event("log")["Payload"].get<std::string>();
    if (line.find(needle) != std::string::npos) return line;
  }
}

TEST_F(CoreTest, ACountryAmongTheFallbackRangesAndGeoipKeysWhereNamesHaveNoAddressYet) {
  writeGeoFiles(dir);
  TinyDns main({{"home.test", "1.0.1.1"}, {"abroad.test", "8.8.8.8"}, {"policy.test", "127.0.0.3"}});
  TinyDns fallback({{"home.test", "127.0.0.5"}, {"abroad.test", "127.0.0.6"}, {"policy.test", "127.0.0.7"}});
  const uint16_t dnsPort = freePort();
  pipe.result("log.start");
  // A policy or fake-ip entry is matched against the name alone: "geoip:" there is left out
  // with its reason, and the policy's other pattern keeps its servers.
  setup("dns:\n  enable: true\n  listen: 127.0.0.1:" + std::to_string(dnsPort) + "\n  nameserver: [\"127.0.0.1:" +
        std::to_string(main.port()) + "\"]\n  fallback: [\"127.0.0.1:" + std::to_string(fallback.port()) + "\"]\n" +
        "  fallback-filter:\n    geoip: false\n    ipcidr: ['GEOIP:cn', 192.0.2.0/24]\n" +
        "  fake-ip-filter: ['geoip:cn', '+.lan']\n" +
        "  nameserver-policy:\n    'geoip:us,policy.test': \"127.0.0.1:" + std::to_string(fallback.port()) + "\"\n" +
        "    'geoip:jp': \"127.0.0.1:" + std::to_string(fallback.port()) + "\"\n" +
        "rules:\n  - MATCH,DIRECT\n");
  EXPECT_NE(awaitLogLine(pipe, "fake-ip-filter \"geoip:cn\"").find("left out"), std::string::npos);
  EXPECT_NE(awaitLogLine(pipe, "nameserver-policy \"geoip:us\"").find("left out"), std::string::npos);
  EXPECT_NE(awaitLogLine(pipe, "nameserver-policy \"geoip:jp\"").find("left out"), std::string::npos);
  const struct {
    const char* name;
    const char* answer;
    int main, fallback;
  } cases[] = {
      {"home.test", "127.0.0.5", 1, 1},    // answered inside the named country: asked again of the fallback
      {"abroad.test", "8.8.8.8", 1, 0},    // outside it and the range: kept
      {"policy.test", "127.0.0.7", 0, 1},  // the policy's name pattern still picks its server
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(askUdp(dnsPort, c.name), std::vector<std::string>{c.answer});
    EXPECT_EQ(main.queries(c.name), c.main);
    EXPECT_EQ(fallback.queries(c.name), c.fallback);
  }
}

TEST_F(CoreTest, FakeIpFilterKeepsTheNamesOfACategoryReal) {
  writeGeoFiles(dir);
  TinyDns dns({{"www.cn.test", "127.0.0.1"}, {"other.test", "127.0.0.1"}});
  const uint16_t dnsPort = freePort();
  for (const char* filter : {"fake-ip-filter: ['geosite:cn']", "fake-ip-filter-mode: rule\n  fake-ip-filter: ['GEOSITE,cn,real-ip', 'MATCH,fake-ip']"}) {
    SCOPED_TRACE(filter);
    setup("dns:\n  enable: true\n  listen: 127.0.0.1:" + std::to_string(dnsPort) +
          "\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/16\n  " + filter + "\n  nameserver: [\"127.0.0.1:" +
          std::to_string(dns.port()) + "\"]\nrules:\n  - MATCH,DIRECT\n");
    EXPECT_EQ(askUdp(dnsPort, "www.cn.test"), std::vector<std::string>{"127.0.0.1"});
    const auto fake = askUdp(dnsPort, "other.test");
    ASSERT_TRUE(fake && fake->size() == 1);
    EXPECT_EQ(fake->front().rfind("198.18.", 0), 0u) << fake->front();
  }
}

TEST_F(CoreTest, AProfileNeedingAMissingFileIsRefusedWithItsName) {
  const std::string path = dir.write("profile.yaml", "rules:\n  - IP-ASN,13335,DIRECT\n  - MATCH,DIRECT\n");
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}});
  EXPECT_NE(reply.dump().find("ASN.mmdb"), std::string::npos) << reply.dump();
}

}  // namespace
}  // namespace ovcoretest
