/*
 * Ties each section to the view that edits it, so that the overview's rows need just these
 * functions and not the headers of the views. Each function builds a new widget for the given
 * profile id and keeps no state.
 */
#include "app/features/custom_profile/ui/custom_profile_sections.h"

#include "app/features/custom_profile/ui/custom_dialers_view.h"
#include "app/features/custom_profile/ui/custom_providers_view.h"
#include "app/features/custom_profile/ui/custom_rules_view.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/features/ntp/ui/ntp_view.h"
#include "app/features/sniffer/ui/sniffer_view.h"
#include "app/features/tun/ui/tun_view.h"

namespace ov {

tk::WidgetRef customRulesPage(qint64 profileId) { return tk::make<CustomRulesView>(profileId); }
tk::WidgetRef customProvidersPage(qint64 profileId) { return tk::make<CustomProvidersView>(profileId); }
// DnsView is made through its own factory for a profile, where the other pages are constructed
// directly from the id.
tk::WidgetRef customDnsPage(qint64 profileId) { return DnsView::profile(profileId); }
tk::WidgetRef customDialersPage(qint64 profileId) { return tk::make<CustomProxyDialersView>(profileId); }
tk::WidgetRef customNtpPage(qint64 profileId) { return tk::make<NtpView>(profileId); }
tk::WidgetRef customSnifferPage(qint64 profileId) { return tk::make<SnifferView>(profileId); }
tk::WidgetRef customTunPage(qint64 profileId) { return tk::make<TunView>(profileId); }

}  // namespace ov
