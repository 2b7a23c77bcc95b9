#pragma once

#include "app/features/dashboard/dashboard_density.h"
#include "toolkit/widgets/inherited.h"

namespace ov {

// Placed by the dashboard over its whole layout: the density its cards lay out in and the
// text-scale factor (at least 1). Dependents rebuild when either differs from the last scope's.
class DashboardDensityScope final : public tk::InheritedWidget {
 public:
  DashboardDensityScope(DashboardDensity density, double scale, tk::WidgetRef child)
      : tk::InheritedWidget(std::move(child)), density(density), scale(scale) {}
  DashboardDensity density;
  double scale;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override;
  // The nearest scope's density, mobile outside any scope.
  static DashboardDensity of(tk::BuildContext& context);
  // The nearest scope's factor, 1 outside any scope.
  static double scaleOf(tk::BuildContext& context);
};

}  // namespace ov
