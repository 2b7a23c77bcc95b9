// ShadowsocksR: known and listed, not carried; share links ssr:// (Base64 of the whole).

#include <map>

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"

namespace ovplat::core {

namespace {

using namespace links;
using definition::needs;

std::string checkSsr(const Json& p, const std::string& who) {
  std::string missing;
  // Reports the first missing key in this order, so one problem is named at a time.
  for (const char* key : {"cipher", "password", "protocol", "obfs"})
    if (!(missing = needs(p, who, key)).empty()) return missing;
  return {};
}

// ssr://Base64(server:port:protocol:cipher:obfs:Base64(password)/?obfsparam=…&protoparam=…&remarks=…)
Json decodeSsr(std::string_view link) {
  const std::string inner = unbase64(link.substr(6), "link");
  const size_t slash = inner.find("/?");
  const std::string mainPart = inner.substr(0, slash);
  const auto parts = split(mainPart, ':');
  if (parts.size() < 6) throw LinkError("an ssr link needs server:port:protocol:cipher:obfs:password");
  const size_t n = parts.size();
  std::string server = parts[0];
  // The last five fields are fixed, so whatever precedes the port is the server. For
  // "1:2:3:4:5:6:7:8:443:origin:aes-256-cfb:plain:cGFzcw", n is 13: parts 0 to 7 are joined again
  // and part 8 is the port.
  for (size_t i = 1; i + 5 < n; ++i) server += ":" + parts[i];  // an IPv6 server
  Json p = Json::object();
  std::map<std::string, std::string> params;
  if (slash != std::string::npos)
    for (const auto& pair : split(inner.substr(slash + 2), '&')) {
      const size_t eq = pair.find('=');
      // A pair without '=' is ignored, and a repeated name keeps its last value.
      if (eq != std::string::npos) params[pair.substr(0, eq)] = unbase64(pair.substr(eq + 1), "ssr parameters");
    }
  const uint16_t port = parsePort(parts[n - 5]);
  // A link without remarks is named after its server and port.
  p["name"] = params.count("remarks") && !params["remarks"].empty() ? params["remarks"] : server + ":" + std::to_string(port);
  p["type"] = "ssr";
  p["server"] = server;
  p["port"] = port;
  p["cipher"] = parts[n - 3];
  // The password has its own Base64 layer, so a ':' in it cannot upset the split.
  p["password"] = unbase64(parts[n - 1], "password");
  p["protocol"] = parts[n - 4];
  p["obfs"] = parts[n - 2];
  if (params.count("protoparam")) p["protocol-param"] = params["protoparam"];
  if (params.count("obfsparam")) p["obfs-param"] = params["obfsparam"];
  return p;
}

std::string encodeSsr(const Json& p) {
  std::string inner = hostPort(p);
  // The link carries an IPv6 server without brackets: "[2001:db8::1]:443" becomes
  // "2001:db8::1:443". rfind finds the colon before the port.
  if (inner.front() == '[') inner = text(p, "server") + inner.substr(inner.rfind(':'));
  // The field order must mirror decodeSsr, which counts from the end.
  inner += ":" + text(p, "protocol") + ":" + text(p, "cipher") + ":" + text(p, "obfs") + ":" + base64Url(text(p, "password"));
  inner += "/?remarks=" + base64Url(text(p, "name"));
  if (p.contains("protocol-param")) inner += "&protoparam=" + base64Url(text(p, "protocol-param"));
  if (p.contains("obfs-param")) inner += "&obfsparam=" + base64Url(text(p, "obfs-param"));
  return "ssr://" + base64Url(inner);
}

}  // namespace

// A const at namespace scope is private to its source file by default; extern lets other files
// refer to it.
extern const UpstreamKind kShadowsocksRKind{
    .name = "ssr",
    .checkDefinition = checkSsr,
    .schemes = {"ssr"},
    .readLinkText = decodeSsr,
    .writeLink = encodeSsr,
};

}  // namespace ovplat::core
