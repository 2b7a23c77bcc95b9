#pragma once

// The override specs of the DNS section: the app-wide one over the settings patch (15 keys, no
// quick edit) and a stored profile's (all 31 keys, the YAML quick edit, its DNS issues).

#include <memory>

#include "app/common/overrides/override_spec.h"
#include "app/models/dns.h"

namespace ov {

using DnsOverrideSpec = OverrideSpec<DnsOverrideKey, Dns>;

std::shared_ptr<const DnsOverrideSpec> appDnsOverrideSpec();
// Also an OverrideQuickEdit<DnsOverrideKey, Dns>.
std::shared_ptr<const DnsOverrideSpec> profileDnsOverrideSpec(qint64 profileId);

}  // namespace ov
