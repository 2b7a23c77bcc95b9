/*
 * Expands one list of entries twice, first into declarations and then into a table of pointers,
 * which the lookups by name and by link scheme walk in order, the first match winning.
 */
#include "platform/core/lib/outbound/kind.h"

#include <algorithm>

namespace ovplat::core {

// The kinds the core knows, one line each; every entry is defined in its kind's folder. The
// order is the one they are searched in.
#define OV_UPSTREAM_KINDS(KIND) \
  KIND(kSocks5Kind)             \
  KIND(kHttpKind)               \
  KIND(kShadowsocksKind)        \
  KIND(kShadowsocksRKind)       \
  KIND(kTrojanKind)             \
  KIND(kVmessKind)              \
  KIND(kVlessKind)              \
  KIND(kHysteriaKind)           \
  KIND(kHysteria2Kind)          \
  KIND(kTuicKind)               \
  KIND(kWireguardKind)          \
  KIND(kSshKind)                \
  KIND(kSnellKind)

#define OV_DECLARE_KIND(entry) extern const UpstreamKind entry;
OV_UPSTREAM_KINDS(OV_DECLARE_KIND)
#undef OV_DECLARE_KIND

namespace {

// Only addresses are taken, so the table does not depend on the entries being initialized first.
#define OV_LIST_KIND(entry) &entry,
const UpstreamKind* const kKinds[] = {OV_UPSTREAM_KINDS(OV_LIST_KIND)};
#undef OV_LIST_KIND

}  // namespace

const UpstreamKind* findKind(std::string_view name) {
  for (const UpstreamKind* kind : kKinds)
    if (kind->name == name) return kind;
  return nullptr;
}

const UpstreamKind* kindOfScheme(std::string_view scheme) {
  // Unused slots of `schemes` are empty strings, so an empty scheme would match a kind that has a
  // slot to spare.
  if (scheme.empty()) return nullptr;
  for (const UpstreamKind* kind : kKinds)
    if (std::find(kind->schemes.begin(), kind->schemes.end(), scheme) != kind->schemes.end()) return kind;
  return nullptr;
}

// A name that no kind has is shown as it is.
std::string shownKindName(const std::string& name) {
  const UpstreamKind* kind = findKind(name);
  return kind && !kind->shownName.empty() ? std::string(kind->shownName) : name;
}

void needServer(const ProxyDef& p, const std::string& at) {
  // Port 0 stands for a port that was not given.
  if (p.server.empty() || p.port == 0) throw ConfigError("proxy \"" + p.name + "\" needs a server and a port" + at);
}

}  // namespace ovplat::core
