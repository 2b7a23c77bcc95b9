#pragma once

// The views the requests page places, behind one seam each: the segment lists, the filter row,
// the selection scope, the detail pane and the detail sheets. Keeping them apart lets the page
// hold its state and layout alone, and each part's headers stay out of the page's.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/ui/staggered_notifier.h"
#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/ui/requests_page.h"
#include "app/models/common/dns_query.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/framework.h"

namespace ov {

class ProviderContainer;

using ConnectionSelection = tk::ValueNotifier<std::optional<QString>>;
using DnsSelection = tk::ValueNotifier<std::optional<DnsQuery>>;
using ExchangeSelection = tk::ValueNotifier<std::optional<qint64>>;
using TrackerCallback = std::function<void(const TrackerInfo&)>;

struct RequestsConnectionListArgs {
  ConnectionRows* rows = nullptr;
  StaggeredNotifier* stagger = nullptr;
  std::shared_ptr<tk::ScrollController> controller;
  bool filtered = false;
  ConnectionStatus status = ConnectionStatus::all;
  QString title;
  TrackerCallback onClose;
  // Without a selection scope (the mobile layout) a row opens its detail through this.
  TrackerCallback onOpen;
  std::function<void()> onFollow;
};
// The minute-grouped connection rows, each led by its app well.
tk::WidgetRef requestsConnectionList(RequestsConnectionListArgs args);

tk::WidgetRef requestsDnsList(DnsQueryFeed& feed, DnsFilters& filter, std::shared_ptr<tk::ScrollController> controller,
                              std::shared_ptr<DnsSelection> selected, std::function<void(const DnsQuery&)> select,
                              std::function<void()> follow);
tk::WidgetRef requestsHttpList(HttpRequestFeed& feed, HttpFilters& filter, std::shared_ptr<tk::ScrollController> controller,
                               std::shared_ptr<ExchangeSelection> selected, std::function<void(qint64 id)> select);

tk::WidgetRef requestsFilterRow(ConnectionFilters& filter);
tk::WidgetRef requestsFilterRow(DnsFilters& filter);
tk::WidgetRef requestsFilterRow(HttpFilters& filter);

// A click on a row selects it instead of opening its sheet.
tk::WidgetRef requestsSelectionScope(std::shared_ptr<ConnectionSelection> selected, TrackerCallback select, tk::WidgetRef child);

struct RequestsDetailArgs {
  RequestsSegment segment = RequestsSegment::connections;
  ConnectionSelection* selectedConnection = nullptr;
  ConnectionRows* rows = nullptr;
  DnsSelection* selectedQuery = nullptr;
  ExchangeSelection* selectedExchange = nullptr;
  QString title;
  TrackerCallback openConnection;
};
tk::WidgetRef requestsDetailPane(RequestsDetailArgs args);

// The details below draw a connection's app well as the rows do.
tk::WidgetRef requestsWellScope(tk::WidgetRef child);

// The narrow page's detail sheets.
tk::WidgetRef requestsConnectionSheet(ConnectionSelection* selected, ConnectionRows* rows, QString title);
tk::WidgetRef requestsDnsSheet(DnsQuery query);
tk::WidgetRef requestsExchangeSheet(qint64 exchangeId);
// The mobile layout's own sheet of a query.
void requestsShowDnsDetail(tk::BuildContext& context, const DnsQuery& query);

}  // namespace ov
