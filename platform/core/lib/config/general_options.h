#pragma once

// The configuration's general keys that shape the core's own connections: IPv6, how delay
// tests time, how names with several addresses are dialled, TCP keep-alive, the outbound
// interface and mark, the agent of the core's own downloads; and the keys of the kind the core
// reads without carrying them out, each named with the reason.

#include <cstdint>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

struct TunConfig;

struct GeneralOptions {
  bool ipv6 = true;             // false: no AAAA answers, IPv6 destinations refused
  bool unifiedDelay = false;    // a delay test times a second request on the connection it opened
  bool tcpConcurrent = false;   // every address of a name dialled at once
  int keepAliveIdle = 0;        // seconds; 0: the system's
  int keepAliveInterval = 0;    // seconds; 0: the system's
  bool disableKeepAlive = false;
  std::string interfaceName;    // outbound sockets bound to it
  uint32_t routingMark = 0;
  std::string globalUa;         // the core's own downloads' User-Agent; the core's name when empty
};

// Reads the keys above from the configuration's top level into `into`; what is read and not
// carried out goes to `warnings`, each naming the key and why. Throws ConfigError.
// Also the TUN section's "congestion-controller" (into `tun`).
void readGeneralOptions(const YAML::Node& root, GeneralOptions& into, TunConfig& tun, std::vector<std::string>& warnings);
// The kernel's name for a congestion controller ("new_reno" is its "reno"), and why the kernel
// will not give it to this process's sockets (empty when it will).
std::string kernelCongestionName(const std::string& name);
std::string congestionError(const std::string& kernelName);

}  // namespace ovplat::core
