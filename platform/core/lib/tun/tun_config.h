#pragma once

// The configuration's "tun" section: the device, how traffic is routed into it and which of
// its traffic the core answers itself.

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// One "dns-hijack" entry ("any:53", "8.8.8.8:53", "udp://1.1.1.1:53", "tcp://[::1]:53"): the
// queries to it are answered by the core's DNS.
struct DnsHijack {
  std::optional<boost::asio::ip::address> address;  // none: any
  uint16_t port = 53;
  bool udp = true, tcp = true;
  bool operator==(const DnsHijack&) const = default;
};

// Reads one entry; throws ConfigError saying what is wrong with it.
DnsHijack parseDnsHijack(const std::string& entry);

struct TunConfig {
  bool enable = false;
  std::string device = "OstrelVeltra";
  std::string stack = "mips";  // "gvisor", "system", "mixed", "mips": one stack here carries them all
  int mtu = 9000;
  std::string inet4Address = "172.19.0.1/30";  // the device's address; the next one stands for its peers
  std::string inet6Address = "fdfe:dcba:9876::1/126";  // the same for IPv6; empty: the device carries no IPv6
  bool autoRoute = false;
  bool autoDetectInterface = false;
  bool strictRoute = false;
  std::vector<std::string> routeAddress, routeExcludeAddress;  // CIDR texts
  std::vector<DnsHijack> dnsHijack = {DnsHijack{}};             // "any:53" unless the section lists others
  int udpTimeout = 300;                                          // seconds a UDP flow stays without a datagram
  std::string congestion;  // the kernel's name of "congestion-controller" for the captured TCP; empty: the system's
  bool disableIcmpForwarding = false;
  bool gso = false;  // checksum and segmentation offload through the device: 64 KiB at a time
  bool gsoSet = false;  // the section names "gso"; else the device offloads where the kernel offers it
  std::vector<std::string> includeInterface, excludeInterface;
  std::vector<uint32_t> includeUid, excludeUid;
  std::vector<uint16_t> excludeSrcPort, excludeDstPort;
  uint32_t routingMark = 0x2023;  // "routing-mark": the core's own sockets carry it and skip the device
  uint32_t table = 2022;          // "iproute2-table-index"
  uint32_t rulePriority = 9000;   // "iproute2-rule-index": the first of the policy rules' priorities

  bool operator==(const TunConfig&) const = default;
};

// Reads the section; throws ConfigError naming the key that is wrong.
TunConfig readTunConfig(const Json& section);
// config.update's "tun": "enable", "device", "stack" and "auto-route" laid over `config`; any
// other key is refused by name (ConfigError).
void applyTunUpdate(TunConfig& config, const Json& update);

}  // namespace ovplat::core
