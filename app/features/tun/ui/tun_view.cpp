/*
 * Builds two widgets over override specs: a section on the app-wide spec that also takes a row of
 * its own, and a page on the spec of the profile whose id the view holds. Neither widget keeps
 * state.
 */
#include "app/features/tun/ui/tun_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/rows/config_items.h"
#include "app/common/ui/overrides/override_section.h"
#include "app/common/ui/overrides/override_view.h"
#include "app/features/tun/ui/tun_override_spec.h"
#include "app/providers/config.h"

namespace ov {

namespace {

// The toggle selects one field of the network settings and writes that field back to the same
// provider, leaving the other settings as they are. The row is therefore no part of the override
// spec.
tk::WidgetRef bypassPrivateRouteItem() {
  return tk::make<ConfigToggleItem>(
      [](StateWatches& watches, const tk::BuildContext& context) {
        return watches.select(context, networkSettingProvider, [](const NetworkProps& p) { return p.bypassPrivateRoute; });
      },
      [](const AppLocalizations& messages) { return messages.bypassPrivateRoute(); },
      [](ProviderContainer& container, const bool& on) {
        container.notifier(networkSettingProvider).update([on](NetworkProps props) {
          props.bypassPrivateRoute = on;
          return props;
        });
      });
}

}  // namespace

tk::WidgetRef TunSection::build(tk::BuildContext& context) const {
  return tk::make<OverrideSection>(AppLocalizations::of(context).tun(), appTunOverrideSpec(),
                                   std::vector<tk::WidgetRef>{bypassPrivateRouteItem()});
}

tk::WidgetRef TunView::build(tk::BuildContext&) const {
  return tk::make<OverrideView>(profileTunOverrideSpec(profileId));
}

}  // namespace ov
