// A group's members beyond the written ones (every proxy, every provider, filters apart at
// backticks, kinds left out, a fallback when none is left) and the keys that change how it
// chooses: the default selection, failures in a row, the hash key, UDP refused.

#include <gtest/gtest.h>

#include <set>

#include "core_fixture.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/provider.h"
#include "platform/core/lib/route/router.h"

namespace ovcoretest {
namespace {

using ovplat::core::Config;
using ovplat::core::ConfigError;
using ovplat::core::MatchInput;
using ovplat::core::Provider;
using ovplat::core::ProviderSet;
using ovplat::core::Router;

const char* const kProxies =
    "proxies:\n"
    "  - {name: HK 1, type: socks5, server: 127.0.0.1, port: 1}\n"
    "  - {name: JP 1, type: ss, server: 127.0.0.1, port: 2, cipher: aes-128-gcm, password: p}\n"
    "  - {name: US 1, type: socks5, server: 127.0.0.1, port: 3}\n"
    "  - {name: HK 2, type: http, server: 127.0.0.1, port: 4}\n"
    "  - {name: xJP, type: socks5, server: 127.0.0.1, port: 5}\n";

Provider provider(const std::string& name, std::vector<std::string> names) {
  Provider p;
  p.name = name;
  for (const auto& n : names) p.proxies.push_back({{"name", n}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 9}});
  return p;
}

// The configuration with the providers' proxies taken in, as a setup compiles it.
Config compiled(const std::string& groups, const std::vector<Provider>& providers = {}) {
  const std::string text = std::string(kProxies) + "proxy-groups:\n" + groups;
  const auto read = ovplat::core::readProfileLayers(text, "");
  return ProviderSet::withProviders(read.config, read.topLevel, providers);
}

std::vector<std::string> membersOf(const Config& c, const std::string& group) { return c.group(group)->proxies; }

TEST(GroupMembers, GatheredFromEveryProxyProvidersAndFilters) {
  const std::vector<Provider> providers = {provider("P", {"HK p", "SG p"}), provider("Q", {"JP q", "HK q"})};
  struct Case {
    const char* group;
    std::vector<std::string> members;
  };
  const std::vector<Case> cases = {
      // Each part apart at a backtick is a pattern of its own: a name matching either is taken.
      {"{name: G, type: select, include-all-proxies: true, filter: '^HK`^JP'}", {"HK 1", "JP 1", "HK 2"}},
      {"{name: G, type: select, include-all-proxies: true, exclude-filter: 'HK`US'}", {"JP 1", "xJP"}},
      {"{name: G, type: select, include-all-proxies: true, exclude-type: 'Shadowsocks|HTTP'}", {"HK 1", "US 1", "xJP"}},
      // A filter alone gathers from the proxies section.
      {"{name: G, type: url-test, filter: 'JP'}", {"JP 1", "xJP"}},
      // Written members stay as written, the gathered ones after them, none twice.
      {"{name: G, type: select, proxies: [US 1, DIRECT], include-all-proxies: true, filter: '^(US|HK) 1'}", {"US 1", "DIRECT", "HK 1"}},
      // Providers: those "use"d first, in that order, then every other with include-all-providers.
      {"{name: G, type: select, use: [Q], include-all-providers: true, filter: HK}", {"HK q", "HK p"}},
      {"{name: G, type: select, include-all: true, filter: '^HK'}", {"HK 1", "HK 2", "HK p", "HK q"}},
      {"{name: G, type: select, use: [P], proxies: [HK 1], filter: SG}", {"HK 1", "SG p"}},
      // Nothing left: the named fallback, else a refusal.
      {"{name: G, type: select, include-all-proxies: true, filter: '^none', empty-fallback: DIRECT}", {"DIRECT"}},
      {"{name: G, type: select, include-all-proxies: true, filter: '^none'}", {"REJECT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(membersOf(compiled(std::string("  - ") + c.group + "\n", providers), "G"), c.members);
  }
}

TEST(GroupMembers, DamagedOrMisplacedKeysAreRefusedOrNamed) {
  const std::string prefix = std::string(kProxies) + "proxy-groups:\n  - ";
  for (const std::string group : {
           "{name: G, type: select, filter: '(a`b'}",                 // a part that does not compile
           "{name: G, type: select, include-all: true, exclude-filter: 'a`(b\\1)'}",
           "{name: G, type: fallback, proxies: [US 1], expected-status: '200/99'}",
           "{name: G, type: fallback, proxies: [US 1], expected-status: '300-200'}",
           "{name: G, type: fallback, proxies: [US 1], max-failed-times: 0}",
           "{name: G, type: load-balance, proxies: [US 1], hash-key: everything}",
           "{name: G, type: select, proxies: [US 1], empty-fallback: nowhere}",
           "{name: G, type: select}",  // no member can come from anywhere
       })
    EXPECT_THROW(ovplat::core::parseConfig(prefix + group + "\n"), ConfigError) << group;
  // Keys of another group type are read and named, the rest applies.
  const Config c = ovplat::core::parseConfig(prefix +
                                             "{name: G, type: select, proxies: [US 1], hash-key: source, lazy: true, expected-status: '204'}\n"
                                             "  - {name: L, type: load-balance, proxies: [US 1], strategy: round-robin, hash-key: source}\n"
                                             "  - {name: F, type: url-test, proxies: [US 1], default-selected: US 1}\n");
  const std::vector<std::string> named = {"group \"G\": hash-key", "group \"G\": lazy", "group \"G\": expected-status",
                                          "group \"L\": hash-key", "group \"F\": default-selected"};
  ASSERT_EQ(c.warnings.size(), named.size());
  for (size_t i = 0; i < named.size(); ++i) EXPECT_EQ(c.warnings[i].rfind(named[i], 0), 0u) << c.warnings[i];
}

TEST(GroupChoiceKeys, DefaultSelectionFailuresInARowHashKeyAndUdp) {
  const auto config = std::make_shared<const Config>(compiled(
      "  - {name: S, type: select, proxies: [HK 1, US 1], default-selected: US 1}\n"
      "  - {name: Gone, type: select, proxies: [HK 1, US 1], default-selected: JP 1}\n"
      "  - {name: F, type: fallback, proxies: [HK 1, US 1], max-failed-times: 3}\n"
      "  - {name: B, type: load-balance, proxies: [HK 1, US 1, HK 2, xJP], hash-key: source}\n"
      "  - {name: NoUdp, type: select, proxies: [S], disable-udp: true}\n"));
  ASSERT_EQ(config->warnings.size(), 1u);
  EXPECT_NE(config->warnings[0].find("default-selected \"JP 1\" is not a member"), std::string::npos);
  Router router;
  router.apply(config);
  EXPECT_EQ(router.selected("S"), "US 1");
  EXPECT_EQ(router.selected("Gone"), "HK 1");
  std::string message;
  router.select("S", "HK 1", message);
  EXPECT_EQ(router.selected("S"), "HK 1");  // a choice of the user's wins over the default

  // Down only after three failed tests in a row; one that answers starts the count again.
  for (int i = 0; i < 2; ++i) router.recordDelay("HK 1", std::nullopt);
  EXPECT_EQ(router.selected("F"), "HK 1");
  router.recordDelay("HK 1", 30);
  for (int i = 0; i < 2; ++i) router.recordDelay("HK 1", std::nullopt);
  EXPECT_EQ(router.selected("F"), "HK 1");
  router.recordDelay("HK 1", std::nullopt);
  EXPECT_EQ(router.selected("F"), "US 1");

  // hash-key source: one client's connections keep one member whatever their destination.
  auto via = [&](const std::string& source, const std::string& host) {
    MatchInput in;
    in.host = host;
    in.port = 443;
    in.srcIp = boost::asio::ip::make_address(source);
    return router.routeTo("B", &in).chains.front();
  };
  std::set<std::string> perClient, overall;
  for (int i = 0; i < 20; ++i) perClient.insert(via("10.0.0.1", "h" + std::to_string(i) + ".test"));
  for (int i = 0; i < 40; ++i) overall.insert(via("10.0.0." + std::to_string(i), "same.test"));
  EXPECT_EQ(perClient.size(), 1u);
  EXPECT_GT(overall.size(), 1u);

  // disable-udp: the group and what leads through it say so; plain routes do not.
  EXPECT_EQ(router.routeTo("NoUdp").udpDisabledBy, "NoUdp");
  EXPECT_EQ(router.routeTo("S").udpDisabledBy, "");
}

TEST(GroupChoiceKeys, ADelayReChoosesOnlyTheGroupsHoldingTheProxy) {
  std::string groups;
  for (int i = 0; i < 50; ++i) groups += "  - {name: U" + std::to_string(i) + ", type: url-test, proxies: [US 1, HK 2]}\n";
  groups += "  - {name: Other, type: fallback, proxies: [HK 1, JP 1]}\n";
  Router router;
  int told = 0;
  router.onChoiceChanged([&] { ++told; });
  router.apply(std::make_shared<const Config>(compiled(groups)));
  router.recordDelay("HK 2", 10);
  router.recordDelay("US 1", 50);
  EXPECT_EQ(router.selected("U7"), "HK 2");
  EXPECT_EQ(told, 1) << "fifty groups changed on one outcome: one notice";
  router.recordDelay("HK 1", std::nullopt);
  EXPECT_EQ(router.selected("Other"), "JP 1");
  EXPECT_EQ(router.selected("U7"), "HK 2");
  EXPECT_EQ(told, 2);
}

// Through the pipe: a profile whose group takes only every proxy and a two-part filter loads,
// lists exactly those members, and names the key it leaves out in the log.
TEST_F(CoreTest, AGroupOfEveryProxyThroughAFilterLoadsAndListsItsMembers) {
  pipe.result("log.start");
  // A provider's filters split at the backtick the same way.
  auto proxy = [](const std::string& name) { return "      - {name: '" + name + "', type: socks5, server: 127.0.0.1, port: 1}\n"; };
  setup(std::string(kProxies) +
        "proxy-providers:\n  sub:\n    type: inline\n    filter: '^hk`^jp'\n    exclude-filter: 'x`old'\n    payload:\n" +
        proxy("hk a") + proxy("jp b") + proxy("sg c") + proxy("hk old") + proxy("jp x") +
        "proxy-groups:\n"
        "  - {name: Asia, type: select, include-all-proxies: true, filter: '^HK`^JP', hash-key: source}\n"
        "  - {name: Sub, type: select, use: [sub]}\n"
        "rules:\n  - MATCH,Asia\n");
  const Json list = pipe.result("proxy.list");
  EXPECT_EQ(list["proxies"]["Asia"]["all"], Json::array({"HK 1", "JP 1", "HK 2"}));
  EXPECT_EQ(list["proxies"]["Sub"]["all"], Json::array({"hk a", "jp b"}));
  // Logged while the setup applied, so before its reply.
  bool named = false;
  for (const auto& event : pipe.takeEvents("log"))
    named |= event["Payload"].get<std::string>().find("group \"Asia\": hash-key is left out") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace ovcoretest
