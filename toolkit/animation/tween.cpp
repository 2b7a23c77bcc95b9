/*
 * Blends colours with each channel clamped to 0..1, so a t beyond either end still gives a valid
 * colour.
 */
#include "toolkit/animation/tween.h"

#include <algorithm>

namespace tk {

QColor lerpValue(const QColor& a, const QColor& b, double t) {
  auto ch = [t](double x, double y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
  return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
                          float(ch(a.blueF(), b.blueF())), float(ch(a.alphaF(), b.alphaF())));
}

}  // namespace tk
