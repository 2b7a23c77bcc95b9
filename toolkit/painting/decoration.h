#pragma once
#include "toolkit/painting/canvas.h"

#include <functional>
#include <optional>
#include <vector>

namespace tk {

struct BoxShadow {
  QColor color = QColor(0, 0, 0, 64);
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  double blurSigma() const { return blurRadiusToSigma(blurRadius); }
  bool operator==(const BoxShadow&) const = default;
};

struct BorderSide {
  QColor color = QColor(0, 0, 0);
  double width = 1.0;
  // -1 inside the edge, 0 centred on it, 1 outside.
  double strokeAlign = -1.0;
  bool operator==(const BorderSide&) const = default;
};

enum class BoxShape { rectangle, circle, superellipse };

// A gradient description laid onto the painted rectangle (alignments inside it).
struct Gradient {
  enum class Kind { linear, radial, sweep } kind = Kind::linear;
  std::vector<QColor> colors;
  std::vector<double> stops;
  Alignment begin = Alignment::centerLeft(), end = Alignment::centerRight();  // linear
  Alignment center = Alignment::center();                                    // radial, sweep
  double radius = 0.5;                                                        // of the shorter side
  double startAngle = 0, endAngle = 6.283185307179586;
  ShaderRef createShader(const QRectF& rect) const;
  bool operator==(const Gradient&) const = default;
};

// Paints a box: shadows, fill, gradient, border, in a rectangle, rounded rectangle, circle or
// superellipse.
struct BoxDecoration {
  std::optional<QColor> color;
  std::optional<Gradient> gradient;
  BorderRadius borderRadius;
  std::vector<BoxShadow> boxShadow;
  std::optional<BorderSide> border;
  BoxShape shape = BoxShape::rectangle;
  BlendMode backgroundBlendMode = BlendMode::srcOver;

  void paint(Canvas& canvas, const QRectF& rect) const;
  QPainterPath outerPath(const QRectF& rect) const;
  // How far painting reaches beyond the rectangle (shadows, outside borders).
  EdgeInsets paintOutsets() const;
  bool hitTest(QSizeF size, QPointF position) const;
  bool operator==(const BoxDecoration&) const = default;
};

BoxDecoration lerpValue(const BoxDecoration& a, const BoxDecoration& b, double t);

}  // namespace tk
