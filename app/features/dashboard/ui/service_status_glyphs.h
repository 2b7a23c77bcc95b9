#pragma once

// The service status card's and sheet's glyphs on the kit's 24 grid.

#include "app/models/glyph.h"

namespace ov {

// Three sliders: "Manage services".
const Glyph& slidersGlyph();

}  // namespace ov
