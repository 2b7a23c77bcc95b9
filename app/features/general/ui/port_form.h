#pragma once

// The form behind the general page's "Port" row: the mixed, HTTP, SOCKS, redirect and TProxy ports.

#include "toolkit/widgets/component.h"

namespace ov {

// The form's content, shown in the kit's form sheet.
tk::WidgetRef portForm();

}  // namespace ov
