/*
 * Builds a rounded, filled block in one of two forms: with a tap handler it is a press surface
 * wrapped as a single labelled button, and without one a painted shape behind the padded child.
 * Both forms take the same fill, shape and padding.
 */
#include "app/features/dashboard/ui/dashboard_block.h"

#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/semantics.h"

namespace ov {

namespace {

class ShapeFillPainter final : public tk::CustomPainter {
 public:
  ShapeFillPainter(tk::ShapeBorderRef shape, QColor color, tk::TextDirection direction)
      : _shape(std::move(shape)), _color(color), _direction(direction) {}
  void paint(tk::Canvas& canvas, QSizeF size) override {
    // A fully transparent fill would leave no mark, so the path is not built at all.
    if (_color.alpha() == 0) return;
    canvas.drawPath(_shape->getOuterPath(QRectF(QPointF(0, 0), size), _direction), tk::Paint::ofColor(_color));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ShapeFillPainter*>(&old);
    // The direction counts because the outline is resolved with it.
    return !o || o->_shape != _shape || o->_color != _color || o->_direction != _direction;
  }

 private:
  tk::ShapeBorderRef _shape;
  QColor _color;
  tk::TextDirection _direction;
};

}  // namespace

tk::WidgetRef dashboardPressable(tk::WidgetRef child, QColor fill, tk::ShapeBorderRef shape, tk::EdgeInsets padding,
                                 std::function<void()> onTap, const QString& label) {
  auto press = tk::make<tavik::PressSurface>(std::move(child));
  press->color = fill;
  press->shape = std::move(shape);
  press->look = tavik::PressLook::ink;
  press->padding = padding;
  // Copied here and moved only into the semantics below. Moving it at this point would leave the
  // accessibility tap without a handler.
  press->onPressed = onTap;
  tk::SemanticsProperties button;
  button.label = label;
  button.isButton = true;
  button.onTap = std::move(onTap);
  auto labelled = tk::make<tk::Semantics>(std::move(button), press);
  labelled->container = true;
  return labelled;
}

tk::WidgetRef DashboardBlock::build(tk::BuildContext& context) const {
  // A colour set on the block wins over the theme's block colour.
  const QColor fill = color.value_or(DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).block);
  const auto shape = tavik::AppShape::all(radius);
  if (onTap) return dashboardPressable(child, fill, shape, padding, onTap, semanticLabel);
  // The plain form adds no semantics, so semanticLabel takes effect only together with onTap.
  return tk::make<tk::CustomPaint>(std::make_shared<ShapeFillPainter>(shape, fill, tk::Directionality::of(context)),
                                   tk::make<tk::Padding>(padding, child));
}

}  // namespace ov
