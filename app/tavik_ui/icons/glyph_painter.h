#pragma once
#include "app/models/glyph.h"
#include "app/tavik_ui/shapes/shape_painter.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/widgets/component.h"

#include <QColor>
#include <QPainterPath>
#include <optional>

namespace tavik {

// The path of a glyph shape in grid units. SVG data is parsed once per distinct text and kept;
// malformed data draws what was read before the fault.
QPainterPath glyphShapePath(const ov::GlyphShape& shape);

namespace Glyphs {
// The sidebar glyph whose divider slides right as `progress` goes from 0 to 1.
ov::Glyph sidebar(double progress);
}  // namespace Glyphs

// Paints a glyph at a fill progress in [0, 1]: outlines at 0, solid at 1; bodies fill from the
// edge inward, lines get heavier and details turn from strokes into cut-outs. The colour's alpha
// is applied once to the whole glyph.
class GlyphPainter final : public tk::CustomPainter {
 public:
  GlyphPainter(ov::Glyph glyph, double fill, QColor color) : _glyph(std::move(glyph)), _fill(fill), _color(color) {}
  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter& old) const override;

  // Whether painting composes the glyph in an offscreen layer (translucent colour or cut-outs).
  bool usesLayer() const;

 private:
  ov::Glyph _glyph;
  double _fill;
  QColor _color;
};

// The kit's icon: a square of the given size (else the icon theme's, else 24) painting the glyph
// in the given colour (else the icon theme's, its alpha times the theme's opacity) at the given
// fill (else the icon theme's, else 0). Mirrored in right-to-left text when the glyph asks.
class GlyphIcon final : public tk::StatelessWidget {
 public:
  explicit GlyphIcon(ov::Glyph glyph, std::optional<double> fill = std::nullopt, std::optional<double> size = std::nullopt,
                     std::optional<QColor> color = std::nullopt, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), glyph(std::move(glyph)), fill(fill), size(size), color(color) {}
  ov::Glyph glyph;
  std::optional<double> fill;
  std::optional<double> size;
  std::optional<QColor> color;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

}  // namespace tavik
