#pragma once

// The outbound card's glyphs on the kit's 24 grid.

#include "app/models/glyph.h"

namespace ov {

// A frame with a pulse line through it: the status card's title glyph.
const Glyph& statusPulseGlyph();
// Three arcs, a dot and a slash: the proxy is suspended.
const Glyph& networkOffGlyph();

}  // namespace ov
