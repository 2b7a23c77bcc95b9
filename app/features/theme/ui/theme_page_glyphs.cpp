/*
 * Turns SVG path strings into the glyphs of the section headers. Each function calls pathGlyph
 * once, on its first call, and keeps the result in a local static, so callers get a reference that
 * stays valid until the program ends.
 */
#include "app/features/theme/ui/theme_page_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov::ThemePageGlyphs {

using R = GlyphRole;

const Glyph& sun() {
  // The disc is two half arcs of radius 4, from (12, 8) down to (12, 16) and back, because an SVG
  // arc that ends where it starts draws nothing.
  static const Glyph glyph = pathGlyph({{R::body, "M12 8a4 4 0 1 1 0 8a4 4 0 1 1 0-8z"},
                                        {R::line, "M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4"
                                                  "M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"}});
  return glyph;
}

const Glyph& monitor() {
  static const Glyph glyph = pathGlyph({{R::body, "M4.5 4h15a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 14.5v-9A1.5 1.5 0 0 1 4.5 4z"},
                                        {R::line, "M12 16v4M8 20h8"}});
  return glyph;
}

const Glyph& layers() {
  // The diamond's side corners sit at y 7.5 and the two strokes start at 12 and 16.5, so the
  // sheets are 4.5 apart.
  static const Glyph glyph = pathGlyph({{R::body, "M12 3l9 4.5l-9 4.5l-9-4.5z"},
                                        {R::line, "M3 12l9 4.5l9-4.5M3 16.5l9 4.5l9-4.5"}});
  return glyph;
}

const Glyph& motionCircle() {
  static const Glyph glyph = pathGlyph({{R::body, "M15 7a5 5 0 1 1 0 10a5 5 0 1 1 0-10z"},
                                        {R::line, "M2.5 9h5M1.5 12h5M2.5 15h5"}});
  return glyph;
}

const Glyph& drop() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 3c3.2 4 6 7.3 6 10.8a6 6 0 0 1-12 0C6 10.3 8.8 7 12 3z"},
                                        {R::detail, "M9.5 14.2a2.6 2.6 0 0 0 2.3 2.6"}});
  return glyph;
}

const Glyph& dots() {
  // Nine dots of radius 1.2 centred on 6, 12 and 18 both ways; a dot's path starts at its top, so
  // centre 6 gives y 4.8.
  static const Glyph glyph = pathGlyph(
      {{R::body, "M6 4.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4zM12 4.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"
                 "M18 4.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4zM6 10.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"
                 "M12 10.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4zM18 10.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"
                 "M6 16.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4zM12 16.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"
                 "M18 16.8a1.2 1.2 0 1 1 0 2.4a1.2 1.2 0 1 1 0-2.4z"}});
  return glyph;
}

const Glyph& textSize() {
  // A large T and a small one beside it.
  static const Glyph glyph = pathGlyph({{R::line, "M3 6h10M8 6v13M14 11h7M17.5 11v8"}});
  return glyph;
}

const Glyph& letterA() {
  static const Glyph glyph = pathGlyph({{R::line, "M5 20L12 4l7 16M7.6 14h8.8"}});
  return glyph;
}

}  // namespace ov::ThemePageGlyphs
