#include "platform/core/lib/controller/controller_config.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <yaml-cpp/yaml.h>

#include <boost/asio/ip/address.hpp>

#include <array>
#include <charconv>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_read.h"

namespace ovplat::core {

std::optional<ControllerConfig> parseControllerAddress(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port > 65535) return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  ControllerConfig c;
  c.address = std::string(text);
  c.port = uint16_t(port);
  if (host.empty()) c.host = "0.0.0.0";
  else if (host == "localhost") c.host = "127.0.0.1";
  else {
    boost::system::error_code bad;
    boost::asio::ip::make_address(std::string(host), bad);
    if (bad) return std::nullopt;
    c.host = std::string(host);
  }
  return c;
}

namespace {

// `text` as a browser writes a page's origin ("HTTP://Host:8080/" is "http://host:8080"); none
// for what names no single origin: a wildcard, "null", a path, a query or a user.
std::optional<std::string> pageOrigin(std::string_view text) {
  const size_t separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, separator);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return std::nullopt;
  for (const char c : scheme)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view authority = text.substr(separator + 3);
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.empty() || authority.find_first_of("/?#@*\\ \t") != std::string_view::npos) return std::nullopt;
  return lowerCopy(scheme) + "://" + lowerCopy(authority);
}

ControllerCors readCors(const YAML::Node& node, std::vector<std::string>& warnings) {
  using yaml_read::at;
  using yaml_read::scalar;
  if (!node.IsMap()) throw ConfigError("external-controller-cors must be a map" + at(node));
  ControllerCors cors;
  if (const YAML::Node flag = node["allow-private-network"]; flag && !flag.IsNull())
    cors.allowPrivateNetwork = scalar<bool>(flag, "external-controller-cors allow-private-network");
  const YAML::Node origins = node["allow-origins"];
  if (!origins || origins.IsNull()) return cors;
  if (!origins.IsSequence()) throw ConfigError("external-controller-cors allow-origins must be a list" + at(origins));
  for (const auto& item : origins) {
    const std::string text = scalar<std::string>(item, "external-controller-cors allow-origins entry");
    if (auto origin = pageOrigin(text)) cors.allowOrigins.push_back(std::move(*origin));
    else
      warnings.push_back("external-controller-cors allow-origins \"" + text +
                         "\" is left out: only a page's exact origin, such as \"http://127.0.0.1:8080\", is answered" + at(item));
  }
  return cors;
}

}  // namespace

ControllerConfig readControllerConfig(const YAML::Node& root, std::vector<std::string>& warnings) {
  using yaml_read::at;
  using yaml_read::scalar;
  ControllerConfig c;
  if (const YAML::Node node = root["external-controller"]; node && !node.IsNull()) {
    const std::string text = scalar<std::string>(node, "external-controller");
    if (!text.empty()) {
      const auto parsed = parseControllerAddress(text);
      if (!parsed) throw ConfigError("external-controller \"" + text + "\" is not an address and port" + at(node));
      c = *parsed;
    }
  }
  if (const YAML::Node node = root["secret"]; node && !node.IsNull()) c.secret = scalar<std::string>(node, "secret");
  if (const YAML::Node node = root["external-controller-cors"]; node && !node.IsNull()) c.cors = readCors(node, warnings);
  return c;
}

bool secretMatches(std::string_view secret, std::string_view given) {
  // Digests first: equal lengths, so the comparison's time says nothing of the secret's length.
  std::array<unsigned char, SHA256_DIGEST_LENGTH> a{}, b{};
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), a.data());
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), b.data());
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ovplat::core
