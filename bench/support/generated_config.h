/*
 * Builds the whole configuration as one JSON value, each list entry computed from its loop index,
 * so every call gives an equal result. Groups refer to proxies, and rules to groups, by name only,
 * so the strings and modulo limits in the loops have to agree. The finished lists are moved into
 * the result one after another.
 */
#pragma once

// A generated core configuration of 10,000 proxies, 300 groups and 50,000 rules (flags in the
// names, quotes in the passwords, nested options), shared by the benchmarks that read, write or
// assemble configurations of that size.

#include <string>

#include "app/common/json.h"

namespace ovbench {

inline ov::Json makeConfiguration() {
  ov::Json config = ov::Json::object();
  config["mixed-port"] = 7890;
  config["allow-lan"] = false;
  config["mode"] = "rule";
  config["log-level"] = "info";
  config["ipv6"] = true;
  config["external-controller"] = "127.0.0.1:9090";
  // A braced list becomes an object only when each element is a pair that starts with a string;
  // the two plain nameserver strings therefore become an array.
  config["dns"] = {{"enable", true},
                   {"enhanced-mode", "fake-ip"},
                   {"fake-ip-range", "198.18.0.1/16"},
                   {"nameserver", {"https://dns.example/dns-query", "tls://1.1.1.1:853"}},
                   {"fallback-filter", {{"geoip", true}, {"ipcidr", {"240.0.0.0/4"}}}}};
  ov::Json proxies = ov::Json::array();
  for (int i = 0; i < 10000; ++i) {
    proxies.push_back({{"name", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 node " + std::to_string(i)},
                       {"type", i % 3 == 0 ? "ss" : (i % 3 == 1 ? "vmess" : "trojan")},
                       {"server", "server" + std::to_string(i) + ".example.net"},
                       {"port", 443 + i % 100},
                       {"cipher", "aes-128-gcm"},
                       {"password", "p@ss\"word-" + std::to_string(i * 7919)},
                       {"udp", true},
                       {"skip-cert-verify", false},
                       {"ws-opts", {{"path", "/ws?ed=2048"}, {"headers", {{"Host", "cdn.example.com"}}}}}});
  }
  config["proxies"] = std::move(proxies);
  ov::Json groups = ov::Json::array();
  for (int g = 0; g < 300; ++g) {
    ov::Json members = ov::Json::array();
    // The text before the number must equal the proxy names above. Group 0 takes nodes 0 to 39 and
    // group 1 nodes 37 to 76, so neighbours share three. From group 270 on the sum can reach
    // 10000, and the modulo wraps it to a node that exists.
    for (int m = 0; m < 40; ++m) members.push_back("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 node " + std::to_string((g * 37 + m) % 10000));
    groups.push_back({{"name", "Group " + std::to_string(g)},
                      {"type", g % 2 ? "select" : "url-test"},
                      {"proxies", std::move(members)},
                      {"url", "https://www.example.com/generate_204"},
                      {"interval", 300},
                      {"tolerance", 50.5}});
  }
  config["proxy-groups"] = std::move(groups);
  ov::Json rules = ov::Json::array();
  for (int r = 0; r < 50000; ++r) {
    // The parentheses are needed because + binds tighter than ?:. For r = 301 this gives
    // "DOMAIN-SUFFIX,host301.example.org,Group 1".
    rules.push_back((r % 2 ? "DOMAIN-SUFFIX,host" : "IP-CIDR,10.") + std::to_string(r) +
                    (r % 2 ? ".example.org,Group " : ".0.0/16,Group ") + std::to_string(r % 300));
  }
  // The catch-all goes last because rules are tried in order; it comes on top of the 50,000 from
  // the loop.
  rules.push_back("MATCH,DIRECT");
  config["rules"] = std::move(rules);
  return config;
}

}  // namespace ovbench
