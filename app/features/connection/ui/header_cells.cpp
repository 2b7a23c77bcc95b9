/*
 * Builds a header cell as a press surface around an aligned label, followed by an arrow while
 * `sort` holds a value. The cell keeps no sort state: it draws what it is given, and a press only
 * calls `onTap`.
 */
#include "app/features/connection/ui/header_cells.h"

#include "app/models/path_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {
namespace {

constexpr double kArrow = 12;    // logical px
constexpr double kArrowGap = 2;  // between the label and the arrow

const Glyph& arrowDownGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 4V20M6 14L12 20L18 14"}});
  return glyph;
}
const Glyph& arrowUpGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M12 20V4M6 10L12 4L18 10"}});
  return glyph;
}

}  // namespace

tk::WidgetRef RecordHeaderCell::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  tk::TextStyle s = style;
  // Tests whether `sort` holds a value, not which one: an ascending column (false) is highlighted
  // just like a descending one (true).
  if (sort) s.color = scheme.onSurface;
  auto text = tk::make<tk::Text>(label, s);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  // Only the label can shrink, so a long one is cut with an ellipsis and the arrow after it keeps
  // its place.
  std::vector<tk::WidgetRef> parts{tk::make<tk::Flexible>(text)};
  if (sort) {
    parts.push_back(tk::make<tk::SizedBox>(kArrowGap, 0.0));
    // Here the value itself counts: true draws the down arrow, false the up arrow, in the label's
    // highlighted colour.
    parts.push_back(tk::make<tavik::GlyphIcon>(*sort ? arrowDownGlyph() : arrowUpGlyph(), std::nullopt, kArrow, s.color));
  }
  auto row = tk::make<tk::Row>(parts);
  row->mainAxisSize = tk::MainAxisSize::min;
  auto aligned = tk::make<tk::Align>(alignEnd ? tk::AlignmentGeometry(tk::AlignmentDirectional::centerEnd()) : tk::AlignmentGeometry(tk::AlignmentDirectional::centerStart()),
                                     tk::make<tk::Padding>(tk::EdgeInsets{horizontalPadding, 0, horizontalPadding, 0}, row));
  auto press = tk::make<tavik::PressSurface>(aligned);
  press->onPressed = onTap;
  return press;
}

}  // namespace ov
