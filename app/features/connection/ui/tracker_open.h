#pragma once

// Opening a connection from a row: the selection a page keeps of the connection shown beside its
// list, and the open that selects it there or shows its sheet where there is no selection. The
// open is defined with the sheet it falls back on (connection_detail.cpp).

#include <QString>

#include <optional>

#include "app/models/common/tracker_info.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

using SelectedConnection = tk::ValueNotifier<std::optional<QString>>;

// Selects the connection in the page's selection, else opens its sheet titled `title`.
void openTrackerInfo(tk::BuildContext& context, const TrackerInfo& info, const QString& title);

}  // namespace ov
