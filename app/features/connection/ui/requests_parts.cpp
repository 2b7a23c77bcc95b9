// The filter row, the detail pane and the detail sheets of the requests page.
#include "app/features/connection/ui/requests_parts.h"

#include "app/features/connection/ui/condition_blocks.h"
#include "app/features/connection/ui/connection_detail.h"
#include "app/features/connection/ui/detail_pane.h"
#include "app/features/connection/ui/detail_parts.h"
#include "app/features/connection/ui/dns_query_detail.h"
#include "app/features/connection/ui/filter_row.h"
#include "app/features/connection/ui/mitm_exchange_detail.h"
#include "app/features/connection/ui/tracker_app_well.h"

namespace ov {

tk::WidgetRef requestsFilterRow(ConnectionFilters& filter) { return tk::make<ConditionFilterRow>(ConditionFilterAccess::of(filter)); }
tk::WidgetRef requestsFilterRow(DnsFilters& filter) { return tk::make<ConditionFilterRow>(ConditionFilterAccess::of(filter)); }
tk::WidgetRef requestsFilterRow(HttpFilters& filter) { return tk::make<ConditionFilterRow>(ConditionFilterAccess::of(filter)); }

tk::WidgetRef requestsWellScope(tk::WidgetRef child) {
  return tk::make<TrackerWellScope>(
      [](const TrackerInfo& info, double size, bool showActive) -> tk::WidgetRef { return tk::make<TrackerAppWell>(info, size, showActive); },
      std::move(child));
}

tk::WidgetRef requestsDetailPane(RequestsDetailArgs args) {
  auto pane = tk::make<RequestsDetailPane>(args.segment, args.selectedConnection, args.rows, args.selectedQuery, args.selectedExchange,
                                           args.title, args.openConnection);
  pane->exchangeView = [open = args.openConnection](qint64 id) -> tk::WidgetRef {
    // Keyed by the id: another exchange gets fresh tabs and its own body hold.
    auto view = tk::make<MitmExchangeView>(id, true, tk::valueKey(id));
    view->onOpenConnection = open;
    return view;
  };
  return pane;
}

tk::WidgetRef requestsExchangeSheet(qint64 exchangeId) { return tk::make<MitmExchangeView>(exchangeId, false); }

tk::WidgetRef requestsConnectionSheet(ConnectionSelection* selected, ConnectionRows* rows, QString title) {
  return tk::make<TrackerInfoDetailSheet>(selected, rows, std::move(title));
}

tk::WidgetRef requestsDnsSheet(DnsQuery query) { return tk::make<DnsQueryDetailSheet>(std::move(query)); }

void requestsShowDnsDetail(tk::BuildContext& context, const DnsQuery& query) { showDnsQueryDetail(context, query); }

}  // namespace ov
