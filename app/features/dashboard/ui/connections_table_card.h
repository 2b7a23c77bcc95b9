#pragma once

#include "app/features/dashboard/dashboard_density.h"
#include "toolkit/foundation/future.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The wide layout's large card: open connections, recent requests or DNS queries in a table,
// chosen by a segment strip that shows each list's size and ends with "Requests", a button that
// opens that page on the list shown. It polls the core every second on the connections feed (the
// list) and every two seconds otherwise (the count only).
class ConnectionsTableCard final : public tk::StatefulWidget {
 public:
  explicit ConnectionsTableCard(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Opens Requests in a paged snap sheet: the connections feed on active connections, the requests
// feed on connections of every status, the DNS feed on DNS queries.
tk::Future<tk::RouteResult> openDashboardFeed(tk::BuildContext& context, DashboardFeed feed);

}  // namespace ov
