/*
 * Draws a check mark whose look depends on a single progress value, and wraps it in a press area
 * and semantics. Checkbox::build() nests the layers; the state of _AnimatedCheck turns a changed
 * value into a running animation, and each tick makes a new _CheckPainter with the current
 * progress. A press only calls onChanged, so the mark moves once the owner rebuilds the checkbox
 * with the new value.
 */
#include "app/tavik_ui/controls/checkbox.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/curves.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

namespace {

// Multiplies the alpha the colour already has: half of a half-transparent colour is a quarter.
QColor scaledAlpha(QColor c, double f) {
  c.setAlphaF(float(c.alphaF() * f));
  return c;
}

class _AnimatedCheckState final : public tk::State<_AnimatedCheck> {
 public:
  void initState() override {
    // Starts at the end that fits the value, so a box first shown checked appears complete,
    // without an animation.
    _t = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, widget().value ? 1.0 : 0.0);
  }
  void didUpdateWidget(const tk::Widget& old) override {
    // A rebuild with the same value must not restart or disturb an animation under way.
    if (static_cast<const _AnimatedCheck&>(old).value == widget().value) return;
    _t->animateTo(widget().value ? 1.0 : 0.0, BuildContextExtension::motionDuration(context(), 150ms), tk::Curves::easeOut);
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    // The colours are captured by copy outside the animated part, so a tick only makes a new
    // painter; a new scheme arrives through the next build().
    return tk::make<tk::AnimatedBuilder>(_t, [this, scheme](tk::BuildContext&, tk::WidgetRef) -> tk::WidgetRef {
      auto painter = std::make_shared<_CheckPainter>(_t->value(), scheme.primary, scheme.onSurfaceVariant, scheme.onPrimary);
      return tk::make<tk::CustomPaint>(painter, nullptr, QSizeF(18, 18));
    });
  }

 private:
  tk::AnimationControllerRef _t;
};

}  // namespace

std::unique_ptr<tk::StateBase> _AnimatedCheck::createState() const { return std::make_unique<_AnimatedCheckState>(); }

// Walks along the two legs of the check until the asked length is used up. At side 18 the legs are
// about 5.1 and 10.0 long; a fraction of 0.5 gives 7.5, which is the whole first leg and about 24%
// of the second.
QPainterPath _CheckPainter::checkPath(double s, double fraction) {
  const QPointF points[] = {{0.22 * s, 0.52 * s}, {0.42 * s, 0.72 * s}, {0.78 * s, 0.30 * s}};
  const double first = std::hypot(points[1].x() - points[0].x(), points[1].y() - points[0].y());
  const double second = std::hypot(points[2].x() - points[1].x(), points[2].y() - points[1].y());
  double left = std::clamp(fraction, 0.0, 1.0) * (first + second);
  QPainterPath path(points[0]);
  if (left <= first) {
    // The test for a zero length avoids dividing by zero when the side is 0.
    path.lineTo(points[0] + (points[1] - points[0]) * (first > 0 ? left / first : 0));
    return path;
  }
  path.lineTo(points[1]);
  left -= first;
  path.lineTo(points[1] + (points[2] - points[1]) * (second > 0 ? left / second : 0));
  return path;
}

void _CheckPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const double s = size.width(), a = progress;
  tk::Paint p;
  // Between the ends both shapes are drawn: at progress 0.25 the ring keeps 75% of its alpha and
  // the disc has 25%. At 1 the ring is skipped, at 0 the disc and check.
  if (a < 1) {
    p.style = tk::PaintingStyle::stroke;
    p.strokeWidth = 2;
    p.color = scaledAlpha(ring, 1 - a);
    // Inset by 1, half the stroke width, so the ring's outer edge stays inside the box.
    canvas.drawOval(QRectF(1, 1, s - 2, s - 2), p);
  }
  if (a <= 0) return;
  // A fresh paint drops the ring's stroke settings, so the disc is filled.
  p = tk::Paint();
  p.color = scaledAlpha(fill, a);
  canvas.drawOval(QRectF(0, 0, s, s), p);
  p = tk::Paint();
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = 2;
  p.strokeCap = Qt::SquareCap;
  p.color = check;
  canvas.drawPath(checkPath(s, a), p);
}

bool _CheckPainter::shouldRepaint(const tk::CustomPainter& oldBase) const {
  const auto& old = static_cast<const _CheckPainter&>(oldBase);
  // Every build makes a new painter, so comparing the fields is what spares a repaint when nothing
  // visible changed.
  return old.progress != progress || old.fill != fill || old.ring != ring || old.check != check;
}

tk::WidgetRef Checkbox::build(tk::BuildContext&) const {
  auto check = tk::make<tk::RepaintBoundary>(tk::make<_AnimatedCheck>(value));  // its frames repaint it alone
  // The 18 wide mark sits centred in a 40 wide press area, which sits centred in the 48 wide box
  // below. The corner radius of 20 is half the press area's side.
  auto region = tk::make<PressRegion>(tk::make<tk::SizedBox>(40, 40, tk::make<tk::Center>(check)));
  region->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(20));
  region->excludeSemantics = true;
  // Without onChanged no press handler is set. The handler holds copies, so it does not depend on
  // this widget staying alive; two presses before a rebuild ask for the same value.
  if (onChanged) region->onPressed = [onChanged = onChanged, value = value] { onChanged(!value); };
  ControlSemanticsData semantics;
  semantics.isSelected = value;  // checked, never mixed
  semantics.isFocusable = true;
  return tk::make<ControlSemantics>(semantics, tk::make<tk::SizedBox>(48, 48, tk::make<tk::Center>(region)));
}

}  // namespace tavik
