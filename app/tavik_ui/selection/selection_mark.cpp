/*
 * Builds the selection marks around one check glyph and takes their colours from the theme at
 * build time. The glyph and the standard badge are made on first use and then shared by all
 * callers, so neither may hold anything that belongs to one theme or context.
 */
#include "app/tavik_ui/selection/selection_mark.h"

#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"

namespace tavik {

const ov::Glyph& selectionCheckGlyph() {
  static const ov::Glyph check = [] {
    ov::Glyph g;
    g.shapes.append(ov::GlyphPolyline{ov::GlyphRole::line, false, {{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false});
    return g;
  }();
  return check;
}

tk::WidgetRef SelectionCheck::build(tk::BuildContext& context) const {
  return tk::make<GlyphIcon>(selectionCheckGlyph(), 1.0, 24.0, Theme::of(context)->colorScheme.primary);
}

tk::WidgetRef SelectionBadge::build(tk::BuildContext& context) const {
  const ColorScheme& scheme = Theme::of(context)->colorScheme;
  QColor disc = scheme.primary;
  // Scales the alpha primary already has: an opaque primary ends at 0.14, one at 0.5 ends at 0.07.
  if (subtle) disc.setAlphaF(disc.alphaF() * 0.14f);
  tk::BoxDecoration d;
  d.color = disc;
  d.shape = tk::BoxShape::circle;
  // Leaves 3 free on each side: the standard badge of 22 gets a glyph of 16.
  auto icon = tk::make<GlyphIcon>(glyph, 1.0, size - 6, subtle ? scheme.primary : scheme.onPrimary);
  return tk::make<tk::SizedBox>(size, size, tk::make<tk::DecoratedBox>(d, tk::make<tk::Center>(icon)));
}

std::shared_ptr<SelectionBadge> SelectionBadge::standard() {
  static const auto badge = std::make_shared<SelectionBadge>(22, selectionCheckGlyph());
  return badge;
}

}  // namespace tavik
