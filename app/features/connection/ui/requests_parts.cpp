// Interim detail parts until the detail views land: each an empty state.
#include "app/features/connection/ui/requests_parts.h"

#include "app/common/ui/null_status_illustrations.h"
#include "app/tavik_ui/status/null_status.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
tk::WidgetRef interim(NullStatusIllustration illustration) { return tk::make<tavik::NullStatus>(illustrationOf(illustration)); }
}  // namespace

tk::WidgetRef requestsFilterRow(ConnectionFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsFilterRow(DnsFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsFilterRow(HttpFilters&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
tk::WidgetRef requestsDetailPane(RequestsDetailArgs) { return interim(NullStatusIllustration::connections); }
tk::WidgetRef requestsConnectionSheet(ConnectionSelection*, ConnectionRows*, QString) { return interim(NullStatusIllustration::connections); }
tk::WidgetRef requestsDnsSheet(DnsQuery) { return interim(NullStatusIllustration::dns); }
void requestsShowDnsDetail(tk::BuildContext&, const DnsQuery&) {}

}  // namespace ov
