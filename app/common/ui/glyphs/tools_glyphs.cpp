#include "app/common/ui/glyphs/tools_glyphs.h"

#include "app/models/path_glyph.h"

namespace ov::ToolsGlyphs {

using R = GlyphRole;

// Marks inside an outline are details, cut out of it where the glyph is drawn filled.

const Glyph& language() {
  static const Glyph glyph = pathGlyph({{R::body, "M5 4h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-7l-5 4v-4H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z"},
                                        {R::detail, "M8.5 14L12 7l3.5 7M9.8 11.4h4.4"}});
  return glyph;
}

const Glyph& theme() {
  // The bristles low on the left, the handle up to the right.
  static const Glyph glyph = pathGlyph({{R::body, "M8.5 13a3.5 3.5 0 0 1 3.5 3.5c0 2.5-2.2 4.5-5 4.5H3.5c1.2-.8 1.5-2 1.5-3.5A4.5 4.5 0 0 1 8.5 13z"},
                                        {R::line, "M11 13l9-9"}});
  return glyph;
}

const Glyph& backup() {
  static const Glyph glyph = pathGlyph({{R::body, "M7 19a4.5 4.5 0 0 1-.6-9A6 6 0 0 1 18 8.5a4.5 4.5 0 0 1-.5 10.5z"},
                                        {R::detail, "M14.6 12.2a2.8 2.8 0 1 1-.9-1.9M14.6 9.6v2.6H12"}});
  return glyph;
}

const Glyph& advanced() {
  static const Glyph glyph = pathGlyph(
      {{R::body, "M14.7 6.3a1 1 0 0 0 0 1.4l1.6 1.6a1 1 0 0 0 1.4 0l3.4-3.4a6 6 0 0 1-7.9 7.9l-6.9 6.9a2.1 2.1 0 0 1-3-3l6.9-6.9a6 6 0 0 1 7.9-7.9z"}});
  return glyph;
}

const Glyph& general() {
  static const Glyph glyph = pathGlyph(
      {{R::body, "M10.3 3h3.4l.5 2.4 1.7 1 2.3-.8 1.7 3-1.8 1.6v2l1.8 1.6-1.7 3-2.3-.8-1.7 1-.5 2.4h-3.4l-.5-2.4-1.7-1-2.3.8-1.7-3 "
                 "1.8-1.6v-2L3.9 8.6l1.7-3 2.3.8 1.7-1z"},
       {R::detail, "M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6z"}});
  return glyph;
}

const Glyph& disclaimer() {
  // The head across the handle, which runs down to the right; the block under it.
  static const Glyph glyph = pathGlyph({{R::body, "M10.56 4.9L13.1 7.44 7.44 13.1 4.9 10.56z"}, {R::line, "M10.27 10.27L19 19M13 21h8"}});
  return glyph;
}

const Glyph& developer() {
  static const Glyph glyph = pathGlyph({{R::body, "M7 5h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"},
                                        {R::detail, "M9.5 9.5h5v5h-5z"},
                                        {R::line, "M9 2v3M15 2v3M9 19v3M15 19v3M2 9h3M2 15h3M19 9h3M19 15h3"}});
  return glyph;
}

const Glyph& about() {
  static const Glyph glyph =
      pathGlyph({{R::body, "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18z"}, {R::detail, "M12 11v5.5M12 7.5v.1"}});
  return glyph;
}

}  // namespace ov::ToolsGlyphs
