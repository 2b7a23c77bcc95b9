#pragma once

// Generated profile texts of a chosen size, for the core's setup tests and benchmarks: proxies,
// groups over two of them, hosts, a subscription of proxies in one selectable group, and a heavy
// user's subscription.

#include <string>

namespace ovprofiles {

// `n` SOCKS5 proxies p0… on 127.0.0.1:1.
inline std::string proxiesText(int n) {
  std::string text = "proxies:\n";
  for (int i = 0; i < n; ++i) text += "  - {name: p" + std::to_string(i) + ", type: socks5, server: 127.0.0.1, port: 1}\n";
  return text;
}

// `n` select groups g0… over p0 and p1; the last one routes everything.
inline std::string groupsText(int n) {
  std::string text = proxiesText(2) + "proxy-groups:\n";
  for (int i = 0; i < n; ++i) text += "  - {name: g" + std::to_string(i) + ", type: select, proxies: [p0, p1]}\n";
  return text + "rules:\n  - MATCH,g" + std::to_string(n - 1) + "\n";
}

// `n` hosts entries host0.test… on distinct 10.0.x.y addresses.
inline std::string hostsText(int n) {
  std::string text = "hosts:\n";
  for (int i = 0; i < n; ++i)
    text += "  host" + std::to_string(i) + ".test: 10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\n";
  return text;
}

// The end-to-end suite's subscription: `n` SOCKS5 proxies in one selectable group.
inline std::string subscriptionText(int n) {
  std::string text = proxiesText(n) + "proxy-groups:\n  - {name: Pick, type: select, proxies: [";
  for (int i = 0; i < n; ++i) text += (i ? ", p" : "p") + std::to_string(i);
  return text + "]}\nrules:\n  - MATCH,Pick\n";
}

// A heavy user's subscription, its proxies and groups: 20,000 Shadowsocks proxies on loopback
// addresses in 500 select groups of 40 (what the program's overlay repeats of the profile).
inline std::string heavyProxiesAndGroupsText() {
  constexpr int kProxies = 20000, kGroups = 500, kMembers = 40;
  std::string y = "proxies:\n";
  y.reserve(4 << 20);
  for (int i = 0; i < kProxies; ++i)
    y += "  - {name: heavy-" + std::to_string(i) + ", type: ss, server: 127.0." + std::to_string(i / 250) + "." +
         std::to_string(i % 250 + 1) + ", port: " + std::to_string(20000 + i % 20000) +
         ", cipher: aes-128-gcm, password: secret" + std::to_string(i) + ", udp: true}\n";
  y += "proxy-groups:\n";
  for (int g = 0; g < kGroups; ++g) {
    y += "  - {name: Group " + std::to_string(g) + ", type: select, proxies: [";
    for (int m = 0; m < kMembers; ++m) y += (m ? ", heavy-" : "heavy-") + std::to_string(g * kMembers + m);
    y += "]}\n";
  }
  return y;
}

// The whole subscription: those proxies and groups and 100,000 rules that send domains and
// address ranges to the groups, then MATCH,DIRECT. No group tests its members on its own.
inline std::string heavyProfileText() {
  constexpr int kGroups = 500, kRules = 100000;
  std::string y = "mode: rule\n" + heavyProxiesAndGroupsText() + "rules:\n";
  y.reserve(8 << 20);
  for (int r = 0; r < kRules; ++r)
    y += r % 2 ? "  - DOMAIN-SUFFIX,host" + std::to_string(r) + ".example.org,Group " + std::to_string(r % kGroups) + "\n"
               : "  - IP-CIDR,100." + std::to_string(64 + (r >> 16) % 64) + "." + std::to_string((r >> 8) & 255) + "." +
                     std::to_string(r & 255) + "/32,Group " + std::to_string(r % kGroups) + "\n";
  return y + "  - MATCH,DIRECT\n";
}

}  // namespace ovprofiles
