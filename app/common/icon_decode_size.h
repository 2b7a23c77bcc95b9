#pragma once

// The size a raster icon is decoded at: within a square of the icon box, keeping the aspect
// ratio, never enlarged.

#include <QSize>

namespace ov {

inline constexpr int kIconDecodeLimit = 48;  // device pixels

// Sides are rounded to the nearest pixel and kept at least 1; an empty source stays empty.
QSize iconDecodeSize(QSize source, int limit = kIconDecodeLimit);

}  // namespace ov
