/*
 * Builds the sliders glyph on the first call and keeps it in a function-local static, so later
 * calls return that same object.
 */
#include "app/features/dashboard/ui/service_status_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov {

using R = GlyphRole;

// The returned reference stays valid until the program ends, so callers may hold it without
// copying.
const Glyph& slidersGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M4 6h16M4 12h16M4 18h16"},
                                    {R::detail, "M9 4.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6zM15 10.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6zM8 16.2a1.8 1.8 0 1 1 0 3.6a1.8 1.8 0 1 1 0-3.6z"}});
  return g;
}

}  // namespace ov
