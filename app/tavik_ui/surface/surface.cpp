/*
 * Builds the kit's surfaces: colour schemes and themes for raised areas, a general surface with
 * fill, outline, shadow and clip, and a small inset box for a label. An elevated theme wraps its
 * subtree together with a marker, so descendants can ask whether they are inside one. The general
 * surface is assembled from the inside out, and that nesting decides what is clipped and what is
 * painted on top.
 */
#include "app/tavik_ui/surface/surface.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/text.h"

namespace tavik {

ColorScheme ElevatedSurfaceExt::elevated(const ColorScheme& s) {
  if (s.brightness != tk::Brightness::dark) return s;
  using ColorExtension::shiftTone;
  using ColorExtension::tone;
  // The tone distance by which roles without a direct successor are shifted. With a surface of
  // tone 6 and a container of tone 12 the step is 6.
  const double step = tone(s.surfaceContainer) - tone(s.surface);
  // Each role is read from the unchanged input, not from the copy, so the order of the assignments
  // below does not matter.
  ColorScheme e = s;
  e.surface = s.surfaceContainer;
  e.surfaceContainer = s.surfaceContainerHigh;
  e.surfaceContainerHigh = s.surfaceContainerHighest;
  // No role lies above the highest one, so the last gap is repeated: tones 17 and 22 lead to 27.
  e.surfaceContainerHighest = shiftTone(s.surfaceContainerHighest, tone(s.surfaceContainerHighest) - tone(s.surfaceContainerHigh));
  e.surfaceBright = shiftTone(s.surfaceBright, step);
  e.surfaceDim = shiftTone(s.surfaceDim, step);
  e.surfaceContainerLow = shiftTone(s.surfaceContainerLow, step);
  e.surfaceContainerLowest = shiftTone(s.surfaceContainerLowest, step);
  return e;
}

ThemeDataRef AppSurfaceThemeExt::elevated(const ThemeDataRef& theme) {
  // A theme without an elevated scheme comes back as the same object.
  if (!theme->elevatedColorScheme) return theme;
  return theme->copyWith(*theme->elevatedColorScheme);
}

QColor ChromeSurfaceExt::chromeSurface(const ColorScheme& s) {
  return s.brightness == tk::Brightness::dark ? s.surfaceContainerLow : s.surfaceContainerHighest;
}

namespace {
// A marker: it never makes its dependants rebuild (they follow the theme it wraps).
class _ElevatedSurfaceScope final : public tk::InheritedWidget {
 public:
  explicit _ElevatedSurfaceScope(tk::WidgetRef child) : tk::InheritedWidget(std::move(child)) {}
  bool updateShouldNotify(const tk::InheritedWidget&) const override { return false; }
};
}  // namespace

tk::WidgetRef ElevatedSurfaceTheme::build(tk::BuildContext& context) const {
  // The theme is read from above this widget, so a change there rebuilds the elevated copy as
  // well.
  return tk::make<_ElevatedSurfaceScope>(tk::make<Theme>(AppSurfaceThemeExt::elevated(Theme::of(context)), child));
}

bool ElevatedSurfaceTheme::isIn(tk::BuildContext& context) {
  // Looks the marker up without depending on it, so asking does not subscribe the caller to
  // rebuilds.
  return context.getInheritedWidgetOfExactType<_ElevatedSurfaceScope>() != nullptr;
}

ShapeSidePainter::ShapeSidePainter(tk::ShapeBorderRef shape, tk::TextDirection direction)
    : shape(std::move(shape)), direction(direction) {}

void ShapeSidePainter::paint(tk::Canvas& canvas, QSizeF size) {
  if (shape) shape->paint(canvas, QRectF(QPointF(), size), direction);
}

bool ShapeSidePainter::shouldRepaint(const tk::CustomPainter& old) const {
  auto* o = dynamic_cast<const ShapeSidePainter*>(&old);
  // Shapes are compared by value, so a new but equal shape object causes no repaint. A missing
  // shape on either side always repaints.
  return !o || !o->shape || !shape || !(*o->shape == *shape) || o->direction != direction;
}

tk::WidgetRef Surface::build(tk::BuildContext& context) const {
  const auto direction = tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr);
  auto text = tk::make<tk::DefaultTextStyle>(textStyle.value_or(AppTextStyleExt::of(AppTextStyle::subheadline, context)), child);
  tk::WidgetRef result = text;
  if (absorbsHits) {
    // Every position inside counts as a hit, so nothing painted behind receives it.
    result = tk::make<tk::RenderObjectBuilder<tk::RenderProxyBoxWithHitTestBehavior>>(
        [](tk::RenderProxyBoxWithHitTestBehavior& r) { r.setBehavior(tk::HitTestBehavior::opaque); }, result);
  }
  if (shape) {
    auto paint = tk::make<tk::CustomPaint>(nullptr, result);
    paint->foregroundPainter = std::make_shared<ShapeSidePainter>(shape, direction);
    result = paint;
  }
  const tk::BorderRadius radius = shape ? shape->borderRadius : tk::BorderRadius{};
  // Without a fill there is no decoration, so an elevation has no effect and only the clip is left
  // to apply.
  if (!color) {
    if (!shape || clipBehavior == tk::Clip::none) return result;
    return tk::ClipRSuperellipse(radius, result, clipBehavior);
  }
  tk::BoxDecoration d;
  d.color = *color;
  d.borderRadius = radius;
  d.shape = shape ? tk::BoxShape::superellipse : tk::BoxShape::rectangle;
  if (elevation > 0) {
    QColor shadow = shadowColor.value_or(BuildContextExtension::colorScheme(context).shadow);
    shadow.setAlphaF(float(shadow.alphaF() * 0.3));
    // An elevation of 4 gives a shadow 2 pixels down with a blur of 8, at 30% of the shadow
    // colour's own opacity.
    d.boxShadow.push_back(tk::BoxShadow{shadow, QPointF(0, elevation / 2), elevation * 2, 0});
  }
  // The clip goes around the child and its outline but inside the decoration, so the shadow
  // outside the shape is not cut off. Without a shape a plain rectangle clips.
  if (clipBehavior != tk::Clip::none)
    result = shape ? tk::ClipRSuperellipse(radius, result, clipBehavior) : tk::ClipRect(result, clipBehavior);
  return tk::make<tk::DecoratedBox>(d, result);
}

double InsetWell::radiusFor(double size) {
  const double third = size / 3;
  // Picks the largest step that fits into a third of the size: 72 gives 24, 50 gives 16, and 10
  // gives 0 as its third is below 4. The list must stay in descending order, because the first fit
  // wins.
  for (double r : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (third >= r) return r;
  return 0;
}

tk::WidgetRef InsetWell::build(tk::BuildContext& context) const {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  tk::TextStyle s = style;
  s.color = scheme.onSurfaceVariant;
  auto text = tk::make<tk::Text>(label, s);
  text->maxLines = 1;
  tk::BoxDecoration d;
  d.color = SurfaceLevelExt::colorOf(SurfaceLevel::inset, scheme);
  d.borderRadius = tk::BorderRadius::circular(radiusFor(size));
  d.shape = tk::BoxShape::superellipse;
  // The box keeps its square size whatever the label; a label too long for the padded space is
  // scaled down on its single line.
  return tk::make<tk::SizedBox>(size, size,
                                tk::make<tk::DecoratedBox>(d, tk::make<tk::Padding>(padding, tk::make<tk::Center>(tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, text)))));
}

}  // namespace tavik
