// WireGuard: known and listed, not carried; share links wireguard:// and wg://.

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"

namespace ovplat::core {

namespace {

using namespace links;
using definition::needs;

std::string checkWireguard(const Json& p, const std::string& who) {
  std::string missing;
  if (!(missing = needs(p, who, "private-key")).empty()) return missing;
  if (!p.contains("peers") && !(missing = needs(p, who, "public-key")).empty()) return missing;
  if (definition::textOf(p, "ip").empty() && definition::textOf(p, "ipv6").empty()) return who + " needs \"ip\" or \"ipv6\"";
  return {};
}

Json decodeWireguard(const Uri& u) {
  Json p = base(u, "wireguard");
  p["private-key"] = percentDecode(u.user);
  if (u.has("publickey")) p["public-key"] = u.param("publickey");
  if (u.has("presharedkey")) p["pre-shared-key"] = u.param("presharedkey");
  for (const auto& address : split(u.param("address"), ',')) {
    const std::string a(trimWhitespace(address));
    if (a.empty()) continue;
    const std::string bare = a.substr(0, a.find('/'));
    p[bare.find(':') != std::string::npos ? "ipv6" : "ip"] = bare;
  }
  if (u.has("mtu")) p["mtu"] = parseInt(u.param("mtu"), "mtu");
  if (u.has("reserved")) {
    Json list = Json::array();
    for (const auto& r : split(u.param("reserved"), ',')) list.push_back(parseInt(trimWhitespace(r), "reserved byte"));
    p["reserved"] = list;
  }
  p["udp"] = true;
  return p;
}

std::string encodeWireguard(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("public-key")) q.emplace_back("publickey", text(p, "public-key"));
  if (p.contains("pre-shared-key")) q.emplace_back("presharedkey", text(p, "pre-shared-key"));
  std::string address;
  if (p.contains("ip")) address = text(p, "ip") + "/32";
  if (p.contains("ipv6")) address += (address.empty() ? "" : ",") + text(p, "ipv6") + "/128";
  if (!address.empty()) q.emplace_back("address", address);
  if (p.contains("mtu")) q.emplace_back("mtu", text(p, "mtu"));
  if (p.contains("reserved")) q.emplace_back("reserved", join(p["reserved"], ','));
  return withQuery("wireguard://" + percentEncode(text(p, "private-key")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

}  // namespace

extern const UpstreamKind kWireguardKind{
    .name = "wireguard",
    .checkDefinition = checkWireguard,
    .schemes = {"wireguard", "wg"},
    .readLink = decodeWireguard,
    .writeLink = encodeWireguard,
};

}  // namespace ovplat::core
