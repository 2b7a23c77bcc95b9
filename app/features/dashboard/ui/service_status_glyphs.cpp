#include "app/features/dashboard/ui/service_status_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov {

using R = GlyphRole;

const Glyph& gaugeGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M3.5 17a8.5 8.5 0 1 1 17 0"}, {R::line, "M12 17l4-5"},
                                    {R::detail, "M12 15.6a1.4 1.4 0 1 1 0 2.8a1.4 1.4 0 1 1 0-2.8z"}});
  return g;
}

const Glyph& slidersGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M4 6h16M4 12h16M4 18h16"},
                                    {R::detail, "M9 4.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6zM15 10.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6zM8 16.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6z"}});
  return g;
}

}  // namespace ov
