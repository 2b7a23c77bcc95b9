#include "app/features/custom_profile/ui/custom_profile_sections.h"

#include "app/features/dns/ui/dns_view.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/features/tun/ui/tun_view.h"
#include "app/l10n/locale.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef customRulesPage(qint64) { return pendingProfilePage(currentAppLocalizations().rule()); }
tk::WidgetRef customProvidersPage(qint64) { return pendingProfilePage(currentAppLocalizations().providers()); }
tk::WidgetRef customDnsPage(qint64 profileId) { return DnsView::profile(profileId); }
tk::WidgetRef customDialersPage(qint64) { return pendingProfilePage(currentAppLocalizations().dialerProxy()); }
tk::WidgetRef customNtpPage(qint64) { return pendingProfilePage(QStringLiteral("NTP")); }
tk::WidgetRef customSnifferPage(qint64) { return pendingProfilePage(currentAppLocalizations().sniffer()); }
tk::WidgetRef customTunPage(qint64 profileId) { return tk::make<TunView>(profileId); }
tk::WidgetRef customGroupsSection(qint64) { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace ov
