/*
 * Turns glyph shapes into paths on a 24-unit grid and paints them at a fill progress.
 * GlyphIcon::build settles colour, size and fill from its own fields and the icon theme, then
 * hands them to a GlyphPainter. Its paint() builds the paths once and goes over them in three
 * passes whose order matters: bodies fill, details draw on or cut into them, and outlines go on
 * top so the cut-outs can't erase them. The parsed SVG paths are shared by the whole process
 * behind a mutex.
 */
#include "app/tavik_ui/icons/glyph_painter.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/svg_path.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavik {

namespace {

constexpr double kThinStroke = 1.8;  // grid units
constexpr double kPi = 3.14159265358979323846;

class _PathWriter final : public tk::PathSink {
 public:
  explicit _PathWriter(QPainterPath& path) : _path(path) {}
  void moveTo(double x, double y) override { _path.moveTo(x, y); }
  void lineTo(double x, double y) override { _path.lineTo(x, y); }
  void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    _path.cubicTo(x1, y1, x2, y2, x3, y3);
  }
  void close() override { _path.closeSubpath(); }

 private:
  QPainterPath& _path;
};

// Glyph paths are constants of the program, so the parsed paths are few; the cap only guards
// against data made at run time.
QPainterPath _parsed(const QString& data) {
  // The lock covers lookup, parsing and insertion, and the path is returned by value, so a later
  // clear of the cache can't touch a path already handed out.
  static std::mutex mutex;
  static QHash<QString, QPainterPath> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.constFind(data); it != cache.constEnd()) return *it;
  QPainterPath path;
  _PathWriter writer(path);
  tk::parseSvgPathData(data, writer);
  if (cache.size() >= 1024) cache.clear();
  cache.insert(data, path);
  return path;
}

QPainterPath pathOfOps(const QList<ov::GlyphPathOp>& ops) {
  QPainterPath p;
  for (const auto& op : ops) {
    switch (op.kind) {
      case ov::GlyphPathOp::Kind::moveTo: p.moveTo(op.point.x, op.point.y); break;
      case ov::GlyphPathOp::Kind::lineTo: p.lineTo(op.point.x, op.point.y); break;
      case ov::GlyphPathOp::Kind::quadTo: p.quadTo(op.control.x, op.control.y, op.point.x, op.point.y); break;
      case ov::GlyphPathOp::Kind::close: p.closeSubpath(); break;
    }
  }
  return p;
}

tk::Paint strokePaint(QColor color, double width) {
  tk::Paint p = tk::Paint::ofColor(color);
  p.style = tk::PaintingStyle::stroke;
  p.strokeWidth = width;
  p.strokeCap = Qt::RoundCap;
  p.strokeJoin = Qt::RoundJoin;
  return p;
}

void drawScaled(tk::Canvas& canvas, const QPainterPath& path, const tk::Paint& paint, double k) {
  // Scaling about the centre of the path's bounds keeps the shape in place while it grows or
  // shrinks.
  const QPointF c = path.boundingRect().center();
  canvas.save();
  canvas.translate(c.x(), c.y());
  canvas.scale(k, k);
  canvas.translate(-c.x(), -c.y());
  canvas.drawPath(path, paint);
  canvas.restore();
}

}  // namespace

QPainterPath glyphShapePath(const ov::GlyphShape& shape) {
  QPainterPath p;
  if (const auto* b = shape.as<ov::GlyphBox>()) {
    return tk::superellipsePath(
        tk::RRect(QRectF(QPointF(b->left, b->top), QPointF(b->right, b->bottom)), tk::BorderRadius::circular(b->radius)));
  }
  if (const auto* c = shape.as<ov::GlyphCircle>()) {
    p.addEllipse(QPointF(c->centerX, c->centerY), c->radius, c->radius);
    return p;
  }
  if (const auto* o = shape.as<ov::GlyphOval>()) {
    p.addEllipse(QRectF(QPointF(o->left, o->top), QPointF(o->right, o->bottom)));
    return p;
  }
  if (const auto* a = shape.as<ov::GlyphArc>()) {
    // Grid angles run clockwise on screen (y down); the path's run counter-clockwise in degrees.
    const QRectF box(a->centerX - a->radius, a->centerY - a->radius, 2 * a->radius, 2 * a->radius);
    // A start of 0 and a sweep of π/2 become 0 and -90, a quarter turn clockwise from three
    // o'clock down to six.
    const double start = -a->startAngle * 180 / kPi, sweep = -a->sweepAngle * 180 / kPi;
    // Without this move arcTo would join the arc to the path's current point, the origin, with a
    // line.
    p.arcMoveTo(box, start);
    p.arcTo(box, start, sweep);
    return p;
  }
  if (const auto* l = shape.as<ov::GlyphLink>()) {
    const auto seg = l->segment();
    p.moveTo(seg.start.x, seg.start.y);
    p.lineTo(seg.end.x, seg.end.y);
    return p;
  }
  if (const auto* d = shape.as<ov::GlyphPath>()) return _parsed(d->data);
  if (const auto* pl = shape.as<ov::GlyphPolyline>()) return pathOfOps(pl->outline());
  // A shape of none of these kinds gives an empty path, which draws nothing.
  return p;
}

namespace Glyphs {

ov::Glyph sidebar(double t) {
  // The divider goes from 8.5 to 11.5, and the three lines end 2.5 units short of it: t = 0.5 puts
  // it at 10 and their ends at 7.5.
  const double x = 8.5 + (11.5 - 8.5) * t;
  auto line = [](double x1, double y1, double x2, double y2) {
    ov::GlyphPolyline l;
    l.role = ov::GlyphRole::detail;
    l.vertices = {ov::GlyphVertex{x1, y1, 0}, ov::GlyphVertex{x2, y2, 0}};
    return ov::GlyphShape(l);
  };
  ov::Glyph g;
  g.shapes.append(ov::GlyphShape(ov::GlyphBox{ov::GlyphRole::body, false, 3, 4.5, 21, 19.5, 3.5}));
  g.shapes.append(line(x, 4.5, x, 19.5));
  for (double y : {8.5, 11.0, 13.5}) g.shapes.append(line(5.5, y, x - 2.5, y));
  g.matchTextDirection = true;
  return g;
}

}  // namespace Glyphs

bool GlyphPainter::usesLayer() const {
  const bool over = _fill > 0.5;
  // d is the strength of the details: it falls from 1 to 0 over the first half of the fill and
  // climbs back over the second, so fills of 0.25 and 0.75 both give 0.5.
  const double d = over ? (_fill - 0.5) / 0.5 : 1 - _fill / 0.5;
  const bool hasDetail = std::any_of(_glyph.shapes.begin(), _glyph.shapes.end(),
                                     [](const ov::GlyphShape& s) { return s.role() == ov::GlyphRole::detail; });
  // Clearing must act on a layer, or it would also erase what lies behind the glyph. With an
  // opaque colour and no detail to cut, the layer is spared.
  return _color.alpha() < 255 || (over && d > 0 && hasDetail);
}

void GlyphPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const bool over = _fill > 0.5;
  const double d = over ? (_fill - 0.5) / 0.5 : 1 - _fill / 0.5;
  const double f = std::clamp(_fill, 0.0, 1.0);
  const double heavy = kThinStroke + 0.4 * f;
  QColor opaque = _color;
  opaque.setAlpha(255);
  // Shapes are drawn opaque and the layer carries the alpha, so overlapping parts of a translucent
  // glyph don't darken.
  const tk::Paint solid = tk::Paint::ofColor(opaque);

  canvas.save();
  const double unit = std::min(size.width(), size.height()) / 24.0;
  canvas.scale(unit, unit);
  if (usesLayer())
    canvas.saveLayer(QRectF(0, 0, 24, 24), tk::Paint::ofColor(QColor(0, 0, 0, _color.alpha())));
  else
    canvas.save();

  std::vector<QPainterPath> paths;
  paths.reserve(size_t(_glyph.shapes.size()));
  for (const auto& s : _glyph.shapes) paths.push_back(glyphShapePath(s));

  // Pass 1: bodies fill from their outline inward.
  for (qsizetype i = 0; i < _glyph.shapes.size(); ++i) {
    if (_glyph.shapes[i].role() != ov::GlyphRole::body || _fill <= 0) continue;
    const QPainterPath& path = paths[size_t(i)];
    if (_fill >= 1) {
      canvas.drawPath(path, solid);
      continue;
    }
    const QRectF b = path.boundingRect();
    const double s = std::min(b.width(), b.height());
    canvas.save();
    canvas.clipPath(path, true);
    // The clip hides the outer half of the stroke, so half its width is the depth reached inward:
    // 0.9 near fill 0, matching the thin outline, and s / 2 near 1. A shorter side of 15 at fill
    // 0.5 gives 4.2.
    canvas.drawPath(path, strokePaint(opaque, 2 * ((s / 2 - 0.9) * _fill + 0.9)));
    canvas.restore();
  }

  // Pass 2: details drawn, or cut out of the filled bodies past the middle.
  if (d > 0) {
    for (qsizetype i = 0; i < _glyph.shapes.size(); ++i) {
      const ov::GlyphShape& shape = _glyph.shapes[i];
      if (shape.role() != ov::GlyphRole::detail) continue;
      const tk::BlendMode mode = over ? tk::BlendMode::clear : tk::BlendMode::srcOver;
      if (shape.solid()) {
        tk::Paint p = solid;
        p.blendMode = mode;
        drawScaled(canvas, paths[size_t(i)], p, d);
      } else {
        tk::Paint p = strokePaint(opaque, kThinStroke * d);
        p.blendMode = mode;
        canvas.drawPath(paths[size_t(i)], p);
      }
    }
  }

  // Pass 3: outlines and lines.
  for (qsizetype i = 0; i < _glyph.shapes.size(); ++i) {
    const ov::GlyphShape& shape = _glyph.shapes[i];
    const QPainterPath& path = paths[size_t(i)];
    const ov::GlyphRole role = shape.role();
    if (role == ov::GlyphRole::detail) continue;
    if (shape.solid()) {
      // A solid shape has no stroke to thicken, so it is enlarged by the same ratio, up to 2.2 /
      // 1.8, about 1.22.
      if (role == ov::GlyphRole::line)
        drawScaled(canvas, path, solid, heavy / kThinStroke);
      else
        canvas.drawPath(path, solid);
    } else {
      canvas.drawPath(path, strokePaint(opaque, role == ov::GlyphRole::body ? kThinStroke : heavy));
    }
  }

  // One restore ends the layer or the plain save, the other the grid scaling.
  canvas.restore();
  canvas.restore();
}

bool GlyphPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const GlyphPainter*>(&old);
  return !o || !(o->_glyph == _glyph) || o->_fill != _fill || o->_color != _color;
}

tk::WidgetRef GlyphIcon::build(tk::BuildContext& context) const {
  const IconThemeData theme = IconTheme::of(context);
  QColor c = color ? *color : theme.color.value_or(QColor(0, 0, 0));
  c.setAlphaF(float(c.alphaF() * theme.opacity.value_or(1.0)));
  const double side = size ? *size : theme.size.value_or(24.0);
  const double f = fill ? *fill : theme.fill.value_or(0.0);
  auto paint = tk::make<tk::CustomPaint>(std::make_shared<GlyphPainter>(glyph, f, c), nullptr, QSizeF(side, side));
  tk::WidgetRef box = tk::make<tk::SizedBox>(side, side, tk::make<tk::Center>(paint));
  // The text direction is looked up only for a glyph that asks to be mirrored.
  if (glyph.matchTextDirection && tk::Directionality::maybeOf(context) == tk::TextDirection::rtl)
    box = tk::make<tk::Transform>(QTransform::fromScale(-1, 1), box);
  return box;
}

}  // namespace tavik
