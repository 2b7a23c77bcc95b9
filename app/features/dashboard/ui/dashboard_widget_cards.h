#pragma once

// The registry of the cards a user can place on the narrow dashboard: each value's card and the
// texts the editor shows for it.

#include <optional>

#include <QString>

#include "app/enum/dashboard.h"
#include "app/l10n/l10n.h"
#include "toolkit/widgets/component.h"

namespace ov::DashboardWidgetView {

// The card the narrow layout and the editor build for `widget`; none for a card not built yet.
tk::WidgetRef card(DashboardWidget widget);
QString label(const AppLocalizations& l10n, DashboardWidget widget);
// Absent for the values that have none.
std::optional<QString> description(const AppLocalizations& l10n, DashboardWidget widget);

}  // namespace ov::DashboardWidgetView
