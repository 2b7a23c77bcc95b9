#pragma once
#include <QImage>
#include <QRect>
#include <array>

namespace tk {

// The radii of three box passes whose combined variance is that of a Gaussian of `sigma`
// (all 0 when the blur is too small to show).
std::array<int, 3> boxBlurRadii(double sigma);

// Blurs `area` of a premultiplied ARGB32 image in place with three box passes along each axis,
// approximating a Gaussian of `sigma` pixels; beyond the area's edges its edge pixels repeat
// (clamped edges), and nothing outside the area is read or written.
void boxBlurArea(QImage& image, const QRect& area, double sigma);

}  // namespace tk
