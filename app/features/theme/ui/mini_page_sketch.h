#pragma once

// One page of the theme page's miniature screen, drawn with pills, dots, blocks and a speed graph
// only (no text, no images). Positions and sizes are in the miniature's unit u from the page's
// top left; the page is `columns` units wide.

#include <QColor>
#include <QRectF>

#include "app/tavik_ui/hct/color_scheme.h"
#include "toolkit/painting/canvas.h"

namespace ov {

// The four pages of the miniature, in the order of the app's navigation destinations.
enum class _MiniPage { dashboard, proxies, profiles, tools };

// The sketch's colours, derived from a scheme.
struct _SketchInks {
  explicit _SketchInks(const tavik::ColorScheme& scheme);
  QColor card, inset, ink, faintInk, faintestInk, primary, onPrimary;
};

class _PageSketch final {
 public:
  _PageSketch(tk::Canvas& canvas, QRectF rect, double u, const _SketchInks& inks)
      : _canvas(canvas), _rect(rect), _u(u), _columns(rect.width() / u), _inks(inks) {}
  void paint(_MiniPage page);
  double columns() const { return _columns; }
  // The corner radius of a block of extent `e` (in u): the largest of the app's corner steps
  // 28, 24, 20, 16, 8, 4, 0 not above u·e/3, so the miniature's cards have the app's corners.
  static double cornerRadius(double u, double e);

 private:
  void header(int actions);
  void dashboard();
  void proxies();
  void profiles();
  void tools();
  void speedGraph(const QRectF& tile, const QColor& color, double phase);
  // Lengths in u, relative to the page's top left.
  QRectF at(double x, double y, double w, double h) const;
  void block(double x, double y, double w, double h, const QColor& color, double e = 5);
  void pill(double x, double y, double w, double h, const QColor& color);
  void dot(double cx, double cy, double diameter, const QColor& color);
  tk::Canvas& _canvas;
  QRectF _rect;
  double _u;
  double _columns;
  const _SketchInks& _inks;
};

}  // namespace ov
