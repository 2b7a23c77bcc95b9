#pragma once

// The app's own glyphs, on the kit's 24 x 24 grid.

#include "app/models/glyph.h"

namespace ov::AppGlyphs {

// The start toggle: a play triangle at t = 0 morphing into two bars at t = 1, the whole symbol
// turned by t quarter turns about the centre. The morph stops at 0 and 1; the turn does not, so
// an overshooting animation turns past upright.
Glyph playPause(double t);

// A circle with an exclamation mark: the glyph of a failure.
Glyph alert();

}  // namespace ov::AppGlyphs
