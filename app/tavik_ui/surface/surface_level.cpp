/*
 * Passes a depth level down the widget tree and turns it into a background colour.
 * SurfaceScope::build puts the level into an inherited value, SurfaceScope::of reads the nearest
 * one and colorOf maps it to a scheme role. Computing a raised level declares nothing: whoever
 * paints it has to wrap its child in a SurfaceScope, or nested areas start again from the old
 * level.
 */
#include "app/tavik_ui/surface/surface_level.h"

namespace tavik {

namespace {
// Its own value type, so the lookup by exact type finds only surface scopes.
struct _SurfaceLevelValue {
  SurfaceLevel level = SurfaceLevel::page;
  bool operator==(const _SurfaceLevelValue&) const = default;
};
using _SurfaceLevelScope = tk::InheritedValue<_SurfaceLevelValue>;
}  // namespace

QColor SurfaceLevelExt::colorOf(SurfaceLevel level, const ColorScheme& s) {
  const bool dark = s.brightness == tk::Brightness::dark;
  switch (level) {
    case SurfaceLevel::page: return dark ? s.surface : s.surfaceContainer;
    case SurfaceLevel::card: return dark ? s.surfaceContainer : s.surfaceBright;
    // In a light scheme block has the same colour as page, with card on surfaceBright between
    // them.
    case SurfaceLevel::block: return dark ? s.surfaceContainerHigh : s.surfaceContainer;
    case SurfaceLevel::inset: return s.surfaceContainerHighest;
  }
  // Reached only by a value outside the enumerators.
  return s.surfaceContainerHighest;
}

SurfaceLevel SurfaceLevelExt::raised(SurfaceLevel level) {
  switch (level) {
    case SurfaceLevel::page: return SurfaceLevel::card;
    case SurfaceLevel::card: return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset: return SurfaceLevel::inset;
  }
  return SurfaceLevel::inset;
}

tk::WidgetRef SurfaceScope::build(tk::BuildContext&) const {
  return tk::make<_SurfaceLevelScope>(_SurfaceLevelValue{level}, child);
}

SurfaceLevel SurfaceScope::of(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_SurfaceLevelScope>();
  return scope ? scope->value.level : SurfaceLevel::page;
}

SurfaceLevel SurfaceContext::raisedSurfaceLevel(tk::BuildContext& context) {
  return SurfaceLevelExt::raised(SurfaceScope::of(context));
}

}  // namespace tavik
