#pragma once

// The spec of the general core options forced for every profile, kept in the settings patch.

#include <memory>

#include "app/features/general/general_overrides.h"
#include "app/common/overrides/override_spec.h"

namespace ov {

using GeneralOverrideSpecBase = OverrideSpec<GeneralOverrideKey, PatchClashConfig>;

// The one spec of the section (its target is the settings patch).
std::shared_ptr<const GeneralOverrideSpecBase> generalOverrideSpec();

}  // namespace ov
