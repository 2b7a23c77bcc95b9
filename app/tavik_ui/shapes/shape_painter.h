#pragma once
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/decoration.h"

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <optional>

namespace tavik {

// Paints a unit-square shape path filled into a box, turned about the box centre.
class ShapePainter {
 public:
  ShapePainter(const QPainterPath* path, QColor color, double rotation = 0,
               std::optional<tk::BorderSide> border = std::nullopt)
      : _path(path), _color(color), _rotation(rotation), _border(border) {}

  void paint(tk::Canvas& canvas, QSizeF size) const;
  // False only for the same path object with equal colour, rotation and border.
  bool shouldRepaint(const ShapePainter& old) const;

 private:
  const QPainterPath* _path;
  QColor _color;
  double _rotation;
  std::optional<tk::BorderSide> _border;
};

}  // namespace tavik
