/*
 * Builds the card from the inside out: padded content, then the optional outline, the card colour
 * under a clip, and the shadows behind it all. One shape, taken from the density, serves the press
 * surface, outline, clip and shadows, so their edges coincide. The shadows are painted outside the
 * clip, which would otherwise cut them off.
 */
#include "app/features/dashboard/ui/dashboard_card.h"

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/card_shadow_painter.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

// Strokes the card's outline over its content.
class OutlinePainter final : public tk::CustomPainter {
 public:
  OutlinePainter(tk::ShapeBorderRef shape, tk::BorderSide side, tk::TextDirection direction)
      : _shape(std::move(shape)), _side(side), _direction(direction) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    if (_side.width <= 0) return;
    // Inside the edge, so the stroke stays within the card's clip.
    const double inset = _side.width / 2;
    // For a side of width 2 on a 100 × 50 card the path runs round a 98 × 48 rectangle at (1, 1),
    // and the stroke covers the outermost 2 units.
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
    tk::Paint p = tk::Paint::ofColor(_side.color);
    p.style = tk::PaintingStyle::stroke;
    p.strokeWidth = _side.width;
    canvas.drawPath(_shape->getOuterPath(r, _direction), p);
  }
  // The shapes are compared by value, so a rebuild that makes an equal shape does not repaint the
  // outline.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const OutlinePainter*>(&old);
    return !o || !(*o->_shape == *_shape) || !(o->_side == _side) || o->_direction != _direction;
  }

 private:
  tk::ShapeBorderRef _shape;
  tk::BorderSide _side;
  tk::TextDirection _direction;
};

}  // namespace

tk::WidgetRef DashboardCard::build(tk::BuildContext& context) const {
  const DashboardDensity density = DashboardDensityScope::of(context);
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const DashboardColors colors = DashboardColors::of(scheme);
  const tk::TextDirection direction = tk::Directionality::of(context);
  const auto shape = tavik::AppShape::all(dashboardCardRadius(density));
  const DashboardPadding byDensity = dashboardCardPadding(density);
  // A given padding replaces the density's on both axes; the two are not merged.
  const tk::EdgeInsets inner = padding.value_or(tk::EdgeInsets::symmetric(byDensity.horizontal, byDensity.vertical));

  tk::WidgetRef content;
  if (onTap) {
    // Transparent, because the card colour is painted once by the coloured box below, for both
    // kinds of content.
    content = dashboardPressable(child, Qt::transparent, shape, inner, onTap, semanticLabel);
  } else {
    auto labelled = tk::make<tk::Semantics>(tk::SemanticsProperties{.label = semanticLabel},
                                            tk::make<tk::Padding>(inner, child));
    labelled->container = true;
    content = labelled;
  }
  if (side) {
    auto outlined = tk::make<tk::CustomPaint>(nullptr, content);
    // A foreground painter draws after its child, which keeps the outline visible over content
    // that fills the card.
    outlined->foregroundPainter = std::make_shared<OutlinePainter>(shape, *side, direction);
    content = outlined;
  }
  // The colour fills a plain rectangle, so the clip is what rounds the card. For that reason a
  // clip behaviour of none still clips, with antialiasing.
  auto clipped = tk::make<tk::ClipShape>(tk::RenderClip::Kind::path, tk::ColoredBox(colors.card, content),
                                         tk::BorderRadius{}, clipBehavior == tk::Clip::none ? tk::Clip::antiAlias : clipBehavior);
  clipped->clipper = [shape, direction](QSizeF size) { return shape->getOuterPath(QRectF(QPointF(0, 0), size), direction); };
  // The painter keeps this address after build returns, so e1 has to return a reference to storage
  // that outlives the painter.
  const auto* shadows = &DashboardShadows::e1(scheme.brightness);
  // The content repaints on its own: a figure that changes every second leaves the large blurred
  // shadows as they were painted.
  return tk::make<tk::CustomPaint>(
      std::make_shared<CardShadowPainter>(shape, shadows, colors.card.alpha() == 255, direction), tk::make<tk::RepaintBoundary>(clipped));
}

}  // namespace ov
