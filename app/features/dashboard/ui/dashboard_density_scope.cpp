/*
 * Both lookups register the calling context as a dependent, so a changed density or scale rebuilds
 * it.
 */
#include "app/features/dashboard/ui/dashboard_density_scope.h"

namespace ov {

bool DashboardDensityScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  // The cast is unchecked: it relies on the framework passing the earlier widget of this same
  // type.
  const auto& o = static_cast<const DashboardDensityScope&>(old);
  return o.density != density || o.scale != scale;
}

DashboardDensity DashboardDensityScope::of(tk::BuildContext& context) {
  const auto* s = context.dependOnInheritedWidgetOfExactType<DashboardDensityScope>();
  return s ? s->density : DashboardDensity::mobile;
}

double DashboardDensityScope::scaleOf(tk::BuildContext& context) {
  const auto* s = context.dependOnInheritedWidgetOfExactType<DashboardDensityScope>();
  return s ? s->scale : 1.0;
}

}  // namespace ov
