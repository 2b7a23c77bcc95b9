#pragma once
#include "toolkit/painting/color_matrix.h"
#include "toolkit/painting/geometry.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

enum class BlendMode {
  clear, src, dst, srcOver, dstOver, srcIn, dstIn, srcOut, dstOut, srcATop, dstATop, xor_, plus,
  modulate, screen, overlay, darken, lighten, colorDodge, colorBurn, hardLight, softLight,
  difference, exclusion, multiply,
};

QPainter::CompositionMode toCompositionMode(BlendMode mode);

enum class PaintingStyle { fill, stroke };
enum class TileMode { clamp, repeated, mirror };
enum class Clip { none, hardEdge, antiAlias, antiAliasWithSaveLayer };

// A colour source in local coordinates: linear, radial or sweep gradient.
class Shader {
 public:
  enum class Kind { linear, radial, sweep };
  static std::shared_ptr<const Shader> linear(QPointF from, QPointF to, std::vector<QColor> colors,
                                              std::vector<double> stops = {}, TileMode tile = TileMode::clamp);
  static std::shared_ptr<const Shader> radial(QPointF center, double radius, std::vector<QColor> colors,
                                              std::vector<double> stops = {}, TileMode tile = TileMode::clamp);
  // Clockwise from `startAngle` to `endAngle` (radians, 0 at three o'clock, y down).
  static std::shared_ptr<const Shader> sweep(QPointF center, std::vector<QColor> colors,
                                             std::vector<double> stops = {}, double startAngle = 0,
                                             double endAngle = 6.283185307179586);
  QBrush brush() const { return _brush; }
  Kind kind() const { return _kind; }

 private:
  static std::shared_ptr<const Shader> fromGradient(Kind kind, const QGradient& g);
  Kind _kind = Kind::linear;
  QBrush _brush;
};

using ShaderRef = std::shared_ptr<const Shader>;

// How to draw: colour or shader, fill or stroke, blend mode, mask blur (soft shadows), and for
// layers a colour filter and an image blur.
struct Paint {
  QColor color = QColor(0, 0, 0);
  PaintingStyle style = PaintingStyle::fill;
  double strokeWidth = 0;
  Qt::PenCapStyle strokeCap = Qt::FlatCap;
  Qt::PenJoinStyle strokeJoin = Qt::MiterJoin;
  BlendMode blendMode = BlendMode::srcOver;
  ShaderRef shader;
  // Gaussian sigma of a normal blur applied to the drawn shape's coverage, logical pixels.
  double maskBlurSigma = 0;
  std::optional<ColorMatrix> colorFilter;
  // Gaussian sigma applied to a saved layer's content when it is composited.
  double imageBlurSigma = 0;
  bool antiAlias = true;
  bool filterQuality = true;

  static Paint ofColor(QColor c) {
    Paint p;
    p.color = c;
    return p;
  }
  // The stroke widening and blur reach of this paint beyond the geometry, logical pixels.
  double outset() const;
};

// The sigma equivalent of a blur radius in the CSS sense.
inline double blurRadiusToSigma(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

}  // namespace tk
