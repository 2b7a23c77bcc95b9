#include "app/common/ui/icon_grid.h"

#include <cmath>

#include "app/common/ui/target_icon.h"
#include "app/models/path_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;
namespace {

using IconGridSizes = IconGridMetrics;

// The width across that the nearest icon grid scroll view gives its slivers.
class IconGridWidthScope final : public tk::InheritedWidget {
 public:
  IconGridWidthScope(double width, WidgetRef child) : tk::InheritedWidget(std::move(child)), width(width) {}
  double width;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const IconGridWidthScope&>(old).width != width;
  }
};

}  // namespace

int IconGridMetrics::columnsFor(double width) {
  if (!(width > 0)) return 1;
  // n cells and n-1 gaps fit when each cell is at most kMaxCellWidth: n >= (width + gap) / (cell + gap).
  return std::max(1, int(std::ceil((width + kSpacing) / (kMaxCellWidth + kSpacing) - 1e-9)));
}

const Glyph& iconGridCheckGlyph() {
  static const Glyph glyph = pathGlyph({{GlyphRole::line, "M6 12.5L10 16.5L18 8"}});
  return glyph;
}

WidgetRef SliverIconGrid::build(tk::BuildContext& context) const {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<IconGridWidthScope>();
  const double width = scope ? scope->width : 0;
  const double footnote = tavik::MeasureScope::of(context).textHeight(tavik::AppTextStyle::footnote);
  const tk::SliverGridGeometry geometry{IconGridSizes::columnsFor(width - 2 * inset),
                                        footnote + IconGridSizes::kCellBeyondLabel, IconGridSizes::kSpacing,
                                        IconGridSizes::kSpacing, inset};
  const QList<IconSetIcon> shown = icons;
  const QString current = selected;
  auto select = onSelect;
  auto remove = onDelete;
  return tk::make<tk::SliverGrid>(
      [shown, current, select, remove](tk::BuildContext&, int i) -> WidgetRef {
        const IconSetIcon& icon = shown[i];
        auto tile = tk::make<_IconTile>(icon, !current.isEmpty() && icon.url == current, tk::valueKey(i));
        if (select) tile->onTap = [select, icon] { select(icon); };
        if (remove) tile->onDelete = [remove, icon] { remove(icon); };
        return tile;
      },
      int(shown.size()), geometry);
}

WidgetRef _IconTile::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const QString label = icon.label();
  auto picture =
      tk::make<tk::SizedBox>(IconGridSizes::kIcon, IconGridSizes::kIcon, tk::make<CommonTargetIcon>(icon.url));
  auto press = tk::make<tavik::PressSurface>(tk::make<tk::Center>(picture));
  press->color = tavik::SurfaceLevelExt::colorOf(tavik::SurfaceContext::raisedSurfaceLevel(context), scheme);
  press->shape = tavik::AppShape::all(16);
  press->look = tavik::PressLook::ink;
  press->onPressed = onTap;
  WidgetRef surface = tk::make<tk::SizedBox>(IconGridSizes::kSurface, IconGridSizes::kSurface, press);
  if (selected) {
    auto check = tk::make<tavik::GlyphIcon>(iconGridCheckGlyph(), std::nullopt, 14.0, scheme.onPrimary);
    tk::BoxDecoration round;
    round.color = scheme.primary;
    round.shape = tk::BoxShape::circle;
    auto badge = tk::make<tk::Container>(tk::make<tk::Center>(check));
    badge->width = IconGridSizes::kBadge;
    badge->height = IconGridSizes::kBadge;
    badge->decoration = round;
    auto placed = tk::make<tk::Positioned>(badge);
    placed->top = -IconGridSizes::kBadgeOutset;
    placed->right = -IconGridSizes::kBadgeOutset;
    auto stack = tk::make<tk::Stack>(std::vector<WidgetRef>{surface, placed});
    stack->clipBehavior = tk::Clip::none;
    surface = tk::make<tk::SizedBox>(IconGridSizes::kSurface, IconGridSizes::kSurface, stack);
  }
  if (onDelete) {
    auto gestures = tk::make<tk::GestureDetector>(surface);
    gestures->onLongPress = onDelete;
    gestures->onSecondaryTap = onDelete;
    surface = gestures;
  }
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  style.color = scheme.onSurfaceVariant;
  auto text = tk::make<tk::Text>(label, style);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  text->textAlign = tk::TextAlign::center;
  auto column = tk::make<tk::Column>(std::vector<WidgetRef>{surface, text});
  column->spacing = IconGridSizes::kLabelGap;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::SemanticsProperties node;
  node.label = label;
  node.isButton = bool(onTap);
  node.isSelected = selected;
  node.onTap = onTap;
  auto labelled = tk::make<tk::Semantics>(std::move(node), tk::make<tk::ExcludeSemantics>(column));
  labelled->container = true;
  return tk::make<tavik::Tooltip>(label, labelled);
}

WidgetRef IconGridScrollView::build(tk::BuildContext&) const {
  const std::vector<WidgetRef> content = slivers;
  return tk::make<tk::LayoutBuilder>([content](tk::BuildContext&, const tk::BoxConstraints& constraints) -> WidgetRef {
    auto scrollable = tk::make<tk::Scrollable>(
        [content](tk::BuildContext&, tk::ScrollPosition& position) -> WidgetRef {
          return tk::make<tk::Viewport>(&position, content, tk::AxisDirection::down, 0.0);
        },
        nullptr, tk::make<tk::AlwaysScrollableScrollPhysics>());
    return tk::make<IconGridWidthScope>(constraints.maxWidth, scrollable);
  });
}

}  // namespace ov
