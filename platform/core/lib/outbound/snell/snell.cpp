// Snell: known and listed, not carried; no share link form.

#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/proxy_check.h"

namespace ovplat::core {

extern const UpstreamKind kSnellKind{
    .name = "snell",
    .checkDefinition = [](const Json& p, const std::string& who) { return definition::needs(p, who, "psk"); },
};

}  // namespace ovplat::core
