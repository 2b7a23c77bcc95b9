#pragma once

// The configuration's "external-controller" and "secret": where the controller listens and
// the token its clients present.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace YAML {
class Node;
}

namespace ovplat::core {

struct ControllerConfig {
  std::string address;  // as written; empty: no controller
  std::string host;     // an address literal ("0.0.0.0" for ":port")
  uint16_t port = 0;    // 0: any free port
  std::string secret;   // empty: only loopback clients are answered
  bool operator==(const ControllerConfig&) const = default;
};

// "127.0.0.1:9090", "[::1]:9090", "localhost:9090", ":9090"; none for anything else.
std::optional<ControllerConfig> parseControllerAddress(std::string_view text);

// Throws ConfigError naming the key for an address that is not one.
ControllerConfig readControllerConfig(const YAML::Node& root);

// Whether `given` is the secret, in time that does not depend on where they differ.
bool secretMatches(std::string_view secret, std::string_view given);

}  // namespace ovplat::core
