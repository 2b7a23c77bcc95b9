/*
 * Draws a simplified app page out of plain shapes. The paint method picks the page, draws its
 * title and action dots, then its body, with positions given in units and turned into canvas
 * coordinates by one helper. Horizontal extents mostly follow the page's column count while
 * vertical positions are fixed, so a body can run past the bottom of the page. Nothing here clips
 * to the page, which leaves that to the caller. The colours are held by reference and must outlive
 * the sketch.
 */
#include "app/features/theme/ui/mini_page_sketch.h"

#include "app/tavik_ui/surface/surface_level.h"

#include <QPainterPath>

#include <array>
#include <cmath>

namespace ov {

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.4 gives 0.2.
QColor sketchAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
  return c;
}

}  // namespace

_SketchInks::_SketchInks(const tavik::ColorScheme& scheme)
    : card(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::card, scheme)),
      inset(tavik::SurfaceLevelExt::colorOf(tavik::SurfaceLevel::inset, scheme)),
      ink(sketchAlpha(scheme.onSurface, 0.72)),
      faintInk(sketchAlpha(scheme.onSurfaceVariant, 0.40)),
      faintestInk(sketchAlpha(scheme.onSurfaceVariant, 0.16)),
      primary(scheme.primary),
      onPrimary(scheme.onPrimary) {}

// The steps must stay in descending order, as the first that fits is returned. With u = 4.8 and e
// = 3.2 the wanted radius is 5.12, which gives 4; with u = 2 and e = 5 it is 3.33, which gives 0,
// a square corner.
double _PageSketch::cornerRadius(double u, double e) {
  static constexpr std::array<double, 7> kSteps{28, 24, 20, 16, 8, 4, 0};
  const double wanted = u * e / 3;
  for (double step : kSteps)
    if (step <= wanted) return step;
  return 0;
}

// With u = 4.8 and the page's left edge at 7.2, x = 1 lands at 7.2 + 4.8 = 12.
QRectF _PageSketch::at(double x, double y, double w, double h) const {
  return QRectF(_rect.left() + x * _u, _rect.top() + y * _u, w * _u, h * _u);
}

// The extent e only selects the corner step and need not match the drawn height; 0 gives square
// corners.
void _PageSketch::block(double x, double y, double w, double h, const QColor& color, double e) {
  _canvas.drawRRect(tk::RRect(at(x, y, w, h), tk::BorderRadius::circular(cornerRadius(_u, e))), tk::Paint::ofColor(color));
}

void _PageSketch::pill(double x, double y, double w, double h, const QColor& color) {
  _canvas.drawRRect(tk::RRect(at(x, y, w, h), tk::BorderRadius::circular(h * _u / 2)), tk::Paint::ofColor(color));
}

void _PageSketch::dot(double cx, double cy, double diameter, const QColor& color) {
  _canvas.drawOval(at(cx - diameter / 2, cy - diameter / 2, diameter, diameter), tk::Paint::ofColor(color));
}

void _PageSketch::paint(_MiniPage page) {
  // A value outside the four pages matches no case and draws nothing.
  switch (page) {
    case _MiniPage::dashboard:
      header(1);
      dashboard();
      break;
    case _MiniPage::proxies:
      header(2);
      proxies();
      break;
    case _MiniPage::profiles:
      header(2);
      profiles();
      break;
    case _MiniPage::tools:
      header(0);
      tools();
      break;
  }
}

void _PageSketch::header(int actions) {
  pill(0, 0.45, 7, 1.1, _inks.ink);
  for (int i = 0; i < actions; ++i) {
    // Counts from the right edge: on a page 17 units wide the centres are 16 and 13.6. A dot is 2
    // wide, so the first touches the edge and a gap of 0.4 separates the two.
    const double cx = _columns - 1 - 2.4 * i;
    dot(cx, 1.0, 2, _inks.card);
    dot(cx, 1.0, 0.6, _inks.faintInk);
  }
}

void _PageSketch::dashboard() {
  const double w = _columns;
  // The start card: label and value pills beside the start button and its glow.
  block(0, 2.8, w, 6.2, _inks.card);
  {
    const QRectF card = at(0, 2.8, w, 6.2);
    _canvas.save();
    // The glow is 9.2 across and taller than the 6.2 card, so it is clipped to the card. The
    // extent 5 must match the default the card block was drawn with, or the glow would miss its
    // corners.
    _canvas.clipRRect(tk::RRect(card, tk::BorderRadius::circular(cornerRadius(_u, 5))));
    dot(w - 3, 5.9, 9.2, sketchAlpha(_inks.primary, 0.10));
    _canvas.restore();
  }
  pill(1, 4.2, 4, 0.6, _inks.faintInk);
  pill(1, 5.3, 6, 1.1, _inks.ink);
  pill(1, 7.0, 3, 0.5, _inks.faintestInk);
  dot(w - 3, 5.9, 3.6, _inks.primary);
  // Two square-cornered bars, from 0.45 to 0.1 on either side of the button's centre.
  block(w - 3 - 0.45, 5.3, 0.35, 1.2, _inks.onPrimary, 0);
  block(w - 3 + 0.1, 5.3, 0.35, 1.2, _inks.onPrimary, 0);

  // The speed card: two tiles with their graphs.
  block(0, 9.6, w, 5.8, _inks.card);
  pill(1, 10.4, 3.4, 0.55, _inks.faintInk);
  // Takes off 0.8 at both sides and a gap of 0.6: at 17 units a tile is 7.4 wide, and the second
  // runs from 8.8 to 16.2.
  const double tileWidth = (w - 2.2) / 2;
  for (int i = 0; i < 2; ++i) {
    const double x = 0.8 + i * (tileWidth + 0.6);
    block(x, 11.7, tileWidth, 2.9, _inks.inset, 2.9);
    pill(x + 0.5, 12.1, 2.2, 0.4, _inks.faintInk);
    speedGraph(at(x, 11.7, tileWidth, 2.9), i == 0 ? sketchAlpha(_inks.primary, 0.5) : _inks.primary, i == 0 ? 0 : 1.7);
  }

  // The mode selector: three segments, the first chosen.
  block(0, 16, w, 4.4, _inks.card);
  // 1.6 is the padding of both sides and 0.8 the two gaps of 0.4 between the segments.
  const double segment = (w - 1.6 - 0.8) / 3;
  for (int i = 0; i < 3; ++i) {
    const double x = 0.8 + i * (segment + 0.4);
    block(x, 16.6, segment, 3.2, i == 0 ? _inks.primary : _inks.inset, 3.2);
    dot(x + segment / 2, 18.2, 0.8, i == 0 ? _inks.onPrimary : _inks.faintInk);
  }

  // A switch row.
  block(0, 21, w, 3, _inks.card);
  dot(1.5, 22.5, 1.0, _inks.faintInk);
  pill(2.6, 22.25, 4.5, 0.5, _inks.faintInk);
  pill(w - 3.6, 21.8, 2.6, 1.4, _inks.primary);
  // Sits 0.2 inside the right end of the track and 0.2 from its top and bottom, which reads as
  // switched on.
  dot(w - 1.7, 22.5, 1.0, _inks.onPrimary);

  for (int i = 0; i < 3; ++i) {
    const double y = 24.6 + 5.1 * i;
    block(0, y, w, 4.5, _inks.card);
    pill(1, y + 0.9, 4 + i, 0.6, _inks.faintInk);
  }
}

void _PageSketch::speedGraph(const QRectF& tile, const QColor& color, double phase) {
  QPainterPath line;
  for (int i = 0; i < 17; ++i) {
    // Seventeen points over sixteen steps put the first on the left edge and the last on the
    // right. The wave swings 0.35 units around 68 % of the height, so in a 2.9 tile it stays
    // between about 1.6 and 2.3, below the label.
    const QPointF p(tile.left() + tile.width() * i / 16, tile.top() + tile.height() * 0.68 + std::sin(0.9 * i + phase) * 0.35 * _u);
    if (i == 0)
      line.moveTo(p);
    else
      line.lineTo(p);
  }
  // The fill gets its own closed copy; closing the line itself would also stroke the tile's sides
  // and base.
  QPainterPath area = line;
  area.lineTo(tile.bottomRight());
  area.lineTo(tile.bottomLeft());
  area.closeSubpath();
  _canvas.save();
  // Uses the same extent as the tile's block, so the fill ends at the tile's rounded corners.
  _canvas.clipRRect(tk::RRect(tile, tk::BorderRadius::circular(cornerRadius(_u, 2.9))));
  _canvas.drawPath(area, tk::Paint::ofColor(sketchAlpha(color, 0.2)));
  tk::Paint stroke = tk::Paint::ofColor(color);
  stroke.style = tk::PaintingStyle::stroke;
  stroke.strokeWidth = 0.15 * _u;
  stroke.strokeCap = Qt::RoundCap;
  stroke.strokeJoin = Qt::RoundJoin;
  _canvas.drawPath(line, stroke);
  _canvas.restore();
}

void _PageSketch::proxies() {
  const double w = _columns;
  // The ninth row ends at 31 units and may be cut off by the page's end. The remainders vary the
  // pill lengths from row to row without any randomness.
  for (int i = 0; i < 9; ++i) {
    const double y = 2.8 + 3.2 * i;
    const double mid = y + 1.3;
    block(0, y, w, 2.6, _inks.card);
    dot(1.3, mid, 1.6, _inks.inset);
    pill(2.6, mid - 0.6, 3 + (i % 3), 0.5, _inks.faintInk);
    pill(2.6, mid + 0.2, 2 + (i % 2) * 0.8, 0.4, _inks.faintestInk);
    pill(w - 3.9, mid - 0.2, 1.6, 0.4, _inks.faintInk);
    dot(w - 1.2, mid, 1.1, _inks.inset);
  }
}

void _PageSketch::profiles() {
  const double w = _columns;
  for (int i = 0; i < 3; ++i) {
    const double y = 2.8 + 3.4 * i;
    const double name = 3.4 - 0.6 * i;
    block(0, y, w, 2.8, _inks.card);
    pill(1, y + 0.6, name, 0.55, _inks.faintInk);
    // Starts 0.4 after the name pill, so it moves left as the names get shorter: 4.8, 4.2, then
    // 3.6.
    pill(1 + name + 0.4, y + 0.6, 1.6, 0.55, sketchAlpha(_inks.primary, 0.16));
    pill(1, y + 1.6, 5 - i, 0.4, _inks.faintestInk);
    // The first row's pill sits further left to leave room for its dot.
    pill(w - (i == 0 ? 4.4 : 3.0), y + 1.2, 1.8, 0.4, _inks.faintInk);
    if (i == 0) dot(w - 1.4, y + 1.4, 1.2, _inks.primary);
  }
}

void _PageSketch::tools() {
  const double w = _columns;
  double y = 2.8;
  // y carries over from group to group: the first card starts at 3.9 and is 9.6 high, so the
  // second label's group begins at 14.4.
  for (int rows : {4, 7}) {
    pill(0.6, y + 0.2, 3, 0.5, _inks.faintestInk);
    y += 1.1;
    block(0, y, w, 2.4 * rows, _inks.card);
    for (int r = 0; r < rows; ++r) {
      const double mid = y + 2.4 * r + 1.2;
      dot(1.4, mid, 0.9, _inks.faintInk);
      // Spreads the lengths over four steps; in the group of four rows they are 3.5, 6.2, 5.3 and
      // 4.4.
      pill(2.6, mid - 0.25, 3.5 + ((r * 7 + rows) % 4) * 0.9, 0.5, _inks.faintInk);
      // Separators lie centred on the boundary between two rows, so the first row has none above
      // it.
      if (r > 0) block(2.6, y + 2.4 * r - 0.03, w - 0.8 - 2.6, 0.06, _inks.faintestInk, 0);
    }
    y += 2.4 * rows + 0.9;
  }
}

}  // namespace ov
