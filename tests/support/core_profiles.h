#pragma once

// Generated profile texts of a chosen size, for the core's setup tests and benchmarks: proxies,
// groups over two of them, hosts, and a subscription of proxies in one selectable group.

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

}  // namespace ovprofiles
