#pragma once

#include "app/models/glyph.h"

#include <initializer_list>
#include <utility>

namespace ov {

// A glyph of SVG paths on the 24 grid, each stroked in its role, drawn in the order given.
Glyph pathGlyph(std::initializer_list<std::pair<GlyphRole, const char*>> paths);

}  // namespace ov
