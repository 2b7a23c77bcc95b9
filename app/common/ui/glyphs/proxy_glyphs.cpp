#include "app/common/ui/glyphs/proxy_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov {

using R = GlyphRole;

const Glyph& lightningGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M13 2L4 14h7l-1 8 9-12h-7z"}});
  return g;
}

const Glyph& queuedClockGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::line, "M12 7v5l3 2"}});
  return g;
}

const Glyph& pinGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M9 3h6l-1 6 3 4H7l3-4z"}, {R::line, "M12 13v8"}});
  return g;
}

const Glyph& crosshairGlyph() {
  static const Glyph g = pathGlyph(
      {{R::body, "M12 5a7 7 0 1 1 0 14a7 7 0 1 1 0-14z"}, {R::line, "M12 2v4M12 18v4M2 12h4M18 12h4"}});
  return g;
}

const Glyph& checkCircleGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::line, "M8 12l3 3 5-6"}});
  return g;
}

const Glyph& listPlusGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M4 6h12M4 12h8M4 18h8M17 13v8M13 17h8"}});
  return g;
}

}  // namespace ov
