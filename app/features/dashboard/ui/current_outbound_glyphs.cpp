/*
 * Builds two glyphs from path strings, each on the first call, and then hands out the same object
 * by reference for the rest of the run.
 */
#include "app/features/dashboard/ui/current_outbound_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov {

using R = GlyphRole;

const Glyph& statusPulseGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"},
                                    {R::line, "M6 12h3l2-4 3 8 2-4h2"}});
  return g;
}

const Glyph& networkOffGlyph() {
  // The slash comes last in the list, after the arcs and the dot it crosses.
  static const Glyph g = pathGlyph({{R::line, "M2 8.5a15 15 0 0 1 20 0M5 12a10 10 0 0 1 14 0M8.5 15.5a5 5 0 0 1 7 0"},
                                    {R::detail, "M12 18.5a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"},
                                    {R::line, "M3 3l18 18"}});
  return g;
}

}  // namespace ov
