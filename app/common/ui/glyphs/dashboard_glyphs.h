#pragma once

// The glyphs of this part of the dashboard's cards, on the kit's 24 grid.

#include "app/models/glyph.h"

namespace ov::DashboardGlyphs {

const Glyph& screenAndPhone();  // the intranet IP card
const Glyph& copy();
const Glyph& wifiWaves();       // allow LAN
const Glyph& gauge();           // network speed
const Glyph& arrowUp();         // upload
const Glyph& arrowDown();       // download
const Glyph& takeover();        // traffic takeover and the system proxy
const Glyph& shield();          // TUN
const Glyph& outbound();        // the outbound mode
const Glyph& ruleList();        // rule mode
const Glyph& globe();           // global mode
const Glyph& passThrough();     // direct mode

}  // namespace ov::DashboardGlyphs
