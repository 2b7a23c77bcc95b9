// Routing one connection's host against 50,000 domain rules, the way the mixed port does it:
// lower-casing the host, trying it as an address, then the rule lookup and the group walk.

#include <benchmark/benchmark.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/route/router.h"

namespace {

using namespace ovplat::core;

constexpr int kRules = 50000;

std::string domain(int i) { return "host" + std::to_string(i * 7919 % 1000003) + ".example" + std::to_string(i % 97) + ".com"; }

Router& router() {
  static Router r = [] {
    std::string yaml = "proxies:\n  - {name: up, type: socks5, server: 127.0.0.1, port: 1080}\n"
                       "proxy-groups:\n  - {name: G, type: select, proxies: [up, DIRECT]}\nrules:\n";
    for (int i = 0; i < kRules; ++i) {
      yaml += i % 2 ? "  - DOMAIN-SUFFIX," : "  - DOMAIN,";
      yaml += domain(i) + (i % 3 ? ",G\n" : ",DIRECT\n");
    }
    yaml += "  - DOMAIN-KEYWORD,tracker,REJECT\n  - MATCH,G\n";
    Router built;
    built.apply(std::make_shared<Config>(parseConfig(yaml)));
    return built;
  }();
  return r;
}

// Half the hosts hit a rule (exact names and sub-domains of suffix rules), half miss to MATCH.
std::vector<std::string> hosts() {
  std::vector<std::string> out;
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) {
    const int n = int(random() % kRules);
    if (i % 2) out.push_back("Miss" + std::to_string(random()) + ".Unlisted.ORG");
    else if (n % 2) out.push_back("cdn.a." + domain(n));
    else out.push_back(domain(n));
  }
  return out;
}

void BM_RouteAmong50kDomainRules(benchmark::State& state) {
  Router& r = router();
  const std::vector<std::string> list = hosts();
  size_t i = 0;
  std::string lowered;
  for (auto _ : state) {
    const std::string& host = list[i++ & 4095];
    lowered.assign(host);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    MatchInput in;
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(lowered, ec);
    if (!ec) in.ip = ip;
    else in.host = lowered;
    in.port = 443;
    Route route = r.route(in);
    benchmark::DoNotOptimize(route);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RouteAmong50kDomainRules);

}  // namespace

BENCHMARK_MAIN();
