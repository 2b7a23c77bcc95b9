#pragma once

// The leading glyphs of the tools page's rows, on the 24 grid.

#include "app/models/glyph.h"

namespace ov::ToolsGlyphs {

const Glyph& language();    // a speech bubble holding the letter A
const Glyph& theme();       // a paintbrush
const Glyph& backup();      // a cloud with a circular arrow
const Glyph& advanced();    // a wrench
const Glyph& general();     // a gear
const Glyph& disclaimer();  // a gavel
const Glyph& developer();   // a chip
const Glyph& about();       // the letter i in a circle

}  // namespace ov::ToolsGlyphs
