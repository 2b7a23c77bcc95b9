// The segment lists and the selection scope of the requests page.
#include "app/features/connection/ui/requests_parts.h"

#include "app/features/connection/ui/connection_list.h"
#include "app/features/connection/ui/dns_query_detail.h"
#include "app/features/connection/ui/dns_query_list.h"
#include "app/features/connection/ui/http_request_list.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/features/connection/ui/tracker_app_well.h"

namespace ov {

tk::WidgetRef requestsConnectionList(RequestsConnectionListArgs args) {
  auto list = tk::make<ConnectionList>(*args.rows, *args.stagger, std::move(args.controller));
  list->filtered = args.filtered;
  list->status = args.status;
  list->row.title = std::move(args.title);
  list->row.onClose = std::move(args.onClose);
  list->row.onOpen = std::move(args.onOpen);
  list->row.leading = [](tk::BuildContext&, const TrackerInfo& info) -> tk::WidgetRef {
    return tk::make<TrackerAppWell>(info, TrackerInfoItem::kWell, true);
  };
  list->onFollow = std::move(args.onFollow);
  return list;
}

tk::WidgetRef requestsDnsList(DnsQueryFeed& feed, DnsFilters& filter, std::shared_ptr<tk::ScrollController> controller,
                              std::shared_ptr<DnsSelection> selected, std::function<void(const DnsQuery&)> select,
                              std::function<void()> follow) {
  auto list = tk::make<DnsQueryList>(feed, filter, std::move(controller), std::move(selected), std::move(select), std::move(follow));
  list->menuItems = [](tk::BuildContext& context, const DnsQuery& query, std::function<void()> onlyDomain) {
    return dnsQueryMenuItems(context, query, [onlyDomain = std::move(onlyDomain)](const QString&) { onlyDomain(); });
  };
  return list;
}

tk::WidgetRef requestsHttpList(HttpRequestFeed& feed, HttpFilters& filter, std::shared_ptr<tk::ScrollController> controller,
                               std::shared_ptr<ExchangeSelection> selected, std::function<void(qint64 id)> select) {
  return tk::make<HttpRequestList>(feed, filter, std::move(controller), std::move(selected),
                                   [select = std::move(select)](const MitmExchangeSummary& s) { select(s.id); });
}

tk::WidgetRef requestsSelectionScope(std::shared_ptr<ConnectionSelection> selected, TrackerCallback select, tk::WidgetRef child) {
  return tk::make<TrackerSelection>(std::move(selected), std::move(select), std::move(child));
}

}  // namespace ov
