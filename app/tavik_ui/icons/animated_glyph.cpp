/*
 * Animates an icon's fill and size as its selection changes, and draws the window-caption symbols.
 * One controller holds the fill and runs both ways; a second runs the pop, forward only. Both are
 * merged into one listenable, so a tick of either rebuilds just the scaled icon inside build()'s
 * AnimatedBuilder. The caption icon is separate: it resolves a colour and leaves the drawing to
 * its painter.
 */
#include "app/tavik_ui/icons/animated_glyph.h"

#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

#include <cmath>
#include <numbers>

namespace tavik {

namespace {
constexpr tk::Duration kFillDuration = std::chrono::milliseconds(350);
}

std::unique_ptr<tk::StateBase> AnimatedGlyph::createState() const { return std::make_unique<_AnimatedGlyphState>(); }

void _AnimatedGlyphState::initState() {
  _fill = std::make_shared<tk::AnimationController>(*this, kFillDuration);
  // The value is set, not animated, so an icon created selected appears full at once and without a
  // pop.
  _fill->setValue(widget().selected ? 1.0 : 0.0);
  _curvedFill = tk::curved(_fill, tk::Curves::easeInOutCubic);
  _pop = std::make_shared<tk::AnimationController>(*this, kFillDuration);
  _merged = tk::Listenable::merge({_curvedFill.get(), _pop.get()});
}

void _AnimatedGlyphState::didUpdateWidget(const tk::Widget& oldWidget) {
  const bool was = static_cast<const AnimatedGlyph&>(oldWidget).selected;
  if (was == widget().selected) return;
  if (!widget().selected) {
    // Deselecting only turns the fill back; a pop under way is left to finish.
    _fill->reverse();
    return;
  }
  _fill->forward();
  // A pop already running is not restarted.
  if (!_pop->isAnimating()) _pop->forward(0.0);
}

void _AnimatedGlyphState::dispose() {
  _merged.reset();
  _fill->stop();
  _pop->stop();
}

double _AnimatedGlyphState::scale() const {
  // The sine starts and ends at 0, so the size swells without a jump: pop 0.5 gives 1.1, pop 1
  // gives 1 again.
  return _pop->isAnimating() ? 1 + 0.1 * std::sin(std::numbers::pi * _pop->value()) : 1.0;
}

tk::WidgetRef _AnimatedGlyphState::build(tk::BuildContext&) {
  ov::Glyph glyph = widget().glyph;
  return tk::make<tk::AnimatedBuilder>(_merged, [this, glyph](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const double s = scale();
    return tk::make<tk::Transform>(QTransform::fromScale(s, s), tk::make<GlyphIcon>(glyph, fill()));
  });
}

void _CaptionGlyphPainter::paint(tk::Canvas& canvas, QSizeF size) {
  // Inset by half a pixel so 1-pixel lines fall on pixel centres.
  const QRectF r = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
  tk::Paint p = tk::Paint::ofColor(_color);
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = 1;
  p.strokeJoin = Qt::RoundJoin;
  switch (_glyph) {
    case CaptionGlyph::minimize: {
      // In a height of 10, y is 5.5, the middle of a pixel row; the flat cap keeps the line from
      // running past its ends.
      const double y = std::floor(size.height() / 2) + 0.5;
      p.strokeCap = Qt::FlatCap;
      canvas.drawLine(QPointF(r.left(), y), QPointF(r.right(), y), p);
      break;
    }
    case CaptionGlyph::maximize:
      canvas.drawPath(tk::superellipsePath(tk::RRect(r, tk::BorderRadius::circular(1))), p);
      break;
    case CaptionGlyph::restore: {
      // In a 10 by 10 box the front square spans 0.5 to 7.5 across and 2.5 to 9.5 down; the back
      // one, moved by (2, -2), spans 2.5 to 9.5 and 0.5 to 7.5, so the pair fills the box.
      const QRectF front = r.adjusted(0, 2, -2, 0);
      canvas.drawPath(tk::superellipsePath(tk::RRect(front, tk::BorderRadius::circular(1))), p);
      // The back square shows only outside the front one and half a pixel around it.
      QPainterPath outside;
      outside.addRect(QRectF(QPointF(), size).adjusted(-4, -4, 4, 4));
      QPainterPath cover;
      cover.addRect(front.adjusted(-0.5, -0.5, 0.5, 0.5));
      canvas.save();
      canvas.clipPath(outside.subtracted(cover), true);
      canvas.drawPath(tk::superellipsePath(tk::RRect(front.translated(2, -2), tk::BorderRadius::circular(1))), p);
      canvas.restore();
      break;
    }
    case CaptionGlyph::close:
      p.strokeCap = Qt::RoundCap;
      canvas.drawLine(r.topLeft(), r.bottomRight(), p);
      canvas.drawLine(r.topRight(), r.bottomLeft(), p);
      break;
  }
}

bool _CaptionGlyphPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const _CaptionGlyphPainter*>(&old);
  return !o || o->_glyph != _glyph || o->_color != _color;
}

tk::WidgetRef CaptionIcon::build(tk::BuildContext& context) const {
  const QColor color = IconTheme::of(context).color.value_or(Theme::of(context)->colorScheme.onSurface);
  return tk::make<tk::CustomPaint>(std::make_shared<_CaptionGlyphPainter>(glyph, color), nullptr, QSizeF(10, 10));
}

}  // namespace tavik
