/*
 * Keeps one constant table that maps a card value to the functions making its widget, texts and
 * glyph. The public functions look up the value's row and call the matching function, so nothing
 * is built until it is asked for. The lookup uses the enum's number as an index, and a
 * compile-time check ties the table's order to the enum's.
 */
#include "app/features/dashboard/ui/dashboard_widget_cards.h"

#include <array>

#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/connection_stats_card.h"
#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/features/dashboard/ui/current_outbound_glyphs.h"
#include "app/features/dashboard/ui/intranet_ip_card.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/dashboard/ui/network_takeover_card.h"
#include "app/features/dashboard/ui/outbound_mode_card.h"
#include "app/features/dashboard/ui/profiles_card.h"
#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/features/dashboard/ui/service_status_card.h"
#include "app/features/dashboard/ui/vpn_card.h"
#include "app/models/path_glyph.h"

namespace ov::DashboardWidgetView {

namespace {

// One card value: what the narrow layout and the editor build and show of it. A new card is one
// entry here (in the enum's order), its value in app/enum/dashboard.h and its platforms beside it.
struct CardEntry {
  DashboardWidget widget;
  // A plain function pointer, to which a lambda without captures converts; this lets the table be
  // constexpr. A call makes a new widget, so state that must outlast it depends on the key the
  // caller puts around the card.
  tk::WidgetRef (*card)();
  QString (*label)(const AppLocalizations&);
  // Must point to a function even when there is no description, because the caller does not test
  // for null.
  std::optional<QString> (*description)(const AppLocalizations&);
  const Glyph& (*glyph)();
};

// The glyph is built on the first call and then kept for the program's life, so the returned
// reference stays valid. The other glyph functions here work the same way.
const Glyph& chipGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::body, "M3 8h18v7H3z"}, {GlyphRole::line, "M6 15v3M10 15v3M14 15v3M18 15v3M7 11h2M11 11h2M15 11h2"}});
  return g;
}
const Glyph& stackGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::body, "M12 4l8 4-8 4-8-4z"}, {GlyphRole::line, "M4 12l8 4 8-4M4 16l8 4 8-4"}});
  return g;
}
const Glyph& gridGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::body, "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z"}});
  return g;
}
const Glyph& barsGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 20h16"}, {GlyphRole::body, "M6 12h3v6H6zM11 7h3v11h-3zM16 10h3v8h-3z"}});
  return g;
}
const Glyph& servicesGlyph() {
  // The arcs end 0.01 beside their start. In SVG path syntax an arc whose two ends coincide draws
  // nothing, so this small offset is what makes each one an almost full circle of radius 1.5.
  static const Glyph g = pathGlyph({{GlyphRole::line, "M4 6h16M4 12h16M4 18h16"}, {GlyphRole::body, "M7 4.5a1.5 1.5 0 1 0 0.01 0zM15 10.5a1.5 1.5 0 1 0 0.01 0zM10 16.5a1.5 1.5 0 1 0 0.01 0z"}});
  return g;
}

// Shared by the rows without a description, so their pointer can still be called.
std::optional<QString> none(const AppLocalizations&) { return std::nullopt; }

using W = DashboardWidget;
using L = const AppLocalizations&;
// Sized by the enum's entry list: a surplus row does not compile, and when a value is added to the
// enum without a row here, the last element is left zeroed and fails the order check. The rows
// refer to text functions and not to texts, so the labels follow the localizations passed with
// each call.
constexpr std::array<CardEntry, EnumTraits<DashboardWidget>::entries.size()> kCards{{
    {W::currentOutbound, [] { return tk::WidgetRef(tk::make<CurrentOutboundCard>()); }, [](L t) { return t.status(); },
     [](L t) { return std::optional<QString>(t.currentOutboundDesc()); }, &statusPulseGlyph},
    {W::networkSpeed, [] { return tk::WidgetRef(tk::make<NetworkSpeedCard>()); }, [](L t) { return t.networkSpeed(); },
     &none, &DashboardGlyphs::gauge},
    {W::outboundMode, [] { return tk::WidgetRef(tk::make<OutboundModeCard>()); }, [](L t) { return t.outboundMode(); },
     &none, &DashboardGlyphs::outbound},
    // Another platform's: never shown here.
    {W::vpnButton, [] { return tk::WidgetRef(tk::make<VpnCard>()); }, [](L) { return QStringLiteral("VPN"); },
     &none, &DashboardGlyphs::shield},
    {W::networkTakeover, [] { return tk::WidgetRef(tk::make<NetworkTakeoverCard>()); }, [](L t) { return t.networkTakeover(); },
     &none, &DashboardGlyphs::takeover},
    {W::serviceStatus, [] { return tk::WidgetRef(tk::make<ServiceStatusCard>(2)); }, [](L t) { return t.serviceStatus(); },
     &none, &servicesGlyph},
    {W::profiles, [] { return tk::WidgetRef(tk::make<ProfilesCard>()); }, [](L t) { return t.profile(); }, &none, &stackGlyph},
    {W::proxyGroups, [] { return tk::WidgetRef(tk::make<ProxyGroupsCard>()); }, [](L t) { return t.proxyGroup(); },
     &none, &gridGlyph},
    {W::connectionStats, [] { return tk::WidgetRef(tk::make<ConnectionStatsCard>()); }, [](L t) { return t.connectionStats(); },
     [](L t) { return std::optional<QString>(t.connectionStatsDesc()); }, &barsGlyph},
    {W::intranetIp, [] { return tk::WidgetRef(tk::make<IntranetIpCard>()); }, [](L t) { return t.intranetIP(); },
     &none, &DashboardGlyphs::screenAndPhone},
    {W::memoryInfo, [] { return tk::WidgetRef(tk::make<MemoryCard>()); }, [](L t) { return t.memoryInfo(); },
     [](L t) { return std::optional<QString>(t.memoryInfoDesc()); }, &chipGlyph},
}};

// Compares row and enum entry position by position and gives up at the first mismatch. Swapping
// two rows is enough to make it false, which stops the build at the assertion below.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kCards.size(); ++i)
    if (kCards[i].widget != EnumTraits<DashboardWidget>::entries[i].value) return false;
  return true;
}

// The enum's number is the index: outboundMode, the third row, is number 2. This relies on the
// values counting up from 0 in declared order. The value must be a declared one, as the index is
// not checked at run time.
const CardEntry& entryOf(DashboardWidget widget) {
  static_assert(inEnumOrder(), "the card table lists every DashboardWidget in its declared order");
  return kCards[static_cast<std::size_t>(widget)];
}

}  // namespace

tk::WidgetRef card(DashboardWidget widget) { return entryOf(widget).card(); }
QString label(const AppLocalizations& t, DashboardWidget widget) { return entryOf(widget).label(t); }
std::optional<QString> description(const AppLocalizations& t, DashboardWidget widget) { return entryOf(widget).description(t); }
// Hands out a reference to a glyph the glyph function owns; callers need not copy or free it.
const Glyph& glyph(DashboardWidget widget) { return entryOf(widget).glyph(); }

}  // namespace ov::DashboardWidgetView
