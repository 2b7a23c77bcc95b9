/*
 * Turns the toolkit's paint values into what QPainter understands: blend modes become composition
 * modes, and gradients become brushes wrapped in shared shaders. The three gradient factories each
 * build a Qt gradient, pass it through one helper that settles its stops and spread, and then wrap
 * it. It also works out how far a paint reaches beyond the geometry it is applied to.
 */
#include "toolkit/painting/paint.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

namespace tk {

QPainter::CompositionMode toCompositionMode(BlendMode m) {
  using C = QPainter::CompositionMode;
  switch (m) {
    case BlendMode::clear: return C::CompositionMode_Clear;
    case BlendMode::src: return C::CompositionMode_Source;
    case BlendMode::dst: return C::CompositionMode_Destination;
    case BlendMode::srcOver: return C::CompositionMode_SourceOver;
    case BlendMode::dstOver: return C::CompositionMode_DestinationOver;
    case BlendMode::srcIn: return C::CompositionMode_SourceIn;
    case BlendMode::dstIn: return C::CompositionMode_DestinationIn;
    case BlendMode::srcOut: return C::CompositionMode_SourceOut;
    case BlendMode::dstOut: return C::CompositionMode_DestinationOut;
    case BlendMode::srcATop: return C::CompositionMode_SourceAtop;
    case BlendMode::dstATop: return C::CompositionMode_DestinationAtop;
    case BlendMode::xor_: return C::CompositionMode_Xor;
    case BlendMode::plus: return C::CompositionMode_Plus;
    case BlendMode::modulate: return C::CompositionMode_Multiply;
    case BlendMode::screen: return C::CompositionMode_Screen;
    case BlendMode::overlay: return C::CompositionMode_Overlay;
    case BlendMode::darken: return C::CompositionMode_Darken;
    case BlendMode::lighten: return C::CompositionMode_Lighten;
    case BlendMode::colorDodge: return C::CompositionMode_ColorDodge;
    case BlendMode::colorBurn: return C::CompositionMode_ColorBurn;
    case BlendMode::hardLight: return C::CompositionMode_HardLight;
    case BlendMode::softLight: return C::CompositionMode_SoftLight;
    case BlendMode::difference: return C::CompositionMode_Difference;
    case BlendMode::exclusion: return C::CompositionMode_Exclusion;
    case BlendMode::multiply: return C::CompositionMode_Multiply;
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can still
  // warn when a new mode is not mapped.
  return C::CompositionMode_SourceOver;
}

namespace {
// `stops` is taken by value because it may be rewritten here. `span` shrinks the positions to part
// of the gradient, and `reversed` then mirrors them.
void setStops(QGradient& g, const std::vector<QColor>& colors, std::vector<double> stops, TileMode tile,
              bool reversed = false, double span = 1.0) {
  // Missing or mismatched stops are replaced by even spacing: three colours get 0, 0.5 and 1, and
  // a single colour gets 0, which avoids dividing by zero.
  if (stops.size() != colors.size()) {
    stops.clear();
    const size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) stops.push_back(n > 1 ? double(i) / double(n - 1) : 0.0);
  }
  QGradientStops qs;
  for (size_t i = 0; i < colors.size(); ++i) {
    // With a span of 0.5, a stop at 0.5 becomes 0.25, or 0.75 when reversed.
    const double s = std::clamp(stops[i] * span, 0.0, 1.0);
    qs.push_back({reversed ? 1.0 - s : s, colors[i]});
  }
  // Mirroring turns ascending positions into descending ones, and Qt expects the lowest first.
  if (reversed) std::reverse(qs.begin(), qs.end());
  g.setStops(qs);
  g.setSpread(tile == TileMode::repeated ? QGradient::RepeatSpread
              : tile == TileMode::mirror ? QGradient::ReflectSpread
                                         : QGradient::PadSpread);
}
}  // namespace

ShaderRef Shader::fromGradient(Kind kind, const QGradient& g) {
  auto s = std::make_shared<Shader>();
  s->_kind = kind;
  s->_brush = QBrush(g);
  return s;
}

ShaderRef Shader::linear(QPointF from, QPointF to, std::vector<QColor> colors, std::vector<double> stops,
                         TileMode tile) {
  QLinearGradient g(from, to);
  setStops(g, colors, std::move(stops), tile);
  return fromGradient(Kind::linear, g);
}

ShaderRef Shader::radial(QPointF center, double radius, std::vector<QColor> colors, std::vector<double> stops,
                         TileMode tile) {
  QRadialGradient g(center, radius);
  setStops(g, colors, std::move(stops), tile);
  return fromGradient(Kind::radial, g);
}

ShaderRef Shader::sweep(QPointF center, std::vector<QColor> colors, std::vector<double> stops,
                        double startAngle, double endAngle) {
  // Qt's conical gradient runs counter-clockwise on screen from its angle; ours runs clockwise,
  // so the stops are mirrored and the start angle negated.
  constexpr double twoPi = 6.283185307179586;
  // The fraction of a full turn that the colours cover: from 0 to pi gives 0.5. The lower bound
  // keeps it positive when the end angle is not past the start, and the upper one limits it to a
  // single turn.
  const double span = std::clamp((endAngle - startAngle) / twoPi, 1e-6, 1.0);
  // Qt takes degrees, so a start of pi/2 becomes -90.
  QConicalGradient g(center, -startAngle * 360.0 / twoPi);
  setStops(g, colors, std::move(stops), TileMode::clamp, true, span);
  return fromGradient(Kind::sweep, g);
}

// The distance by which to grow a shape's bounds on each side so that they hold its stroke and
// blur. A mitred stroke of width 4 with a blur sigma of 2 gives 2 + 8 + 6 = 16; a plain fill
// without blur gives 0.
double Paint::outset() const {
  double o = 0;
  // Half the stroke lies outside the outline, and widths below 1 count as 1, so a hairline still
  // gets 0.5. Mitred corners reach further than the stroke's edge, hence the extra two widths.
  if (style == PaintingStyle::stroke) o += std::max(1.0, strokeWidth) / 2 + (strokeJoin == Qt::MiterJoin ? strokeWidth * 2 : 0);
  // A Gaussian blur has all but faded out three sigmas away.
  if (maskBlurSigma > 0) o += maskBlurSigma * 3;
  return o;
}

}  // namespace tk
