// Hysteria (the first edition): known and listed, not carried; no share link form.

#include "platform/core/lib/outbound/kind.h"

namespace ovplat::core {

extern const UpstreamKind kHysteriaKind{.name = "hysteria"};

}  // namespace ovplat::core
