#pragma once

// The narrow dashboard's column: which of the stored cards it shows and how wide it stands.

#include <QList>

#include "app/enum/dashboard.h"
#include "app/enum/platform.h"

namespace ov {

// The stored cards of `platform`, in the stored order; those of other platforms stay stored and
// are not shown.
QList<DashboardWidget> shownDashboardWidgets(const QList<DashboardWidget>& stored, SupportPlatform platform);
// The column's side padding: at least 16, so that it is at most 560 wide and centred.
double dashboardColumnSidePadding(double width);

}  // namespace ov
