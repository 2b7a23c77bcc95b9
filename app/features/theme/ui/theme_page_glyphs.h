#pragma once

// The header glyphs of the theme page's sections, on the 24 grid.

#include "app/models/glyph.h"

namespace ov::ThemePageGlyphs {

const Glyph& sun();           // theme mode
const Glyph& monitor();       // pure black
const Glyph& layers();        // bottom bar: stacked layers
const Glyph& motionCircle();  // tab animation: a circle with motion lines
const Glyph& drop();          // liquid glass
const Glyph& dots();          // sidebar: a pattern of dots
const Glyph& textSize();      // text scaling: a large and a small letter
const Glyph& letterA();       // font family

}  // namespace ov::ThemePageGlyphs
