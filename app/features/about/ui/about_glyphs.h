#pragma once

// The glyphs of the about page, on the 24 grid.

#include "app/models/glyph.h"

namespace ov::AboutGlyphs {

const Glyph& appMark();   // a shield with a path through it, the program's mark
const Glyph& refresh();   // a circular arrow
const Glyph& channel();   // two stacked layers
const Glyph& source();    // angle brackets
const Glyph& project();   // a branching path
const Glyph& core();      // a cube
const Glyph& outside();   // an arrow leaving a box

}  // namespace ov::AboutGlyphs
