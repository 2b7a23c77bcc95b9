#pragma once

// What the kinds' share-link readers and writers share: the URI form, the errors, and the keys
// several kinds write alike (credentials, the V2 transports).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/outbound/share_link.h"  // percentDecode, percentEncode, base64DecodeLoose

namespace ovplat::core::links {

// A line that cannot be decoded: the text says why.
struct LinkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::string> split(std::string_view s, char by);
std::string join(const Json& list, char by);
uint16_t parsePort(std::string_view text);
int64_t parseInt(std::string_view text, const char* what);
std::string base64Url(std::string_view bytes);
std::string unbase64(std::string_view text, const char* what);

struct Uri {
  std::string scheme, user, host, path, fragment;
  bool hasUser = false;
  uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> query;

  std::string param(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return v;
    return {};
  }
  bool has(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return true;
    return false;
  }
};

Uri parseUri(std::string_view text);
// A proxy map of kind `type` with the link's name (its fragment, else server:port), server and port.
Json base(const Uri& u, const char* type);
bool truthy(const std::string& v);
// The transport keys shared by vless, trojan and vmess links.
void readTransport(const Uri& u, Json& p);
void writeTransport(const Json& p, std::vector<std::pair<std::string, std::string>>& q);
// A key's value as text: a text as it is, other values as JSON; empty when absent or null.
std::string text(const Json& p, const char* key);
// "server:port" ("[v6]:port") of a proxy map. Throws LinkError.
std::string hostPort(const Json& p);
std::string withQuery(std::string link, const std::vector<std::pair<std::string, std::string>>& q, const Json& p);
// user:password@ links (SOCKS and HTTP), the user info plain, percent-encoded or in Base64.
Json decodeCredentials(const Uri& u, const char* type);
std::string encodeCredentials(const Json& p, const std::string& scheme);

}  // namespace ovplat::core::links
