#pragma once

// The cards a user can place on the narrow dashboard, one table: each value's card, the texts the
// editor shows for it and the glyph of its add row.

#include <optional>

#include <QString>

#include "app/enum/dashboard.h"
#include "app/l10n/l10n.h"
#include "app/models/glyph.h"
#include "toolkit/widgets/component.h"

namespace ov::DashboardWidgetView {

// The card the narrow layout and the editor build for `widget`.
tk::WidgetRef card(DashboardWidget widget);
QString label(const AppLocalizations& l10n, DashboardWidget widget);
// Absent for the values that have none.
std::optional<QString> description(const AppLocalizations& l10n, DashboardWidget widget);
// Each value has a glyph of its own, on the kit's 24 grid.
const Glyph& glyph(DashboardWidget widget);

}  // namespace ov::DashboardWidgetView
