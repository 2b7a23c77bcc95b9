/*
 * Shows a text as a QR code, or as plain selectable text when encoding fails. The build encodes
 * once and shares the matrix with a layout builder, which sizes a square card and gives the matrix
 * to the painter.
 */
#include "app/common/ui/qr_code_view.h"

#include "app/tavik_ui/selection/selectable_text.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/semantics.h"

#include <QPainterPath>

#include <algorithm>

namespace ov {

// Runs the same full encoding as build(), so the two agree on which texts fit.
bool QrCodeView::fits(const QString& text) { return QrMatrix::encode(text).has_value(); }

tk::WidgetRef QrCodeView::build(tk::BuildContext&) const {
  std::optional<QrMatrix> encoded = QrMatrix::encode(text);
  if (!encoded) {
    auto plain = tk::make<tavik::SelectableText>(text);
    plain->textAlign = tk::TextAlign::center;
    return plain;
  }
  // A new layout reuses this matrix object and so needs no repaint, while each rebuild of the
  // widget encodes a new one.
  auto matrix = std::make_shared<const QrMatrix>(std::move(*encoded));
  const double limit = maxWidth;
  auto square = tk::make<tk::LayoutBuilder>([matrix, limit](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const double side = std::min(limit, c.maxWidth);
    tk::BoxDecoration card;
    card.color = QColor(Qt::white);
    card.borderRadius = tk::BorderRadius::circular(kRadius);
    card.shape = tk::BoxShape::superellipse;
    auto code = tk::make<tk::CustomPaint>(std::make_shared<_QrPainter>(matrix));
    return tk::make<tk::SizedBox>(side, side, tk::make<tk::DecoratedBox>(card, code));
  });
  tk::SemanticsProperties image;
  image.label = text;
  auto semantics = tk::make<tk::Semantics>(image, square);
  semantics->container = true;
  // Assistive technology gets one node labelled with the encoded text, without the drawing's own
  // semantics.
  semantics->excludeChildren = true;
  return semantics;
}

void _QrPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const int n = matrix->size();
  // A matrix of 21 modules in a 290 square gives 290 / 29 = 10 per module, and module (0, 0)
  // starts at 40, after the four quiet ones.
  const double m = std::min(size.width(), size.height()) / (n + 8);
  QPainterPath path;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      if (matrix->isDark(r, c)) path.addRect(QRectF((c + 4) * m, (r + 4) * m, m, m));
  // Where rectangles overlap, winding keeps the area filled; the path's default odd-even rule
  // would leave it blank.
  path.setFillRule(Qt::WindingFill);
  tk::Paint black;
  black.color = QColor(Qt::black);
  canvas.drawPath(path, black);
}

bool _QrPainter::shouldRepaint(const tk::CustomPainter& old) const {
  auto* o = dynamic_cast<const _QrPainter*>(&old);
  return !o || o->matrix != matrix;
}

}  // namespace ov
