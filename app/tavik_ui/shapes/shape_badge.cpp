#include "app/tavik_ui/shapes/shape_badge.h"

#include "toolkit/widgets/basic.h"

namespace tavik {

tk::WidgetRef ShapeBadge::build(tk::BuildContext&) const {
  // The paint takes the size of its child box; one path per shape object through the cache.
  tk::WidgetRef box = child ? tk::make<tk::SizedBox>(size, size, tk::make<tk::Center>(child)) : nullptr;
  return tk::make<tk::CustomPaint>(std::make_shared<ShapePainter>(shapePathOf(shape), color, rotation, border),
                                   std::move(box));
}

}  // namespace tavik
