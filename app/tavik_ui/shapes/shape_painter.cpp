#include "app/tavik_ui/shapes/shape_painter.h"

namespace tavik {

void ShapePainter::paint(tk::Canvas& canvas, QSizeF size) const {
  canvas.save();
  canvas.translate(size.width() / 2, size.height() / 2);
  canvas.rotate(_rotation);
  canvas.scale(size.width(), size.height());
  canvas.translate(-0.5, -0.5);
  canvas.drawPath(*_path, tk::Paint::ofColor(_color));
  if (_border && _border->width > 0 && size.width() > 0) {
    // The path is in unit space here, so the stroke width is a fraction of the drawn size. An
    // inside or outside alignment is approximated by clipping to, or excluding, the shape.
    tk::Paint stroke = tk::Paint::ofColor(_border->color);
    stroke.style = tk::PaintingStyle::stroke;
    stroke.strokeWidth = _border->width / size.width() * (_border->strokeAlign == 0 ? 1 : 2);
    canvas.save();
    if (_border->strokeAlign < 0) canvas.clipPath(*_path);
    canvas.drawPath(*_path, stroke);
    canvas.restore();
  }
  canvas.restore();
}

bool ShapePainter::shouldRepaint(const ShapePainter& old) const {
  return !(old._path == _path && old._color == _color && old._rotation == _rotation && old._border == _border);
}

}  // namespace tavik
