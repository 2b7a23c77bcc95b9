#pragma once

// The override specs of the TUN section: the app-wide one over the settings patch and a stored
// profile's. Neither has a quick edit.

#include <memory>

#include "app/common/overrides/override_spec.h"
#include "app/models/tun.h"

namespace ov {

using TunOverrideSpec = OverrideSpec<TunOverrideKey, ProfileTun>;

std::shared_ptr<const TunOverrideSpec> appTunOverrideSpec();
std::shared_ptr<const TunOverrideSpec> profileTunOverrideSpec(qint64 profileId);

}  // namespace ov
