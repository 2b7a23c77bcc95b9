/*
 * Shows the override page for a stored profile when profileId is set, and for the app-wide
 * settings when it is not.
 */
#include "app/features/dns/ui/dns_view.h"

#include "app/features/dns/ui/dns_override_spec.h"
#include "app/common/ui/overrides/override_view.h"

namespace ov {

std::shared_ptr<DnsView> DnsView::profile(qint64 id) {
  auto view = tk::make<DnsView>();
  view->profileId = id;
  return view;
}

tk::WidgetRef DnsView::build(tk::BuildContext&) const {
  return tk::make<OverrideView>(profileId ? profileDnsOverrideSpec(*profileId) : appDnsOverrideSpec());
}

}  // namespace ov
