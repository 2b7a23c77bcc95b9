#pragma once

// The configuration's "sniffer": which connections have their destination name read from
// their first bytes (sniff_parse) and what that name then does (routes them, and with
// override-destination is dialled too).

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

struct SnifferSettings {
  enum Protocol { http, tls, quic };
  struct Sniff {
    std::vector<std::pair<uint16_t, uint16_t>> ports;  // ranges; none: every port
    std::optional<bool> overrideDestination;          // none: the section's
  };
  bool enable = false;
  bool overrideDestination = true;
  bool forceDnsMapping = true;  // a name the core's DNS handed out (fake-ip) is sniffed too
  bool parsePureIp = true;      // so is a plain address
  std::vector<std::string> forceDomain;  // patterns of named destinations that are sniffed as well
  std::vector<std::string> skipDomain;   // sniffed names in these patterns are not taken
  std::vector<std::pair<boost::asio::ip::address, unsigned>> skipSrc, skipDst;
  std::optional<Sniff> sniff[3];  // by Protocol; none: not sniffed
  std::vector<std::string> refused;  // a line per key left out, naming it and why

  // Whether a connection's first bytes are read for `protocol`: `host` as the client named it
  // (a fake address already turned into its name, `mapped`), `destination` its address if any.
  bool wants(Protocol protocol, std::string_view host, bool mapped, const std::optional<boost::asio::ip::address>& destination,
             const std::optional<boost::asio::ip::address>& source, uint16_t port) const;
  // A sniffed name the configuration takes; none for one in skip-domain.
  bool takes(std::string_view name) const;
  bool overrides(Protocol protocol) const;
};

// Throws ConfigError for a damaged value, naming its key.
SnifferSettings readSniffer(const YAML::Node& root);

}  // namespace ovplat::core
