// Providers and rule sets: downloads from a loopback HTTP server (gzip, chunked, the
// subscription header), files, inline lists, side-loading, and the compiled rule-set form.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/config/provider.h"
#include "platform/core/lib/route/rule_set.h"

namespace ovcoretest {
namespace {

using ovplat::core::RuleSet;

// Binary mode keeps the bytes as they are, which the compiled rule sets need. A file that cannot
// be opened reads as an empty string, so callers that depend on the content check for that.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers each path with the whole response set for it (404 for the others).
class FileServer {
public:
  FileServer()
      : _server([this](int client) {
          const std::string head = readHead(client);
          // For "GET /sub HTTP/1.1" the spaces are at 3 and 8, so the path is the 4 characters
          // from position 4. A request line without two spaces gets no answer at all.
          const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
          if (sp1 == std::string::npos || sp2 == std::string::npos) return;
          const std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
          std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
          {
            // The response is copied under the lock and sent after it is released, so a slow
            // client does not hold up a test that is changing the responses.
            std::lock_guard lock(_mutex);
            if (const auto it = _responses.find(path); it != _responses.end()) response = it->second;
          }
          sendAll(client, response);
        }) {}

  // Each line in headers must bring its own "\r\n", because the blank line that ends the head
  // follows directly. The length is that of the body as sent, so a gzip body is counted
  // compressed.
  void serve(const std::string& path, const std::string& body, const std::string& headers = "") {
    std::lock_guard lock(_mutex);
    _responses[path] = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
  }
  // Nothing is added or checked here, which lets a test send a broken or chunked answer.
  void serveRaw(const std::string& path, const std::string& response) {
    std::lock_guard lock(_mutex);
    _responses[path] = response;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_server.port()) + path; }

private:
  // The handler uses the lock and the map, so both are declared before the server: they exist
  // before it can take a connection and are destroyed after it.
  std::mutex _mutex;
  std::map<std::string, std::string> _responses;
  LoopbackServer _server;
};

class ProviderTest : public CoreTest {
public:
  FileServer files;
};

TEST_F(ProviderTest, HttpProviderDownloadsIntoItsFileAndItsProxiesCarryTraffic) {
  const uint16_t socksPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  // Only the first link leads to a running server. The other two are there to be listed and to be
  // filtered out.
  const std::string links = "socks5://127.0.0.1:" + std::to_string(socksPort) + "#near\n" +
                            "trojan://pw@t.example.com:443#far\n" + "trojan://pw@x.example.com:443#excluded\n";
  // The links are base64 text inside a gzip body, so both layers have to be undone before a proxy
  // is found.
  files.serve("/sub", gzip(ovplat::core::base64Encode(links)),
              "Content-Encoding: gzip\r\nSubscription-Userinfo: upload=10; download=20; total=1000; expire=1900000000\r\n");
  setup("mode: rule\n"
        "proxy-providers:\n"
        "  sub:\n"
        "    type: http\n"
        "    url: " + files.url("/sub") + "\n"
        "    interval: 86400\n"
        "    exclude-filter: excluded\n"
        "    override: {additional-prefix: 'S '}\n"
        "proxy-groups:\n"
        "  - {name: G, type: select, use: [sub]}\n"
        "rules:\n  - MATCH,G\n");
  pipe.result("provider.update", {{"name", "sub"}});
  const Json provider = pipe.result("provider.get", {{"name", "sub"}});
  EXPECT_EQ(provider["name"], "sub");
  EXPECT_EQ(provider["type"], "Proxy");
  EXPECT_EQ(provider["vehicle-type"], "HTTP");
  // Three links were served and "excluded" is removed by the exclude-filter, which leaves two.
  EXPECT_EQ(provider["count"], 2);
  EXPECT_EQ(provider["subscription-info"],
            Json({{"Upload", 10}, {"Download", 20}, {"Total", 1000}, {"Expire", 1900000000}}));
  EXPECT_NE(provider["update-at"], "1970-01-01T00:00:00.000Z");
  ASSERT_TRUE(provider["path"].is_string());
  const std::string path = provider["path"];
  // The profile names no path, so the download goes to a default place under the home directory,
  // named after the provider.
  EXPECT_EQ(path, dir.path + "/proxies/sub");
  // The file keeps the base64 text: only the gzip layer of the transfer has been removed.
  EXPECT_EQ(readFile(path), ovplat::core::base64Encode(links));  // as decoded
  EXPECT_EQ(pipe.result("provider.list"), Json::array({provider}));

  const Json group = pipe.result("proxy.list")["proxies"]["G"];
  // The prefix from the override is part of the names the group sees, and the order is that of the
  // links.
  EXPECT_EQ(group["all"], Json::array({"S near", "S far"}));
  EXPECT_EQ(group["now"], "S near");
  // The group's current choice is "S near", so this request reaches the sink through the SOCKS
  // server started above.
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/via-provider")).find("sink:/via-provider"), std::string::npos);
  socksServer.stop();
}

TEST_F(ProviderTest, AFailedDownloadKeepsWhatServedAndSaysWhy) {
  files.serve("/sub", "proxies:\n  - {name: one, type: socks5, server: 127.0.0.1, port: 1}\n");
  setup("proxy-providers:\n  sub: {type: http, url: " + files.url("/sub") + "}\n"
        "proxy-groups:\n  - {name: G, type: select, use: [sub]}\n");
  // This first update has to succeed, since the one proxy it loads is what the failures below must
  // leave in place.
  pipe.result("provider.update", {{"name", "sub"}});
  const struct {
    std::string response;
    std::string why;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "the server answered status 404"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nno proxy!", "the content holds no proxies"},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", "the gzip body is damaged"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "a chunked body is malformed"},
      {"garbage\r\n\r\n", "the answer is not HTTP"},
  };
  for (const auto& c : cases) {
    // Each answer breaks at a different stage: the status, the content, the gzip layer, the chunk
    // framing ("zz" is no hexadecimal size) and the status line.
    files.serveRaw("/sub", c.response);
    const Json reply = pipe.call("provider.update", {{"name", "sub"}});
    EXPECT_EQ(reply["error"]["code"], "provider_failed") << c.why;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.why), std::string::npos) << reply.dump();
    // The count stays at 1 after each failure, so a bad answer neither empties nor replaces the
    // loaded set.
    EXPECT_EQ(pipe.result("provider.get", {{"name", "sub"}})["count"], 1) << c.why;
  }
  // Chunked and plain answers both read.
  files.serveRaw("/sub", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "10\r\nproxies:\n  - {na\r\n44\r\nme: two, type: socks5, server: 127.0.0.1, port: 2}\n  - {name: three,\r\n"
                         "2b\r\n type: socks5, server: 127.0.0.1, port: 3}\n\r\n0\r\n\r\n");
  // The chunk sizes are hexadecimal: 10, 44 and 2b stand for 16, 68 and 43 bytes. The first
  // boundary falls inside the word "name", so the chunks must be joined before the YAML is read.
  pipe.result("provider.update", {{"name", "sub"}});
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({"two", "three"}));
  // An unknown name is an error for an update, but a plain null result for a lookup.
  EXPECT_EQ(pipe.call("provider.update", {{"name", "nope"}})["error"]["code"], "not_found");
  EXPECT_TRUE(pipe.result("provider.get", {{"name", "nope"}}).is_null());
}

TEST_F(ProviderTest, FileInlineAndRuleProvidersAndSideLoading) {
  const uint16_t socksPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  const std::string listPath =
      dir.write("list.yaml", "proxies:\n  - {name: f1, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n");
  // The first line is a comment, so this file counts as two entries.
  dir.write("domains.txt", "# mine\nExample.COM\n+.example.org\n");
  setup("proxy-providers:\n"
        "  file: {type: file, path: " + listPath + ", health-check: {enable: true, url: '" + sinkUrl("127.0.0.1", "/health") + "'}}\n"
        "  inline:\n    type: inline\n    payload:\n      - {name: i1, type: socks5, server: 127.0.0.1, port: 2}\n"
        "rule-providers:\n"
        "  domains: {type: file, path: domains.txt, behavior: domain, format: text}\n"
        "proxy-groups:\n  - {name: G, type: select, use: [file, inline]}\n");
  const Json list = pipe.result("provider.list");
  // Proxy providers come first in the order of the profile, then the rule provider.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["vehicle-type"], "File");
  EXPECT_EQ(list[0]["count"], 1);
  EXPECT_TRUE(list[0]["subscription-info"].is_null());
  EXPECT_EQ(list[1]["vehicle-type"], "Inline");
  EXPECT_TRUE(list[1]["path"].is_null());
  EXPECT_EQ(list[2]["type"], "Rule");
  EXPECT_EQ(list[2]["count"], 2);
  // The relative path in the profile is resolved against the home directory.
  EXPECT_EQ(list[2]["path"], dir.path + "/domains.txt");
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({"f1", "i1"}));

  // The provider's own health check tests its proxy on the sink, through the proxy.
  for (int i = 0; i < 1500 && sink.requests() == 0; ++i) usleep(20000);  // up to 30 s under load
  // Nothing here asked for a test or sent traffic, so a request at the sink can only come from the
  // health check.
  EXPECT_GT(sink.requests(), 0);

  // Side-loaded content replaces the provider's entries: "f1" disappears from the group, while
  // "i1" of the other provider stays.
  pipe.result("provider.sideLoad", {{"name", "file"}, {"data", "socks5://127.0.0.1:3#s1\nsocks5://127.0.0.1:4#s2\n"}});
  EXPECT_EQ(pipe.result("provider.get", {{"name", "file"}})["count"], 2);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({"s1", "s2", "i1"}));
  EXPECT_EQ(pipe.call("provider.sideLoad", {{"name", "file"}, {"data", "nothing here"}})["error"]["code"], "provider_failed");
  EXPECT_EQ(pipe.result("provider.get", {{"name", "file"}})["count"], 2);
  // One bad line refuses the whole list, although "a.com" alone would be valid.
  EXPECT_EQ(pipe.call("provider.sideLoad", {{"name", "domains"}, {"data", "a.com\nnot a domain\n"}})["error"]["code"], "provider_failed");
  pipe.result("provider.sideLoad", {{"name", "domains"}, {"data", "a.com\nb.com\nc.com\n"}});
  EXPECT_EQ(pipe.result("provider.get", {{"name", "domains"}})["count"], 3);
  // A file provider reads its file again when asked.
  dir.write("list.yaml", "proxies:\n  - {name: f9, type: socks5, server: 127.0.0.1, port: 9}\n");
  // The update drops the side-loaded "s1" and "s2" in favour of what the file holds now.
  pipe.result("provider.update", {{"name", "file"}});
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({"f9", "i1"}));
}

TEST_F(ProviderTest, ProfilesThatMisuseProvidersAreRefused) {
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  // The profiles cover paths that leave the home directory, a missing address, an unsupported
  // scheme, filters that do not compile, an unknown behavior and a rule file that does not exist.
  const std::string cases[] = {
      "proxy-providers:\n  p: {type: http, url: 'http://127.0.0.1:1/x', path: /tmp/elsewhere}\n",
      "proxy-providers:\n  p: {type: http, url: 'http://127.0.0.1:1/x', path: ../../escape}\n",
      "proxy-providers:\n  p: {type: http}\n",
      "proxy-providers:\n  p: {type: ftp, url: 'ftp://h/x'}\n",
      "proxy-providers:\n  p: {type: file, path: x, filter: '(a'}\n",
      "rule-providers:\n  r: {type: file, path: x, behavior: everything}\n",
      "proxy-providers:\n  p: {type: file, path: x, exclude-filter: '(a)\\1'}\n",
      "rule-providers:\n  r: {type: file, path: missing.txt, behavior: domain}\n",
  };
  for (const auto& profile : cases) {
    const std::string path = dir.write("bad.yaml", profile);
    const Json reply = pipe.call("config.setup", {{"base", {{"path", path}, {"overlay", ""}}}, {"selected-map", Json::object()}, {"options", Json::object()}});
    EXPECT_EQ(reply["error"]["code"], "config_rejected") << profile;
  }
}

// Names from a subscription are outside text: long ones, and names that make a backtracking
// engine take exponential time, go through the filters like any other.
TEST_F(ProviderTest, FiltersRunOnHostileNames) {
  const std::string longName = std::string(30000, 'x') + " HK";
  const std::string as29 = std::string(29, 'a') + "!";
  // The six spaces place each entry under the "payload" key of the profile below, and the single
  // quotes let YAML take the name literally.
  auto proxy = [](const std::string& name) { return "      - {name: '" + name + "', type: socks5, server: 127.0.0.1, port: 1}\n"; };
  setup("proxy-providers:\n"
        "  sub:\n"
        "    type: inline\n"
        "    filter: '(?i)(?<![a-z])hk(?![a-z])|^(a+)+$|keep'\n"
        "    exclude-filter: '(x+x+)+y|(?i)expir'\n"
        "    payload:\n" + proxy(longName) + proxy(as29) + proxy("keep") + proxy("keep EXPIRED") + proxy("shkx") +
        "proxy-groups:\n  - {name: G, type: select, use: [sub]}\n");
  // The long name passes on its final "HK" and has no "y" for the exclude-filter. The 29 letters
  // fail on their "!", "shkx" has letters on both sides of "hk", and "keep EXPIRED" is taken out
  // by "expir", which ignores case.
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["G"]["all"], Json::array({longName, "keep"}));
}

// A rule provider whose file is not there is refused when nothing would load it; a downloaded
// one is fetched at once, with a warning, and its failure shows in "provider.get".
TEST_F(ProviderTest, ARuleProviderWithoutItsFileIsRefusedOrWarnedAbout) {
  setup("rules:\n  - MATCH,DIRECT\n");
  // Log events are asked for before the profiles are loaded, so that the warnings below are not
  // missed.
  pipe.result("log.start");
  auto waitForLog = [&](const std::string& text) {
    // Each round takes one log event, and those that do not match are gone. The texts must
    // therefore be awaited in the order they are logged, and 20 events without a match end the
    // wait.
    for (int i = 0; i < 20; ++i)
      if (pipe.event("log")["Payload"].get<std::string>().find(text) != std::string::npos) return true;
    return false;
  };
  // The file gone.txt is never written, and a provider of type "file" has no address to fetch it
  // from.
  const std::string missing = dir.write("gone.yaml", "rule-providers:\n  gone: {type: file, path: gone.txt, behavior: domain, format: text}\n"
                                                     "rules:\n  - RULE-SET,gone,REJECT\n  - MATCH,DIRECT\n");
  const Json refused = pipe.call("config.setup", {{"base", {{"path", missing}, {"overlay", ""}}}, {"selected-map", Json::object()}, {"options", Json::object()}});
  EXPECT_EQ(refused["error"]["code"], "config_rejected");
  EXPECT_EQ(refused["error"]["message"], "rule provider \"gone\": cannot open \"" + dir.path + "/gone.txt\"");
  EXPECT_EQ(pipe.result("rule.list")["rules"].size(), 1u);  // the previous configuration serves on

  const std::string later = dir.write("later.yaml", "rule-providers:\n  later: {type: http, url: '" + files.url("/none") +
                                                    "', behavior: domain, format: text}\n"
                                                    "rules:\n  - RULE-SET,later,REJECT\n  - MATCH,DIRECT\n");
  // The address leads to a 404, yet the setup succeeds: a missing download is not a reason to
  // refuse the profile.
  pipe.result("config.setup", {{"base", {{"path", later}, {"overlay", ""}}}, {"selected-map", Json::object()}, {"options", Json::object()}});
  EXPECT_TRUE(waitForLog("rule provider \"later\": \"" + dir.path + "/rules/later\" is missing"));
  EXPECT_TRUE(waitForLog("provider \"later\": the server answered status 404"));
  const Json record = pipe.result("provider.get", {{"name", "later"}});
  // With nothing on disk and nothing downloaded the set is empty, and the record keeps the reason.
  EXPECT_EQ(record["count"], 0);
  EXPECT_EQ(record["error"], "the server answered status 404");
}

TEST_F(ProviderTest, RuleSetsCompileToTheBinaryFormAndDumpBack) {
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  files.serve("/domains.yaml", "payload:\n  - '+.Example.com'\n  - example.org\n");
  // The request names neither behavior nor format; both are worked out from the content and
  // reported back.
  const Json domains = pipe.result("ruleSet.compile", {{"name", "d1"}, {"url", files.url("/domains.yaml")}});
  EXPECT_EQ(domains, Json({{"behavior", "domain"}, {"format", "yaml"}}));
  const std::string cache = dir.path + "/providers/rules/";
  // The dump reads the compiled file and shows the names in lower case, although the source had
  // "Example.com".
  EXPECT_EQ(pipe.result("ruleSet.dump", {{"path", cache + "d1.mrs"}}), "# behavior: domain\n+.example.com\nexample.org\n");

  // The result is ignored because the directories may exist already. The streams below would
  // silently write nothing without them.
  mkdir((dir.path + "/providers").c_str(), 0700);
  mkdir(cache.c_str(), 0700);
  // The temporary stream closes at the end of its statement, so the file is complete before the
  // core reads it.
  std::ofstream(cache + "c1") << "DOMAIN-SUFFIX,a.com\nIP-CIDR,10.0.0.0/8,no-resolve\n";
  std::ofstream(cache + "c1.mrs") << "stale";
  EXPECT_EQ(pipe.result("ruleSet.compile", {{"name", "c1"}, {"url", ""}}), Json({{"behavior", "classical"}, {"format", "text"}}));
  // No compiled file is left for a classical set, and the stale one must go too, or it could be
  // read in place of the new source.
  EXPECT_FALSE(std::filesystem::exists(cache + "c1.mrs"));
  std::ofstream(cache + "n1") << "10.0.0.0/8\n2001:db8::/32\n";
  EXPECT_EQ(pipe.result("ruleSet.compile", {{"name", "n1"}}), Json({{"behavior", "ipcidr"}, {"format", "text"}}));
  // This reads the n1.mrs that the previous call wrote, so the two calls must stay in this order.
  EXPECT_EQ(pipe.result("ruleSet.compile", {{"name", "n1.mrs"}}), Json({{"behavior", "ipcidr"}, {"format", "mrs"}}));

  // A name that would step out of the cache directory is refused as an argument.
  EXPECT_EQ(pipe.call("ruleSet.compile", {{"name", "../x"}})["error"]["code"], "invalid_arguments");
  EXPECT_EQ(pipe.call("ruleSet.compile", {{"name", "gone"}, {"url", files.url("/none")}})["error"]["code"], "download_failed");
  EXPECT_EQ(pipe.call("ruleSet.dump", {{"path", cache + "c1"}})["error"]["code"], "rule_set_invalid");

  // Only a compiled file that does not read is "rule_set_invalid"; a broken source names its line.
  std::ofstream(cache + "bad") << "payload:\n  - a.com\n  - {x: 1}\n";
  const Json source = pipe.call("ruleSet.compile", {{"name", "bad"}, {"url", ""}})["error"];
  EXPECT_EQ(source["code"], "rule_set_unreadable");
  EXPECT_NE(source["message"].get<std::string>().find("line 3"), std::string::npos) << source.dump();
  std::string compiled = readFile(cache + "d1.mrs");
  ASSERT_FALSE(compiled.empty());
  // Changing one bit keeps the length the same, so the damage can only be noticed from the
  // content.
  compiled.back() ^= 1;
  // The name lacks ".mrs", yet the error is the one for compiled files, so the form is recognised
  // by its bytes.
  std::ofstream(cache + "damaged", std::ios::binary) << compiled;
  EXPECT_EQ(pipe.call("ruleSet.compile", {{"name", "damaged"}, {"url", ""}})["error"]["code"], "rule_set_invalid");
}

TEST(RuleSetForm, DamageIsFoundNotRead) {
  // The entry of 300 characters has a length that does not fit into one byte.
  const RuleSet set{"domain", {"a.com", "+.b.org", std::string(300, 'x')}};
  const std::string bytes = ovplat::core::encodeRuleSet(set);
  const RuleSet back = ovplat::core::decodeRuleSet(bytes);
  EXPECT_EQ(back.behavior, "domain");
  EXPECT_EQ(back.entries, set.entries);
  std::string flipped = bytes;
  flipped[14] ^= 1;
  std::string hugeCount = bytes;
  hugeCount[11] = '\x7f';
  // The inputs are one byte short, altered at one position, cut to four bytes, or empty. Each has
  // to end in RuleSetError and not in another exception or a read past the end.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), flipped, hugeCount, std::string("OVRS"), std::string()})
    EXPECT_THROW(ovplat::core::decodeRuleSet(damaged), ovplat::core::RuleSetError) << damaged.size();
}

TEST(SubscriptionHeader, ReadsTheFourCounters) {
  // A fraction is cut off, so 2.5 becomes 2, and a key without a value counts as 0.
  EXPECT_EQ(ovplat::core::subscriptionCounters("upload=1; download=2.5;total=3; expire="),
            Json({{"Upload", 1}, {"Download", 2}, {"Total", 3}, {"Expire", 0}}));
  // Key case and the spaces around the key and value do not matter, and counters that are absent
  // are filled in with 0. Only a header with no counter at all gives null.
  EXPECT_EQ(ovplat::core::subscriptionCounters(" Total = 7 "), Json({{"Total", 7}, {"Upload", 0}, {"Download", 0}, {"Expire", 0}}));
  EXPECT_TRUE(ovplat::core::subscriptionCounters("nothing useful").is_null());
}

// A RULE-SET rule routes by its provider's entries where it stands, with its own target and
// flags; the rule list still shows it as written.
TEST(RuleSetRules, RouteByTheirProvidersEntriesInPlace) {
  using namespace ovplat::core;
  const std::string text = R"(
proxies:
  - {name: s, type: socks5, server: 127.0.0.1, port: 1}
rule-providers:
  ads: {type: inline, behavior: domain, payload: ['+.ads.example', 'exact.example', '*.wild.example']}
  nets: {type: inline, behavior: ipcidr, payload: ['10.0.0.0/8']}
  mixed: {type: inline, behavior: classical, payload: ['DOMAIN-KEYWORD,tracker', 'DST-PORT,25', 'AND,((NETWORK,udp),(DST-PORT,53))', 'UNKNOWN-TYPE,x']}
rules:
  - DOMAIN,first.ads.example,DIRECT
  - RULE-SET,ads,REJECT
  - RULE-SET,nets,s,no-resolve
  - RULE-SET,mixed,s
  - RULE-SET,unknown,REJECT
  - MATCH,DIRECT
)";
  const Config config = parseConfig(text);
  const Json topLevel = layeredTopLevel(text, "");
  // The context is never run: inline providers have their entries at once, so no asynchronous work
  // is needed. It and the router are declared first because the providers use both.
  boost::asio::io_context io;
  Router router;
  ProviderSet providers(io.get_executor(), router, [] {});
  // The home directory does not exist, which is harmless because all three providers carry their
  // entries in the profile.
  providers.load(readProviders(topLevel, "/nonexistent"), 5000);
  // withProviders() returns a new configuration with the sets filled in, and config keeps the
  // rules as written for the check at the end.
  router.apply(std::make_shared<const Config>(providers.withProviders(config, topLevel)));

  struct Case {
    std::string host, ip, network;
    uint16_t port;
    std::string outcome;  // "reject", or the first hop of the chain
  };
  // "+.ads.example" covers the domain and what is below it, "exact.example" only itself. Port 53
  // goes to "s" over udp alone, because the AND entry needs both parts. The unknown entry type and
  // the set without a provider match nothing, so "other.example" falls through to MATCH.
  const Case cases[] = {
      {"first.ads.example", "", "tcp", 443, "DIRECT"},  // the rule before the set wins
      {"x.ads.example", "", "tcp", 443, "reject"},
      {"ads.example", "", "tcp", 443, "reject"},
      {"exact.example", "", "tcp", 443, "reject"},
      {"sub.exact.example", "", "tcp", 443, "DIRECT"},
      {"a.wild.example", "", "tcp", 443, "reject"},
      {"", "10.1.2.3", "tcp", 443, "s"},
      {"a.tracker.net", "", "tcp", 443, "s"},
      {"mail.example", "", "tcp", 25, "s"},
      {"dns.example", "", "udp", 53, "s"},
      {"dns.example", "", "tcp", 53, "DIRECT"},
      {"other.example", "", "tcp", 443, "DIRECT"},
  };
  for (const auto& c : cases) {
    MatchInput in;
    in.host = c.host;
    // make_address() throws on an empty string, so the address is left unset for cases with a host
    // only.
    if (!c.ip.empty()) in.ip = boost::asio::ip::make_address(c.ip);
    in.network = c.network;
    in.port = c.port;
    const Route r = router.route(in);
    // Rejection is looked at first, and front() is reached only when the chain has an entry.
    const std::string outcome = r.reject ? "reject" : r.chains.empty() ? "" : r.chains.front();
    EXPECT_EQ(outcome, c.outcome) << c.host << c.ip << ":" << c.port << "/" << c.network;
  }
  const Json written = Router::rulesRecord(config.rules)["rules"];
  // The six rules of the profile are listed, not the entries that the sets stand for.
  ASSERT_EQ(written.size(), 6u);
  EXPECT_EQ(written[1], (Json{{"type", "RULE-SET"}, {"payload", "ads"}, {"proxy", "REJECT"}}));
}

}  // namespace
}  // namespace ovcoretest
