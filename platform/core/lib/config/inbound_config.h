#pragma once

// The configuration's listeners beside the mixed port, as read: "port" (HTTP), "socks-port",
// "redir-port", "tproxy-port" and the "listeners" entries of these kinds and "mixed".

#include <cstdint>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

struct InboundDef {
  std::string name;    // the entry's; DEFAULT-HTTP, DEFAULT-SOCKS, DEFAULT-REDIR, DEFAULT-TPROXY for the ports
  std::string type;    // "http", "socks", "mixed", "redir", "tproxy"
  std::string listen;  // an address, loopback in its place while LAN access is off; empty: the mixed port's
  uint16_t port = 0;   // 0 in an entry: any free port
  bool udp = true;     // tproxy: datagrams too
  bool operator==(const InboundDef&) const = default;
};

struct InboundsConfig {
  uint16_t port = 0, socksPort = 0, redirPort = 0, tproxyPort = 0;
  std::vector<InboundDef> listeners;  // the ports set, then the entries taken, in order
  std::vector<std::string> refused;   // a line for each entry or key left out, naming it and why
};

// Throws ConfigError for a damaged port key; an entry it cannot serve is left out and named in
// `refused`.
InboundsConfig readInbounds(const YAML::Node& root);

}  // namespace ovplat::core
