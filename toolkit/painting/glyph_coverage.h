#pragma once
// Between the canvas and text blocks only: a text block drawn while a target is set gives its
// glyph runs to the canvas's single-glyph coverage instead of to the painter.

#include "toolkit/painting/rich_text_painter.h"

#include <QImage>
#include <QRect>

namespace tk {

// A text's coverage as one mask, made of its glyphs' when no two of them overlap.
struct ComposedCoverage {
  QPoint origin;  // of the mask, from the whole pixel the text starts in
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
};

struct GlyphCoverageTarget {
  // Drawn into: premultiplied ARGB with a device pixel ratio of 1, inside `clip` (exactly the
  // painter's clip there, within the surface), in `color` (opaque, every run's colour).
  QImage* surface = nullptr;
  QRect clip;
  QRgb color = 0;
  // Set instead of drawing: the glyphs' coverage is composed here, the text starting in the
  // whole pixel `whole`.
  ComposedCoverage* compose = nullptr;
  QPoint whole;
  // The text's transform to the surface's pixels; the painter's when null.
  const QTransform* transform = nullptr;
  bool drawn = false;      // by the draw: false when nothing was drawn or composed
  bool overlaps = false;   // by the draw: glyphs overlap, so no composed mask gives their pixels
};

// The target of this thread's next TextBlock::draw; the draw takes it (and clears it).
GlyphCoverageTarget*& glyphCoverageTarget();

// Draws `text` at `offset` under the target's transform (else the painter's) into the target from single
// glyphs' coverage, as the raster engine would, or composes their coverage; false, with
// nothing drawn, when it cannot.
bool drawGlyphsFromCoverage(const QPainter& p, const TextBlock& text, QPointF offset, GlyphCoverageTarget& target);

// Drops this thread's kept text masks and single glyphs' coverage.
void clearGlyphCaches();

}  // namespace tk
