/*
 * Wraps a plain title string in a text widget, builds a ListItem::open row and puts the glyph in
 * its leading slot.
 */
#include "app/common/ui/rows/glyph_open_row.h"

#include "app/common/ui/rows/list_item.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef glyphOpenRow(const Glyph& glyph, const QString& title, tk::WidgetRef page, bool full) {
  auto row = ListItem::open(tk::make<tk::Text>(title), std::move(page), full);
  row->leading = tk::make<tavik::GlyphIcon>(glyph);
  return row;
}

}  // namespace ov
