#pragma once

// The override spec of a stored profile's NTP section, with the YAML quick edit and the
// profile's NTP issues.

#include <memory>

#include "app/common/overrides/override_spec.h"
#include "app/models/ntp.h"

namespace ov {

using NtpOverrideSpec = OverrideSpec<NtpOverrideKey, Ntp>;

// Also an OverrideQuickEdit<NtpOverrideKey, Ntp>.
std::shared_ptr<const NtpOverrideSpec> profileNtpOverrideSpec(qint64 profileId);

}  // namespace ov
