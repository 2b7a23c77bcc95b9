/*
 * Turns polygons into cached drawing paths and paints them into boxes, filled and optionally
 * outlined. Sharing one path per living polygon lets shouldRepaint compare pointers instead of
 * curves.
 */
#include "app/tavik_ui/shapes/shape_painter.h"

#include <mutex>
#include <unordered_map>

namespace tavik {

namespace {

struct PathCacheEntry {
  // Weak, so the cache does not keep the polygon alive and can tell when its address has been
  // reused.
  std::weak_ptr<const RoundedPolygon> polygon;
  PathRef path;
};

}  // namespace

PathRef shapePathOf(const RoundedPolygonRef& polygon) {
  if (!polygon) return std::make_shared<const QPainterPath>();
  static std::mutex mutex;
  static std::unordered_map<const RoundedPolygon*, PathCacheEntry> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(polygon.get());
  // An expired entry at this address belongs to a polygon that is gone; its successor gets its own.
  if (it != cache.end() && !it->second.polygon.expired()) return it->second.path;
  // Only expired entries go, so the map may grow past 64 while that many polygons live.
  if (cache.size() >= 64) std::erase_if(cache, [](const auto& e) { return e.second.polygon.expired(); });
  PathRef path = std::make_shared<const QPainterPath>(polygon->toPath());
  cache[polygon.get()] = {polygon, path};
  return path;
}

void strokeUnitShape(tk::Canvas& canvas, const QPainterPath& path, const tk::BorderSide& side, double size) {
  if (!(side.width > 0) || !(size > 0)) return;
  const double factor = 1 + side.strokeAlign * side.width / size;
  if (!(factor > 0)) return;
  canvas.save();
  canvas.translate(0.5, 0.5);
  canvas.scale(factor, factor);
  canvas.translate(-0.5, -0.5);
  tk::Paint stroke = tk::Paint::ofColor(side.color);
  stroke.style = tk::PaintingStyle::stroke;
  // Undoes both scalings: width 2, size 40 and strokeAlign -1 give factor 0.95 and stroke 0.0526,
  // which draws as 0.0526 * 0.95 * 40 = 2.
  stroke.strokeWidth = side.width / size / factor;
  canvas.drawPath(path, stroke);
  canvas.restore();
}

void ShapePainter::paint(tk::Canvas& canvas, QSizeF size) {
  if (!_path) return;
  canvas.save();
  canvas.translate(size.width() / 2, size.height() / 2);
  // Turning is set before scaling, so a box that is not square does not skew the turned shape.
  canvas.rotate(_rotation);
  canvas.scale(size.width(), size.height());
  canvas.translate(-0.5, -0.5);
  canvas.drawPath(*_path, tk::Paint::ofColor(_color));
  if (_border) strokeUnitShape(canvas, *_path, *_border, size.width());
  canvas.restore();
}

bool ShapePainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const ShapePainter*>(&old);
  return !(o && o->_path == _path && o->_color == _color && o->_rotation == _rotation && o->_border == _border);
}

}  // namespace tavik
