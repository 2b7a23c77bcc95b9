/*
 * Finds the nearest scope of each kind through the inherited-widget lookup, which also makes the
 * calling context rebuild when that scope notifies.
 */
#include "app/tavik_ui/scaffold/inset_scopes.h"

namespace tavik {

std::optional<double> TopInsetScope::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<TopInsetScope>();
  return scope ? scope->inset : std::nullopt;
}

double BottomInsetScope::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<BottomInsetScope>();
  return scope ? scope->inset : 0.0;
}

}  // namespace tavik
