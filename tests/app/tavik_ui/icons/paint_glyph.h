#pragma once

#include "app/tavik_ui/icons/glyph_painter.h"
#include "toolkit/painting/canvas.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace tavik {

// The glyph painted at `fill` in `color` on white, antialiased, `side` pixels square.
inline QImage paintGlyph(const ov::Glyph& glyph, double fill, QColor color, int side = 48) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  tk::PainterCanvas canvas(&painter, QRectF(image.rect()));
  GlyphPainter(glyph, fill, color).paint(canvas, QSizeF(side, side));
  painter.end();
  return image;
}

}  // namespace tavik
