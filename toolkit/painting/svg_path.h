#pragma once
#include <QString>
#include <QStringView>

namespace tk {

// Receives SVG path data reduced to absolute moves, lines, cubic curves and closes.
class PathSink {
 public:
  virtual ~PathSink() = default;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual void close() = 0;
};

// Parses SVG 1.1 path data: relative commands, horizontal and vertical lines, smooth and
// quadratic curves and elliptical arcs become the four absolute operations. Returns false at
// the first malformed command, after reporting everything before it (as SVG renderers do).
bool parseSvgPathData(QStringView data, PathSink& sink);

}  // namespace tk
