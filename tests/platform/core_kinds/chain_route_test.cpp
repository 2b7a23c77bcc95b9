// Chains as the router walks them: a relay group's members in order, a proxy's dialer-proxy
// (through a group's current choice), the record naming every hop; loops refused when read.

#include <gtest/gtest.h>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/chain.h"
#include "platform/core/lib/route/router.h"

namespace ovcoretest {
namespace {

using ovplat::core::ConfigError;
using ovplat::core::Router;

// Each profile starts with the Trojan proxies a, b and c. `extraProxies` continues that same YAML
// list, so its text must be items indented by two spaces and ended by a newline. The
// `proxy-groups` key is written only when there are groups. An error from parseConfig passes
// straight through, which the refusal test below relies on.
std::shared_ptr<const ovplat::core::Config> chainConfig(const std::string& extraProxies, const std::string& groups) {
  std::string text = "proxies:\n";
  for (const char* name : {"a", "b", "c"}) text += std::string("  - {name: ") + name + ", type: trojan, server: " + name + ".test, port: 443, password: p}\n";
  text += extraProxies;
  if (!groups.empty()) text += "proxy-groups:\n" + groups;
  return std::make_shared<const ovplat::core::Config>(ovplat::core::parseConfig(text));
}

// The hops in the order they are dialled: `via` holds those before the last and `proxy` is the
// last one. A route without a proxy gives only what is in `via`.
std::vector<std::string> hopNames(const ovplat::core::Route& r) {
  std::vector<std::string> names;
  for (const auto* hop : r.via) names.push_back(hop->name);
  if (r.proxy) names.push_back(r.proxy->name);
  return names;
}

// Two orders are checked for one route. `hops` runs from the first server dialled to the last,
// while `chains` runs from the last hop back to the first and then outward through the groups that
// led there.
TEST(ChainRoute, RelayAndDialerProxyGiveEveryHopInOrder) {
  struct Case {
    const char* what;
    std::string extra, groups, start;
    std::vector<std::string> hops, chains;
  };
  // In the longest case R is [d, c], d dials through e and e through a, so the hops are a, e, d, c
  // and the record reads c, d, e, a, R. A group reached through a dialer-proxy gives its chosen
  // member but not its own name: S yields b, and the record is d, b. DIRECT inside a relay adds no
  // hop.
  const Case cases[] = {
      {"relay", "", "  - {name: R, type: relay, proxies: [a, b, c]}\n", "R", {"a", "b", "c"}, {"c", "b", "a", "R"}},
      {"relay chosen by a group", "", "  - {name: R, type: relay, proxies: [a, b]}\n  - {name: S, type: select, proxies: [R, c]}\n", "S",
       {"a", "b"}, {"b", "a", "R", "S"}},
      {"dialer-proxy", "  - {name: d, type: vmess, server: d.test, port: 1, uuid: b831381d-6324-4d53-ad4f-8cda48b30811, dialer-proxy: a}\n", "", "d",
       {"a", "d"}, {"d", "a"}},
      {"dialer-proxy through a group's choice", "  - {name: d, type: vless, server: d.test, port: 1, uuid: b831381d-6324-4d53-ad4f-8cda48b30811, dialer-proxy: S}\n",
       "  - {name: S, type: select, proxies: [b, a]}\n", "d", {"b", "d"}, {"d", "b"}},
      {"dialer-proxy with a dialer-proxy, in a relay",
       "  - {name: d, type: vmess, server: d.test, port: 1, uuid: b831381d-6324-4d53-ad4f-8cda48b30811, dialer-proxy: e}\n"
       "  - {name: e, type: trojan, server: e.test, port: 1, password: p, dialer-proxy: a}\n",
       "  - {name: R, type: relay, proxies: [d, c]}\n", "R", {"a", "e", "d", "c"}, {"c", "d", "e", "a", "R"}},
      {"relay with DIRECT", "", "  - {name: R, type: relay, proxies: [DIRECT, b]}\n", "R", {"b"}, {"b", "R"}},
  };
  for (const Case& c : cases) {
    // A new router for each case, so no group choice carries over. Nothing is selected here, so a
    // select group stands at its first member, as S does at R or b above.
    Router router;
    router.apply(chainConfig(c.extra, c.groups));
    const auto route = router.routeTo(c.start);
    EXPECT_FALSE(route.reject) << c.what;
    EXPECT_EQ(hopNames(route), c.hops) << c.what;
    EXPECT_EQ(route.chains, c.chains) << c.what;
  }
}

TEST(ChainRoute, LoopsAndUnknownDialersAreRefusedWhenRead) {
  struct Case {
    // `named` is the part of the error's text that must show the loop, written from the proxy or
    // group where it was found back to itself, or the dialer that does not exist.
    std::string extra, groups, named;
  };
  const std::string uuid = ", uuid: b831381d-6324-4d53-ad4f-8cda48b30811";
  // The third case is refused although S would choose a at first. Its other member d dials through
  // S, so a later selection could close the loop, and the check therefore follows the members of a
  // group and not just its current one.
  const Case cases[] = {
      {"  - {name: d, type: vmess, server: d.test, port: 1" + uuid + ", dialer-proxy: d}\n", "", "d -> d"},
      {"  - {name: d, type: vmess, server: d.test, port: 1" + uuid + ", dialer-proxy: e}\n"
       "  - {name: e, type: vmess, server: e.test, port: 1" + uuid + ", dialer-proxy: d}\n",
       "", "d -> e -> d"},
      {"  - {name: d, type: vmess, server: d.test, port: 1" + uuid + ", dialer-proxy: S}\n", "  - {name: S, type: select, proxies: [a, d]}\n",
       "d -> S -> d"},
      {"", "  - {name: R, type: relay, proxies: [a, Q]}\n  - {name: Q, type: relay, proxies: [R]}\n", "R -> Q -> R"},
      {"  - {name: d, type: vmess, server: d.test, port: 1" + uuid + ", dialer-proxy: nowhere}\n", "", "unknown dialer-proxy \"nowhere\""},
  };
  for (const Case& c : cases) {
    try {
      chainConfig(c.extra, c.groups);
      // Reached only when the profile was accepted. Without it a loop that parses would pass
      // unnoticed, since the expectation sits in the catch block.
      ADD_FAILURE() << "taken: " << c.named;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // Groups that hold each other without a chain link are not a chain loop.
  EXPECT_NO_THROW(chainConfig("", "  - {name: S, type: select, proxies: [a, T]}\n  - {name: T, type: select, proxies: [S, b]}\n"));
}

TEST(ChainRoute, KindsThatCannotBeALaterHopSaySo) {
  ovplat::core::ProxyDef socks;
  socks.name = "s";
  socks.type = "socks5";
  std::string reason;
  // The definition is built by hand, so chainable() is asked directly, with no profile or router.
  // A refusal returns false and writes its text, with the proxy's name and type, through the
  // second argument.
  EXPECT_FALSE(ovplat::core::chainable(socks, &reason));
  EXPECT_EQ(reason, "proxy s (socks5) is not spoken as a later hop of a chain");
}

}  // namespace
}  // namespace ovcoretest
