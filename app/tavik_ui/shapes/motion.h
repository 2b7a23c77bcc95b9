#pragma once
#include "toolkit/animation/curves.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/painting/geometry.h"

#include <cstdint>
#include <memory>

namespace tavik {

// Circular corner radii in logical pixels.
namespace AppRadius {
inline tk::BorderRadius all(double r) { return tk::BorderRadius::circular(r); }
inline tk::BorderRadius vertical(double top, double bottom) {
  return tk::BorderRadius::vertical(tk::Radius::circular(top), tk::Radius::circular(bottom));
}
}  // namespace AppRadius

// A spring's travel from 0 to 1 sampled over `span` seconds, corrected linearly so that it ends
// exactly at 1.
class SpringCurve final : public tk::Curve {
 public:
  SpringCurve(tk::SpringDescription spring, double span);
  double transformInternal(double t) const override;

 private:
  double _span;
  std::shared_ptr<tk::SpringSimulation> _simulation;
  double _residual;
};

// Mass 1, stiffness 165, damping ratio 0.8.
const tk::SpringDescription& dropletSpring();

// The adaptive scale: the text scale followed at half strength.
double adaptiveScaleOf(double textScale);
// v times the adaptive scale capped at 1.
double adaptiveSize(double v, double textScale);
// Two display frames, in whole microseconds; zero when the rate is not above 0.
int64_t frameIntervalMicros(double refreshRate);

}  // namespace tavik
