#pragma once

// Routes, policy rules, addresses and link state through rtnetlink, each request acknowledged
// (an error names what the kernel refused).

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ovplat::core::tun {

class NetlinkError : public std::runtime_error {
public:
  NetlinkError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  int code;  // errno
};

struct RouteSpec {
  int family = 4;  // 4 or 6
  uint32_t table = 0;
  std::string destination;  // an address; with prefix below
  unsigned prefix = 0;
  enum Kind { unicast, throwAway, unreachable } kind = unicast;
  int outputIndex = 0;  // unicast: the device
  bool operator==(const RouteSpec&) const = default;
};

struct RuleSpec {
  int family = 4;
  uint32_t priority = 0;
  uint32_t table = 0;  // the table looked up
  std::optional<uint32_t> fwmark;  // matched with all bits
  std::string inputInterface;      // "iif"
  std::optional<std::pair<uint32_t, uint32_t>> uids;
  std::optional<uint16_t> sourcePort, destinationPort;
  std::optional<uint32_t> suppressPrefixLength;
  bool invert = false;  // "not"
  bool operator==(const RuleSpec&) const = default;
};

class Netlink {
public:
  Netlink();  // throws NetlinkError
  ~Netlink();
  Netlink(const Netlink&) = delete;
  Netlink& operator=(const Netlink&) = delete;

  int linkIndex(const std::string& name);  // 0 when there is none
  void setLink(int index, bool up, std::optional<unsigned> mtu = std::nullopt);
  void addAddress4(int index, uint32_t address, unsigned prefix);
  // Usable at once: no duplicate address detection on a device only this core answers.
  void addAddress6(int index, const std::array<uint8_t, 16>& address, unsigned prefix);
  void addRoute(const RouteSpec& route) { route_(route, true); }
  // False when it was gone already.
  bool deleteRoute(const RouteSpec& route) { return route_(route, false); }
  void addRule(const RuleSpec& rule) { rule_(rule, true); }
  bool deleteRule(const RuleSpec& rule) { return rule_(rule, false); }

private:
  bool route_(const RouteSpec& route, bool add);
  bool rule_(const RuleSpec& rule, bool add);
  // Sends one request and waits for its acknowledgement; the errno when the kernel refused it.
  int request(void* message, size_t size);
  int _fd = -1;
  uint32_t _sequence = 1;
};

std::string describe(const RouteSpec& route);
std::string describe(const RuleSpec& rule);

}  // namespace ovplat::core::tun
