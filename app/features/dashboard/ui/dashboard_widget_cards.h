#pragma once

#include "app/enum/dashboard.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The card the narrow column builds for a stored value; none for a card not built yet.
tk::WidgetRef dashboardCardOf(DashboardWidget widget);

}  // namespace ov
