// Hysteria 2: known and listed, not carried; share links hysteria2:// and hy2://.

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/link_parts.h"
#include "platform/core/lib/outbound/proxy_check.h"

namespace ovplat::core {

namespace {

using namespace links;
using definition::needs;

Json decodeHysteria2(const Uri& u) {
  Json p = base(u, "hysteria2");
  p["password"] = percentDecode(u.user);
  if (u.has("sni")) p["sni"] = u.param("sni");
  if (truthy(u.param("insecure"))) p["skip-cert-verify"] = true;
  if (u.has("obfs")) p["obfs"] = u.param("obfs");
  if (u.has("obfs-password")) p["obfs-password"] = u.param("obfs-password");
  if (u.has("pinSHA256")) p["fingerprint"] = u.param("pinSHA256");
  if (u.has("alpn")) p["alpn"] = split(u.param("alpn"), ',');
  return p;
}

std::string encodeHysteria2(const Json& p) {
  std::vector<std::pair<std::string, std::string>> q;
  if (p.contains("sni")) q.emplace_back("sni", text(p, "sni"));
  if (p.value("skip-cert-verify", false)) q.emplace_back("insecure", "1");
  if (p.contains("obfs")) q.emplace_back("obfs", text(p, "obfs"));
  if (p.contains("obfs-password")) q.emplace_back("obfs-password", text(p, "obfs-password"));
  if (p.contains("fingerprint")) q.emplace_back("pinSHA256", text(p, "fingerprint"));
  if (p.contains("alpn")) q.emplace_back("alpn", join(p["alpn"], ','));
  return withQuery("hysteria2://" + percentEncode(text(p, "password")) + "@" + hostPort(p) + (q.empty() ? "" : "/"), q, p);
}

}  // namespace

extern const UpstreamKind kHysteria2Kind{
    .name = "hysteria2",
    .schemes = {"hysteria2", "hy2"},
    .readLink = decodeHysteria2,
    .writeLink = encodeHysteria2,
};

}  // namespace ovplat::core
