#pragma once
#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/widgets/inherited.h"

namespace tavik {

// The four depths every painted area sits on, from the window background down into a card.
enum class SurfaceLevel { page, card, block, inset };

namespace SurfaceLevelExt {
// The background colour of a level, chosen by the scheme's brightness.
QColor colorOf(SurfaceLevel level, const ColorScheme& scheme);
// One step up: page → card → block → inset, which stays.
SurfaceLevel raised(SurfaceLevel level);
}  // namespace SurfaceLevelExt

// Declares the surface level of a subtree.
class SurfaceScope final : public tk::StatelessWidget {
 public:
  SurfaceScope(SurfaceLevel level, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), level(level), child(std::move(child)) {}
  SurfaceLevel level;
  tk::WidgetRef child;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  // The level of the nearest scope (the caller rebuilds when it changes); `page` when none.
  static SurfaceLevel of(tk::BuildContext& context);
};

namespace SurfaceContext {
// The level one step above the context's own.
SurfaceLevel raisedSurfaceLevel(tk::BuildContext& context);
}

}  // namespace tavik
