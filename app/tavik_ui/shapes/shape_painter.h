#pragma once
#include "app/tavik_ui/shapes/material_shapes.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/proxy_box.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <memory>
#include <optional>

namespace tavik {

using PathRef = std::shared_ptr<const QPainterPath>;

// The drawing path of a polygon, built on first request and then kept while the polygon object
// lives, so every request for the same object returns the same path.
PathRef shapePathOf(const RoundedPolygonRef& polygon);

// Strokes a unit-square path on a canvas already scaled to the drawn `size`: the path grows or
// shrinks about the square's centre by 1 + strokeAlign · width / size and is stroked at
// width / size over that factor, so the stroke is the side's width in logical pixels and lies
// inside, on or outside the outline as the side says.
void strokeUnitShape(tk::Canvas& canvas, const QPainterPath& path, const tk::BorderSide& side, double size);

// Paints a unit-square shape path filled into a box, turned about the box centre.
class ShapePainter final : public tk::CustomPainter {
 public:
  ShapePainter(PathRef path, QColor color, double rotation = 0, std::optional<tk::BorderSide> border = std::nullopt)
      : _path(std::move(path)), _color(color), _rotation(rotation), _border(border) {}

  void paint(tk::Canvas& canvas, QSizeF size) override;
  // False only for the same path object with equal colour, rotation and border.
  bool shouldRepaint(const tk::CustomPainter& old) const override;

 private:
  PathRef _path;
  QColor _color;
  double _rotation;
  std::optional<tk::BorderSide> _border;
};

}  // namespace tavik
