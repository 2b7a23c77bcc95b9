// Interim parts until the list and detail views land: each an empty state.
#include "app/features/connection/ui/requests_parts.h"

#include "app/common/ui/null_status_illustrations.h"
#include "app/tavik_ui/status/null_status.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
tk::WidgetRef interim(NullStatusIllustration illustration) { return tk::make<tavik::NullStatus>(illustrationOf(illustration)); }
}  // namespace

tk::WidgetRef requestsConnectionList(RequestsConnectionListArgs) { return interim(NullStatusIllustration::connections); }
tk::WidgetRef requestsDnsList(DnsQueryFeed&, DnsFilters&, std::shared_ptr<tk::ScrollController>, std::shared_ptr<DnsSelection>,
                              std::function<void(const DnsQuery&)>, std::function<void()>) {
  return interim(NullStatusIllustration::dns);
}
tk::WidgetRef requestsHttpList(HttpRequestFeed&, HttpFilters&, std::shared_ptr<tk::ScrollController>,
                               std::shared_ptr<ExchangeSelection>, std::function<void(qint64)>) {
  return interim(NullStatusIllustration::requests);
}
tk::WidgetRef requestsFilterRow(ConnectionFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsFilterRow(DnsFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsFilterRow(HttpFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsSelectionScope(ConnectionSelection*, TrackerCallback, tk::WidgetRef child) { return child; }
tk::WidgetRef requestsDetailPane(RequestsDetailArgs) { return interim(NullStatusIllustration::connections); }
tk::WidgetRef requestsConnectionSheet(ConnectionSelection*, ConnectionRows*, QString) { return interim(NullStatusIllustration::connections); }
tk::WidgetRef requestsDnsSheet(DnsQuery) { return interim(NullStatusIllustration::dns); }
void requestsShowDnsDetail(tk::BuildContext&, const DnsQuery&) {}

}  // namespace ov
