/*
 * Builds the about page's icons from SVG-style path strings, each part tagged with the role it is
 * drawn in. Every function keeps its glyph in a local static, so the path is turned into a glyph
 * on the first call and later calls return a reference to that same object, valid for the rest of
 * the run.
 */
#include "app/features/about/ui/about_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov::AboutGlyphs {

using R = GlyphRole;

const Glyph& appMark() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 2.5l8 3v6c0 5-3.4 8.6-8 10-4.6-1.4-8-5-8-10v-6z"},
                                        {R::detail, "M8 14.5c2-1 2.5-5 4-5s2 4 4 5"}});
  return glyph;
}

const Glyph& refresh() {
  static const Glyph glyph = pathGlyph({{R::line, "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4h-4"}});
  return glyph;
}

const Glyph& channel() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 3l9 5-9 5-9-5z"}, {R::line, "M3 12.5l9 5 9-5M3 16.5l9 5 9-5"}});
  return glyph;
}

const Glyph& source() {
  static const Glyph glyph = pathGlyph({{R::line, "M8.5 7L3.5 12l5 5M15.5 7l5 5-5 5M13.5 5l-3 14"}});
  return glyph;
}

const Glyph& project() {
  // Both dots are arcs that end 0.1 above their start: an arc with equal ends draws nothing.
  static const Glyph glyph = pathGlyph({{R::line, "M6 4v16M6 14c0-4 12-2 12-7M6 5.5a1.5 1.5 0 1 0 0-.1M18 5.5a1.5 1.5 0 1 0 0-.1"}});
  return glyph;
}

const Glyph& core() {
  static const Glyph glyph = pathGlyph({{R::body, "M12 2.5l8.5 4.5v10L12 21.5 3.5 17V7z"}, {R::detail, "M3.5 7L12 11.5 20.5 7M12 11.5v10"}});
  return glyph;
}

const Glyph& outside() {
  static const Glyph glyph = pathGlyph({{R::line, "M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"}});
  return glyph;
}

}  // namespace ov::AboutGlyphs
