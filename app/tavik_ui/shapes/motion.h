#pragma once
#include "toolkit/animation/curves.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/foundation/time.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/framework.h"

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

// The kit's corner form: rounded superellipses with no side, so they only outline and clip.
namespace AppShape {
using Ref = std::shared_ptr<const tk::RoundedSuperellipseBorder>;
Ref all(double r);
Ref vertical(double top, double bottom);
Ref of(const tk::BorderRadius& radius);
}  // namespace AppShape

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
// A spring given by a perceived duration and a bounce: mass 1, stiffness 4π²/T², damping ratio
// 1 − bounce above 0 and 1 / (1 + bounce) otherwise (bounce 0 is critically damped).
tk::SpringDescription durationSpring(tk::Duration duration, double bounce = 0);

// The adaptive scale: the text scale followed at half strength.
double adaptiveScaleOf(double textScale);
// v times the adaptive scale capped at 1.
double adaptiveSize(double v, double textScale);
// Two display frames, in whole microseconds; zero when the rate is not above 0.
int64_t frameIntervalMicros(double refreshRate);

// The same, read from the context's view: its text scaler applied to 1 and its display's rate.
double _adaptiveScaleOf(tk::BuildContext& context);
namespace AdaptiveSizeExt {
double mAp(double v, tk::BuildContext& context);
}
// A list section header's padding: the list insets' item inset left and right (the caller
// passes the context's one), top 35, bottom 6, all times the adaptive scale capped at 1.
tk::EdgeInsets listHeaderPadding(double itemInset, double textScale);
tk::EdgeInsets listHeaderPaddingOf(tk::BuildContext& context, double itemInset);
// 16 on every side through `mAp`.
tk::EdgeInsets baseInfoEdgeInsetsOf(tk::BuildContext& context);
// 0 without a view above the context.
double _refreshRateOf(tk::BuildContext& context);
tk::Duration frameIntervalOf(tk::BuildContext& context);

}  // namespace tavik
