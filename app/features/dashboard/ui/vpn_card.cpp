/*
 * Draws the VPN setting as a card with a shield badge, a state line and a switch. The state
 * selects the enable flag and builds every part from that one value. Both the switch and a tap on
 * the card go through setVpn, which writes the setting back, and the changed flag then brings the
 * next build.
 */
#include "app/features/dashboard/ui/vpn_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_switch.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/providers/config.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/shapes/material_shapes.h"
#include "app/tavik_ui/shapes/shape_badge.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

const QString kVpn = QStringLiteral("VPN");  // a fixed text in every language

// The update gets the whole settings value and returns it with just the flag changed, so the other
// VPN settings are carried over.
void setVpn(ProviderContainer& container, bool on) {
  container.notifier(vpnSettingProvider).update([on](VpnProps p) {
    p.enable = on;
    return p;
  });
}

class VpnCardState final : public tk::State<VpnCard> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const bool on = _watches.select(context, vpnSettingProvider, [](const VpnProps& p) { return p.enable; });
    // The callbacks below run after build has returned, so they capture this pointer, which
    // doesn't own the container, rather than the build's context.
    ProviderContainer* container = &StateScope::containerOf(context);

    auto glyph = tk::make<tavik::GlyphIcon>(DashboardGlyphs::shield(), std::nullopt, 22.0, on ? scheme.onPrimary : scheme.onSurfaceVariant);
    // On and off differ in shape as well as colour, so the state can be told without relying on
    // colour.
    auto badge = tk::make<tavik::ShapeBadge>(on ? tavik::MaterialShapes::cookie6Sided() : tavik::MaterialShapes::circle(),
                                             on ? scheme.primary : DashboardColors::of(scheme).block, 48.0, 0, std::nullopt, glyph);
    tk::TextStyle state = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
    state.color = scheme.onSurfaceVariant;
    auto lines = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        DashboardText::line(kVpn, tavik::AppTextStyleExt::of(tavik::AppTextStyle::callout, context, true)),
        DashboardText::line(on ? t.enabled() : t.disabled(), state)});
    lines->crossAxisAlignment = tk::CrossAxisAlignment::start;
    lines->mainAxisSize = tk::MainAxisSize::min;
    // Expanded gives the text the width left between the badge and the switch, which keeps the
    // switch at the far end.
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{
        badge, tk::make<tk::Expanded>(lines), tk::make<DashboardSwitch>(on, [container](bool v) { setVpn(*container, v); }, kVpn)});
    row->spacing = 14;

    const DashboardPadding pad = dashboardCardPadding(DashboardDensityScope::of(context));
    auto card = tk::make<DashboardCard>(row);
    // The density's vertical padding grows by 16 above and below: a density giving 12 ends up with
    // 28 on each side.
    card->padding = tk::EdgeInsets::only(pad.horizontal, pad.vertical + 16, pad.horizontal, pad.vertical + 16);
    // Writes the opposite of the state drawn in this build. The switch instead passes on the value
    // it reports, so the two paths ask for the same change.
    card->onTap = [container, on] { setVpn(*container, !on); };
    card->semanticLabel = kVpn;
    return card;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> VpnCard::createState() const { return std::make_unique<VpnCardState>(); }

}  // namespace ov
