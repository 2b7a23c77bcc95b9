#pragma once

// The configuration's "external-controller", "secret" and "external-controller-cors": where the
// controller listens, the token its clients present, and the web pages it answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace YAML {
class Node;
}

namespace ovplat::core {

// The pages answered: their origins exactly as a browser sends them ("http://127.0.0.1:8080"), and
// whether a page farther out than the controller's network may reach it.
struct ControllerCors {
  std::vector<std::string> allowOrigins;
  bool allowPrivateNetwork = false;
  bool operator==(const ControllerCors&) const = default;
};

struct ControllerConfig {
  std::string address;  // as written; empty: no controller
  std::string host;     // an address literal ("0.0.0.0" for ":port")
  uint16_t port = 0;    // 0: any free port
  std::string secret;   // empty: only loopback clients are answered
  ControllerCors cors;  // kept when a live update moves or closes the controller
  bool operator==(const ControllerConfig&) const = default;
};

// "127.0.0.1:9090", "[::1]:9090", "localhost:9090", ":9090"; none for anything else.
std::optional<ControllerConfig> parseControllerAddress(std::string_view text);

// Throws ConfigError naming the key for an address that is not one. An allowed origin that is no
// single page's origin ("*", "null", one with a path) is left out with a warning.
ControllerConfig readControllerConfig(const YAML::Node& root, std::vector<std::string>& warnings);

// Whether `given` is the secret, in time that does not depend on where they differ.
bool secretMatches(std::string_view secret, std::string_view given);

}  // namespace ovplat::core
