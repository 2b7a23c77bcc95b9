// The core's geodata update against a loopback HTTP server: a good download replaces the file
// and the rules read it, a damaged or foreign one is refused and the old file keeps serving, an
// unchanged one is skipped, and each step is told as "geoUpdate" events.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core_fixture.h"
#include "geodata_fixture.h"

namespace ovcoretest {
namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers each path with 200 and the body set for it, 404 otherwise.
class GeoFileServer {
public:
  GeoFileServer()
      : _server([this](int client) {
          const std::string head = readHead(client);
          const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
          if (sp1 == std::string::npos || sp2 == std::string::npos) return;
          std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
          {
            std::lock_guard lock(_mutex);
            if (const auto it = _bodies.find(head.substr(sp1 + 1, sp2 - sp1 - 1)); it != _bodies.end())
              response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) + "\r\n\r\n" + it->second;
          }
          sendAll(client, response);
        }) {}
  void serve(const std::string& path, const std::string& body) {
    std::lock_guard lock(_mutex);
    _bodies[path] = body;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_server.port()) + path; }

private:
  std::mutex _mutex;
  std::map<std::string, std::string> _bodies;
  LoopbackServer _server;
};

TEST_F(CoreTest, UpdatesReplaceOnlyWithFilesThatReadAndSayWhatHappened) {
  using namespace ovplat::core;
  writeGeoFiles(dir);
  // Older than the interval: each is due as soon as the configuration loads.
  for (const char* name : {"GEOSITE.dat", "GEOIP.metadb", "GEOIP.dat", "ASN.mmdb"})
    std::filesystem::last_write_time(dir.path + "/" + name, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  const std::string oldCountries = fileBytes(dir.path + "/GEOIP.metadb");
  const std::string oldList = fileBytes(dir.path + "/GEOIP.dat");
  const std::string newSites = writeGeoSiteList({{"CN", {{DatDomainType::rootDomain, "new.test", {}}}}});
  GeoFileServer server;
  server.serve("/geosite.dat", newSites);
  server.serve("/country.mmdb", "<html><body>502 Bad Gateway</body></html>");
  server.serve("/geoip.dat", oldList.substr(0, oldList.size() / 2));
  server.serve("/asn.mmdb", fileBytes(dir.path + "/ASN.mmdb"));
  setup("hosts:\n  new.test: 127.0.0.1\n  cn.test: 127.0.0.1\n"
        "geo-auto-update: true\ngeo-update-interval: 24\ngeox-url:\n"
        "  geosite: '" + server.url("/geosite.dat") + "'\n  mmdb: '" + server.url("/country.mmdb") + "'\n"
        "  geoip: '" + server.url("/geoip.dat") + "'\n  asn: '" + server.url("/asn.mmdb") + "'\n"
        "rules:\n  - GEOSITE,cn,REJECT\n  - MATCH,DIRECT\n");
  EXPECT_EQ(proxiedGet(port, sinkUrl("cn.test")).find("sink:"), std::string::npos);  // the old list rejects it

  std::map<std::string, std::vector<Json>> events;
  for (int i = 0; i < 8; ++i) {
    const Json e = pipe.event("geoUpdate");
    events[e["type"].get<std::string>()].push_back(e);
  }
  for (const char* key : {"geosite", "mmdb", "geoip", "asn"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(events[key].size(), 2u);
    EXPECT_EQ(events[key][0], (Json{{"type", key}, {"updating", true}}));
    EXPECT_EQ(events[key][1]["updating"], false);
  }
  EXPECT_EQ(events["geosite"][1], (Json{{"type", "geosite"}, {"updating", false}, {"skipped", false}}));
  EXPECT_EQ(events["asn"][1], (Json{{"type", "asn"}, {"updating", false}, {"skipped", true}}));
  EXPECT_TRUE(events["mmdb"][1].contains("error")) << events["mmdb"][1].dump();
  EXPECT_TRUE(events["geoip"][1].contains("error")) << events["geoip"][1].dump();

  // The refused downloads left the old files as they were, and nothing beside them.
  EXPECT_EQ(fileBytes(dir.path + "/GEOIP.metadb"), oldCountries);
  EXPECT_EQ(fileBytes(dir.path + "/GEOIP.dat"), oldList);
  EXPECT_EQ(fileBytes(dir.path + "/GEOSITE.dat"), newSites);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_NE(entry.path().extension(), ".download") << entry.path();
  // The skipped file counts as fresh: its next fetch is an interval away.
  const auto asnAge = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(dir.path + "/ASN.mmdb");
  EXPECT_LT(asnAge, std::chrono::hours(1));

  // The new list routes once the reload is in: the new name is refused, the old one passes.
  bool reloaded = false;
  for (int i = 0; i < 100 && !reloaded; ++i) {
    reloaded = proxiedGet(port, sinkUrl("new.test")).find("sink:") == std::string::npos;
    if (!reloaded) usleep(20000);
  }
  EXPECT_TRUE(reloaded);
  EXPECT_NE(proxiedGet(port, sinkUrl("cn.test", "/c")).find("sink:/c"), std::string::npos);
}

TEST_F(CoreTest, AMissingFileIsFetchedSoonAndItsRulesMatchOnceItIsIn) {
  using namespace ovplat::core;
  MmdbWriter asn("GeoLite2-ASN");
  asn.addAsn(boost::asio::ip::make_address("127.0.0.0"), 8, 64512, "Loopback");
  GeoFileServer server;
  server.serve("/asn.mmdb", asn.write(1700000000));
  setup("geo-auto-update: true\ngeox-url: {asn: '" + server.url("/asn.mmdb") + "'}\n"
        "rules:\n  - IP-ASN,64512,REJECT\n  - MATCH,DIRECT\n");
  // Until the file is in, the rule matches nothing.
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/before")).find("sink:/before"), std::string::npos);
  EXPECT_EQ(pipe.event("geoUpdate"), (Json{{"type", "asn"}, {"updating", true}}));
  EXPECT_EQ(pipe.event("geoUpdate"), (Json{{"type", "asn"}, {"updating", false}, {"skipped", false}}));
  bool matched = false;
  for (int i = 0; i < 100 && !matched; ++i) {
    matched = proxiedGet(port, sinkUrl("127.0.0.1", "/after")).find("sink:") == std::string::npos;
    if (!matched) usleep(20000);
  }
  EXPECT_TRUE(matched);
}

}  // namespace
}  // namespace ovcoretest
