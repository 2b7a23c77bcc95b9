#pragma once

// The live status button's and cards' glyphs, on the 24 grid.

#include "app/models/glyph.h"

namespace ov {

const Glyph& liveAlertGlyph();        // a circle with a vertical bar and a dot
const Glyph& liveCheckGlyph();        // a check mark
const Glyph& liveCheckCircleGlyph();  // a check mark in a circle
const Glyph& livePuzzleGlyph();       // a puzzle piece
const Glyph& liveDevicesGlyph();      // a screen and a phone
const Glyph& liveCoreChipGlyph();     // a chip with its pins

}  // namespace ov
