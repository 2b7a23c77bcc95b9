/*
 * Reads the glass setting and group tag from the widgets above: of() and qualityOf() subscribe the
 * caller to the scope, while the group lookup does not.
 */
#include "app/tavik_ui/glass/glass_scope.h"

#include "toolkit/widgets/framework.h"

namespace tavik {

// Dependents are not told apart by field, so a caller of of() alone is also rebuilt when only the
// quality changes.
bool LiquidGlassScope::updateShouldNotify(const tk::InheritedWidget& old) const {
  const auto& o = static_cast<const LiquidGlassScope&>(old);
  return o.enabled != enabled || o.quality != quality;
}

bool LiquidGlassScope::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<LiquidGlassScope>();
  return scope && scope->enabled;
}

LiquidGlassQuality LiquidGlassScope::qualityOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<LiquidGlassScope>();
  return scope ? scope->quality : LiquidGlassQuality::ultra;
}

tk::WidgetRef LiquidGlassScope::forMode(LiquidGlassMode mode, tk::WidgetRef child) {
  // Mode none also stores standard quality, so qualityOf() alone cannot tell that glass is off.
  return tk::make<LiquidGlassScope>(mode != LiquidGlassMode::none,
                                    mode == LiquidGlassMode::ultra ? LiquidGlassQuality::ultra : LiquidGlassQuality::standard,
                                    std::move(child));
}

const void* LiquidGlassGroup::of(tk::BuildContext& context) {
  const auto* group = context.getInheritedWidgetOfExactType<LiquidGlassGroup>();
  return group ? group->tag : nullptr;
}

}  // namespace tavik
