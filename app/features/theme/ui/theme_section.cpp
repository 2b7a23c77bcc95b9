/*
 * Builds the theme page's two frames: themeSection stacks a header over a body inside the page
 * insets, and themePanel puts a child on a raised surface.
 */
#include "app/features/theme/ui/theme_section.h"

#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef themePanel(tk::BuildContext& context, double radius, tk::WidgetRef child) {
  // The level is worked out once and used twice: for the fill colour, and for the SurfaceScope, so
  // that a panel nested in `child` is raised from this level and not from the outer one.
  const tavik::SurfaceLevel level = tavik::SurfaceContext::raisedSurfaceLevel(context);
  auto surface = tk::make<tavik::Surface>(std::move(child));
  surface->color = tavik::SurfaceLevelExt::colorOf(level, tavik::BuildContextExtension::colorScheme(context));
  surface->shape = tavik::AppShape::all(radius);
  surface->clipBehavior = tk::Clip::antiAlias;
  return tk::make<tavik::SurfaceScope>(level, surface);
}

tk::WidgetRef themeSection(tk::BuildContext& context, const tavik::Info& header, std::vector<tk::WidgetRef> actions,
                           tk::WidgetRef body) {
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<tavik::InfoHeader>(header, std::move(actions)), std::move(body)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return tk::make<tk::Padding>(tavik::ListInsets::of(context).page(), column);
}

}  // namespace ov
