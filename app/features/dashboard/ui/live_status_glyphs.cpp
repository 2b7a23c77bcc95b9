/*
 * Turns SVG-style path strings into glyphs, with a role on each part that tells how it is painted.
 * Every accessor holds its glyph in a function-local static, so the strings are parsed on the
 * first call and the returned reference stays valid for the rest of the program.
 */
#include "app/features/dashboard/ui/live_status_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov {

using R = GlyphRole;

const Glyph& liveAlertGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M12 7.5v5.5M12 16.4v.2"}});
  return g;
}

const Glyph& liveCheckGlyph() {
  static const Glyph g = pathGlyph({{R::line, "M5 12.5l4.5 4.5L19 7.5"}});
  return g;
}

const Glyph& liveCheckCircleGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M8 12.2l2.8 2.8L16 9.5"}});
  return g;
}

const Glyph& livePuzzleGlyph() {
  static const Glyph g = pathGlyph(
      {{R::body, "M4 8h4a2.5 2.5 0 1 1 5 0h4v4a2.5 2.5 0 1 1 0 5v3H4v-4a2.5 2.5 0 1 0 0-5z"}});
  return g;
}

const Glyph& liveDevicesGlyph() {
  static const Glyph g = pathGlyph(
      {{R::body, "M2.5 5h13v9h-13z"}, {R::line, "M6 18h6M9 14v4"}, {R::body, "M17 8.5h4.5V20H17z"}});
  return g;
}

const Glyph& liveCoreChipGlyph() {
  static const Glyph g = pathGlyph({{R::body, "M7 7h10v10H7z"},
                                    {R::line, "M10 3v4M14 3v4M10 17v4M14 17v4M3 10h4M3 14h4M17 10h4M17 14h4"}});
  return g;
}

}  // namespace ov
