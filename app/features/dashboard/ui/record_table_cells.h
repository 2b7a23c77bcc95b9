#pragma once

// The cells of the dashboard record table's columns, by column id.

#include <QString>

#include "app/models/common/dns_query.h"
#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

namespace ov {

// Open connections' and recent requests' cells; durations run up to the app clock's now.
tk::WidgetRef dashboardConnectionCell(tk::BuildContext& context, const QString& columnId, const TrackerInfo& info);
tk::WidgetRef dashboardDnsCell(tk::BuildContext& context, const QString& columnId, const DnsQuery& query);

}  // namespace ov
