#include "app/tavik_ui/shapes/motion.h"

#include <algorithm>
#include <cmath>

namespace tavik {

SpringCurve::SpringCurve(tk::SpringDescription spring, double span)
    : _span(span), _simulation(std::make_shared<tk::SpringSimulation>(spring, 0.0, 1.0, 0.0)),
      _residual(1.0 - _simulation->x(span)) {}

double SpringCurve::transformInternal(double t) const { return _simulation->x(_span * t) + _residual * t; }

const tk::SpringDescription& dropletSpring() {
  static const tk::SpringDescription spring{1, 165, 0.8 * 2 * std::sqrt(165.0 * 1.0)};
  return spring;
}

double adaptiveScaleOf(double textScale) { return 1 + (textScale - 1) / 2; }

double adaptiveSize(double v, double textScale) { return v * std::min(adaptiveScaleOf(textScale), 1.0); }

int64_t frameIntervalMicros(double refreshRate) {
  if (!(refreshRate > 0)) return 0;
  return int64_t(2000000.0 / refreshRate);
}

}  // namespace tavik
