#pragma once

// What the dashboard editor shows of each card value beyond the registry: its card (an empty box
// for one without a card) and the glyph of its add row.

#include <QString>

#include <optional>

#include "app/enum/dashboard.h"
#include "app/models/glyph.h"
#include "toolkit/widgets/framework.h"

namespace ov {

// The registry's card of `widget` (an empty box for one without a card).
tk::WidgetRef dashboardEditorCardOf(DashboardWidget widget);
// Each value has a glyph of its own, on the kit's 24 grid.
const Glyph& dashboardEditorGlyphOf(DashboardWidget widget);

}  // namespace ov
