#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace ov::testing {

// The largest difference of any channel, alpha included, between two images of one size (read
// as ARGB through QImage::pixel).
inline int worstDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

}  // namespace ov::testing
