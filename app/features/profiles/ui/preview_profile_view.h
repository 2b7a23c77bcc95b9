#pragma once

// The configuration an apply of a profile would hand to the core, read-only in the editor page.

#include "app/models/profile.h"
#include "toolkit/widgets/component.h"

namespace ov {

tk::WidgetRef previewProfilePage(const Profile& profile);

}  // namespace ov
