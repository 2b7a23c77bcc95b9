#include "app/models/path_glyph.h"

namespace ov {

Glyph pathGlyph(std::initializer_list<std::pair<GlyphRole, const char*>> paths) {
  Glyph glyph;
  for (const auto& [role, data] : paths) glyph.shapes.append(GlyphPath{role, false, QString::fromLatin1(data)});
  return glyph;
}

}  // namespace ov
