/*
 * Gives the editor a card and a glyph for a DashboardWidget value. Five glyphs are drawn here from
 * path data and the others come from the shared glyph functions.
 */
#include "app/features/dashboard/ui/dashboard_editor_registry.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/current_outbound_glyphs.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_widget_cards.h"
#include "app/models/path_glyph.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef dashboardEditorCardOf(DashboardWidget widget) {
  // A null card is swapped for an empty box, so callers can place the result without a check.
  if (tk::WidgetRef card = DashboardWidgetView::card(widget)) return card;
  return tk::SizedBox::shrink();
}

const Glyph& dashboardEditorGlyphOf(DashboardWidget widget) {
  // These glyphs are built on the first call and kept, which is what allows a reference to be
  // returned. The first path is a rectangle from (3, 8) to (21, 15).
  static const Glyph chip = pathGlyph({{GlyphRole::body, "M3 8h18v7H3z"}, {GlyphRole::line, "M6 15v3M10 15v3M14 15v3M18 15v3M7 11h2M11 11h2M15 11h2"}});
  static const Glyph stack = pathGlyph({{GlyphRole::body, "M12 4l8 4-8 4-8-4z"}, {GlyphRole::line, "M4 12l8 4 8-4M4 16l8 4 8-4"}});
  static const Glyph grid = pathGlyph({{GlyphRole::body, "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z"}});
  static const Glyph bars = pathGlyph({{GlyphRole::line, "M4 20h16"}, {GlyphRole::body, "M6 12h3v6H6zM11 7h3v11h-3zM16 10h3v8h-3z"}});
  // Each dot is an arc of radius 1.5 that ends 0.01 beside its start, because an arc ending
  // exactly where it began draws nothing.
  static const Glyph services = pathGlyph({{GlyphRole::line, "M4 6h16M4 12h16M4 18h16"}, {GlyphRole::body, "M7 4.5a1.5 1.5 0 1 0 0.01 0zM15 10.5a1.5 1.5 0 1 0 0.01 0zM10 16.5a1.5 1.5 0 1 0 0.01 0z"}});
  // There is no default case, so a compiler can warn about a new value that is not listed. The
  // return after the switch covers whatever falls through.
  switch (widget) {
    case DashboardWidget::currentOutbound: return statusPulseGlyph();
    case DashboardWidget::networkSpeed: return DashboardGlyphs::gauge();
    case DashboardWidget::outboundMode: return DashboardGlyphs::outbound();
    case DashboardWidget::vpnButton: return DashboardGlyphs::shield();
    case DashboardWidget::networkTakeover: return DashboardGlyphs::takeover();
    case DashboardWidget::serviceStatus: return services;
    case DashboardWidget::profiles: return stack;
    case DashboardWidget::proxyGroups: return grid;
    case DashboardWidget::connectionStats: return bars;
    case DashboardWidget::intranetIp: return DashboardGlyphs::screenAndPhone();
    case DashboardWidget::memoryInfo: return chip;
  }
  return chip;
}

}  // namespace ov
