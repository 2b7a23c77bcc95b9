#pragma once

// The glyphs of the proxies screens, on the 24 grid.

#include "app/models/glyph.h"

namespace ov {

const Glyph& lightningGlyph();
const Glyph& queuedClockGlyph();
const Glyph& pinGlyph();
const Glyph& crosshairGlyph();
const Glyph& checkCircleGlyph();
const Glyph& listPlusGlyph();

}  // namespace ov
