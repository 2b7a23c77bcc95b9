/*
 * Supplies corner shapes, spring timing and sizes that follow the text scale. The arithmetic sits
 * in functions of plain numbers, and the variants taking a context only read the text scale or
 * refresh rate and pass it on.
 */
#include "app/tavik_ui/shapes/motion.h"

#include <numbers>

#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace AppShape {
Ref all(double r) { return of(AppRadius::all(r)); }
Ref vertical(double top, double bottom) { return of(AppRadius::vertical(top, bottom)); }
Ref of(const tk::BorderRadius& radius) { return std::make_shared<tk::RoundedSuperellipseBorder>(radius); }
}  // namespace AppShape

SpringCurve::SpringCurve(tk::SpringDescription spring, double span)
    : _span(span), _simulation(std::make_shared<tk::SpringSimulation>(spring, 0.0, 1.0, 0.0)),
      _residual(1.0 - _simulation->x(span)) {}

double SpringCurve::transformInternal(double t) const { return _simulation->x(_span * t) + _residual * t; }

tk::SpringDescription durationSpring(tk::Duration duration, double bounce) {
  const double t = std::chrono::duration<double>(duration).count();
  const double stiffness = 4 * std::numbers::pi * std::numbers::pi / (t * t);
  const double ratio = bounce > 0 ? 1 - bounce : 1 / (1 + bounce);
  return tk::SpringDescription{1, stiffness, 2 * ratio * std::sqrt(stiffness)};
}

const tk::SpringDescription& dropletSpring() {
  static const tk::SpringDescription spring{1, 165, 0.8 * 2 * std::sqrt(165.0 * 1.0)};
  return spring;
}

double adaptiveScaleOf(double textScale) { return 1 + (textScale - 1) / 2; }

// The cap means sizes shrink with small text but never grow with large: 16 becomes 12 at a text
// scale of 0.5 and stays 16 at 1.5.
double adaptiveSize(double v, double textScale) { return v * std::min(adaptiveScaleOf(textScale), 1.0); }

int64_t frameIntervalMicros(double refreshRate) {
  // The negated test also catches NaN. A rate of 60 gives 33333, the fraction being cut off.
  if (!(refreshRate > 0)) return 0;
  return int64_t(2000000.0 / refreshRate);
}

namespace {
double textScaleOf(tk::BuildContext& context) { return tk::MediaQuery::textScalerOf(context).scale(1); }
}  // namespace

double _adaptiveScaleOf(tk::BuildContext& context) { return adaptiveScaleOf(textScaleOf(context)); }

double AdaptiveSizeExt::mAp(double v, tk::BuildContext& context) { return adaptiveSize(v, textScaleOf(context)); }

tk::EdgeInsets listHeaderPadding(double itemInset, double textScale) {
  const double s = std::min(adaptiveScaleOf(textScale), 1.0);
  // In the order left, top, right, bottom: an inset of 16 at text scale 0.5 gives 12, 26.25, 12
  // and 4.5.
  return tk::EdgeInsets{itemInset, 35, itemInset, 6} * s;
}

tk::EdgeInsets listHeaderPaddingOf(tk::BuildContext& context, double itemInset) {
  return listHeaderPadding(itemInset, textScaleOf(context));
}

tk::EdgeInsets baseInfoEdgeInsetsOf(tk::BuildContext& context) {
  return tk::EdgeInsets::all(AdaptiveSizeExt::mAp(16, context));
}

double _refreshRateOf(tk::BuildContext& context) {
  // The host window publishes its display's rate in the view's media data.
  if (!context.getInheritedWidgetOfExactType<tk::MediaQuery>()) return 0;
  return tk::MediaQuery::refreshRateOf(context);
}

tk::Duration frameIntervalOf(tk::BuildContext& context) {
  // The count is passed on as it is, so this depends on tk::Duration ticking in microseconds. A
  // rate of 0 gives a zero interval.
  return tk::Duration(frameIntervalMicros(_refreshRateOf(context)));
}

}  // namespace tavik
