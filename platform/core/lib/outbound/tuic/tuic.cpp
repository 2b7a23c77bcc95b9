// TUIC: known and listed, not carried; share links tuic://.

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/outbound/tuic/tuic_settings.h"

namespace ovplat::core {

namespace {

using namespace links;
using definition::needs;

std::string checkTuic(const Json& p, const std::string& who) {
  std::string missing;
  if (definition::textOf(p, "token").empty()) {
    if (!(missing = needs(p, who, "uuid")).empty() || !(missing = needs(p, who, "password")).empty()) return missing;
    if (!definition::isUuid(definition::textOf(p, "uuid"))) return who + " has a malformed uuid";
  }
  return {};
}

Json decodeTuic(const Uri& u) {
  const std::string info = u.user;
  const size_t colon = info.find(':');
  if (info.empty()) throw LinkError("no uuid");
  Json p = base(u, "tuic");
  p["uuid"] = percentDecode(info.substr(0, colon));
  if (colon != std::string::npos) p["password"] = percentDecode(info.substr(colon + 1));
  if (u.has("congestion_control")) p["congestion-controller"] = u.param("congestion_control");
  if (u.has("udp_relay_mode")) p["udp-relay-mode"] = u.param("udp_relay_mode");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  if (u.has("sni")) p["sni"] = u.param("sni");
  if (truthy(u.param("allow_insecure")) || truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (truthy(u.param("disable_sni"))) p["disable-sni"] = true;
  return p;
}

std::string encodeTuic(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("congestion-controller")) q.emplace_back("congestion_control", text(p, "congestion-controller"));
  if (p.contains("udp-relay-mode")) q.emplace_back("udp_relay_mode", text(p, "udp-relay-mode"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("allow_insecure", "1");
  if (p.value("disable-sni", false)) q.emplace_back("disable_sni", "1");
  std::string user = percentEncode(text(p, "uuid"));
  if (p.contains("password")) user += ":" + percentEncode(text(p, "password"));
  return withQuery("tuic://" + user + "@" + hostPort(p), q, p);
}

}  // namespace

extern const UpstreamKind kTuicKind{
    .name = "tuic",
    .readKeys = readTuic,
    .checkEntry = needServer,
    .checkDefinition = checkTuic,
    .schemes = {"tuic"},
    .readLink = decodeTuic,
    .writeLink = encodeTuic,
};

}  // namespace ovplat::core
