/*
 * Derives the cards' colours from a scheme and builds their shadow lists. The colours are worked
 * out anew on each call, while the lists are static, so references to them stay valid.
 */
#include "app/features/dashboard/ui/dashboard_style.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/surface/surface_level.h"

namespace ov {

using tavik::SurfaceLevel;
namespace scheme_ext = tavik::ColorSchemeExtension;

DashboardColors DashboardColors::of(const tavik::ColorScheme& scheme) {
  DashboardColors c;
  c.page = tavik::SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme);
  c.card = tavik::SurfaceLevelExt::colorOf(SurfaceLevel::card, scheme);
  c.block = tavik::SurfaceLevelExt::colorOf(SurfaceLevel::block, scheme);
  c.inset = tavik::SurfaceLevelExt::colorOf(SurfaceLevel::inset, scheme);
  QColor accent = scheme.primary;
  accent.setAlphaF(0.45f);
  // Needs c.card to be set already. A channel of 200 in the primary over 100 in the card comes out
  // at 145.
  c.mutedAccent = tavik::alphaBlend(accent, c.card);
  c.successContainer = scheme_ext::successContainer(scheme);
  c.onSuccessContainer = scheme_ext::onSuccessContainer(scheme);
  c.warning = scheme_ext::warning(scheme);
  c.warningContainer = scheme_ext::warningContainer(scheme);
  c.onWarningContainer = scheme_ext::onWarningContainer(scheme);
  return c;
}

namespace DashboardShadows {

// A blur of 32 asks for a deviation of 16 and gives a radius of about 26.8. At a blur of 1 the
// formula reaches 0 and below that it would turn negative, hence the cut-off.
tk::BoxShadow shadow(int alpha, double y, double blur, double spread) {
  tk::BoxShadow s;
  s.color = QColor(0, 0, 0, alpha);
  s.offset = QPointF(0, y);
  // The inverse of the usual radius-to-deviation conversion (0.57735 r + 0.5), so that the
  // deviation comes out as blur / 2.
  s.blurRadius = blur > 1 ? (blur / 2 - 0.5) / 0.57735 : 0;
  s.spreadRadius = spread;
  return s;
}

const std::vector<tk::BoxShadow>& e1(tk::Brightness brightness) {
  // The negative spread draws the widest shadow in on each side, so that it shows mainly below: at
  // -6 a card 300 wide casts one 288 wide before blurring.
  static const std::vector<tk::BoxShadow> light{shadow(13, 0.5, 1), shadow(10, 2, 6), shadow(23, 12, 32, -6)};
  static const std::vector<tk::BoxShadow> dark{shadow(128, 1, 2), shadow(140, 10, 28, -6)};
  return brightness == tk::Brightness::dark ? dark : light;
}

const std::vector<tk::BoxShadow>& e2(tk::Brightness brightness) {
  static const std::vector<tk::BoxShadow> light{shadow(15, 1, 3), shadow(20, 10, 24), shadow(56, 32, 64, -12)};
  // Black stands out less on dark surfaces, so the large shadow has an alpha of 179 here against
  // 56 in the light list.
  static const std::vector<tk::BoxShadow> dark{shadow(128, 2, 6), shadow(179, 32, 64, -12)};
  return brightness == tk::Brightness::dark ? dark : light;
}

}  // namespace DashboardShadows

}  // namespace ov
