#pragma once
#include "toolkit/painting/paint.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <memory>
#include <optional>

namespace tk {

class TextBlock;
class Picture;
using PictureRef = std::shared_ptr<const Picture>;

// A drawable outline: the few kinds the canvas distinguishes for speed and for exact clips.
struct Shape {
  enum class Kind { rect, rrect, oval, path, line };
  Kind kind = Kind::rect;
  QRectF rect;            // rect, oval, and the rrect's rectangle
  BorderRadius radii;     // rrect
  QPainterPath path;      // path
  QPointF p1, p2;         // line
  static Shape ofRect(const QRectF& r) { return {Kind::rect, r, {}, {}, {}, {}}; }
  static Shape ofRRect(const RRect& r) { return {Kind::rrect, r.rect, r.radii, {}, {}, {}}; }
  static Shape ofOval(const QRectF& r) { return {Kind::oval, r, {}, {}, {}, {}}; }
  static Shape ofPath(const QPainterPath& p) { return {Kind::path, {}, {}, p, {}, {}}; }
  static Shape ofLine(QPointF a, QPointF b) { return {Kind::line, {}, {}, {}, a, b}; }
  QRectF bounds() const;
  QPainterPath toPath() const;
};

// Where painting goes: either straight onto a QPainter (PainterCanvas) or into a picture
// (RecordingCanvas). Coordinates are logical pixels under the current transform.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void save() = 0;
  // Draws until the matching restore() into an offscreen layer, then composites it with the
  // paint's opacity (its colour's alpha), blend mode, colour filter and image blur.
  virtual void saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) = 0;
  virtual void restore() = 0;
  virtual int saveCount() const = 0;
  void restoreToCount(int count) {
    while (saveCount() > count && saveCount() > 1) restore();
  }

  virtual void concat(const QTransform& t) = 0;
  void translate(double dx, double dy) { concat(QTransform::fromTranslate(dx, dy)); }
  void scale(double sx, double sy) { concat(QTransform::fromScale(sx, sy)); }
  void rotate(double radians);
  virtual QTransform transform() const = 0;

  // Anti-aliased clips of non-rectangular shapes are exact (coverage-weighted), unlike
  // QPainter's own clips.
  virtual void clip(const Shape& shape, bool antiAlias) = 0;
  void clipRect(const QRectF& r, bool antiAlias = false) { clip(Shape::ofRect(r), antiAlias); }
  void clipRRect(const RRect& r, bool antiAlias = true) { clip(Shape::ofRRect(r), antiAlias); }
  void clipPath(const QPainterPath& p, bool antiAlias = true) { clip(Shape::ofPath(p), antiAlias); }

  virtual void drawShape(const Shape& shape, const Paint& paint) = 0;
  void drawRect(const QRectF& r, const Paint& p) { drawShape(Shape::ofRect(r), p); }
  void drawRRect(const RRect& r, const Paint& p) { drawShape(Shape::ofRRect(r), p); }
  void drawOval(const QRectF& r, const Paint& p) { drawShape(Shape::ofOval(r), p); }
  void drawCircle(QPointF c, double radius, const Paint& p) {
    drawShape(Shape::ofOval(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius)), p);
  }
  void drawPath(const QPainterPath& path, const Paint& p) { drawShape(Shape::ofPath(path), p); }
  void drawLine(QPointF a, QPointF b, const Paint& p) { drawShape(Shape::ofLine(a, b), p); }
  // Fills the whole clip with a colour in the given blend mode.
  virtual void drawColor(QColor color, BlendMode mode = BlendMode::srcOver) = 0;

  virtual void drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) = 0;
  void drawImage(const QImage& image, QPointF offset, const Paint& paint = {});
  virtual void drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) = 0;
  virtual void drawPicture(const PictureRef& picture);
  // Replaces what lies beneath `bounds` (within the clip) by itself filtered: blurred by
  // `paint.imageBlurSigma` and/or passed through `paint.colorFilter`.
  virtual void drawBackdrop(const QRectF& bounds, const Paint& filter) = 0;

  // The region still drawable, in local coordinates (a bounding rectangle), for culling.
  virtual QRectF localClipBounds() const = 0;
};

// Paints onto a QPainter. Anti-aliased clips are resolved per drawing: a drawing entirely
// inside the clip's safe interior is drawn as is; a fill that covers the clip becomes a fill
// of the clip's outline; anything else is drawn offscreen and masked.
class PainterCanvas final : public Canvas {
 public:
  explicit PainterCanvas(QPainter* painter, QRectF deviceBounds = {});
  ~PainterCanvas() override;

  void save() override;
  void saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) override;
  void restore() override;
  int saveCount() const override;
  void concat(const QTransform& t) override;
  QTransform transform() const override;
  void clip(const Shape& shape, bool antiAlias) override;
  void drawShape(const Shape& shape, const Paint& paint) override;
  void drawColor(QColor color, BlendMode mode) override;
  void drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) override;
  void drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) override;
  void drawBackdrop(const QRectF& bounds, const Paint& filter) override;
  QRectF localClipBounds() const override;
  // Counters for tests and benchmarks: drawings that needed an offscreen mask.
  int offscreenMaskCount() const { return _offscreenMasks; }
  // Drops the masks kept across frames on this thread: rounded fills, text, blurred shadows.
  static void clearCaches();

 private:
  struct SoftClip;
  struct Layer;
  struct Frame;
  QPainter* painter() const { return _painter; }
  QPainter* topPainter() const;
  void savePainterState();
  // Whether no anti-aliased clip reaches into `dev` (device pixels).
  bool noSoftClipTouches(const QRectF& dev) const;
  // Draws opaque single-coloured text seen before at this sub-pixel spot from its cached
  // coverage, straight into an image surface with a whole-pixel clip; false when it cannot.
  bool drawTextFromMask(const std::shared_ptr<const TextBlock>& text, QPointF offset, const QRectF& dev);
  // Fills a large opaque gradient rectangle drawn before at this transform onto a surface of
  // this size from its kept pixels; false when it cannot.
  bool drawGradientFromCache(const Shape& shape, const Paint& paint, const QRectF& dev);
  // Draws an image through a perspective transform, bilinear from the image's pixels, straight
  // into an image surface with a whole-pixel clip; false when it cannot.
  bool drawProjectedImage(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint);
  template <class DrawFn>
  void drawOp(const QRectF& localBounds, const Paint& paint, const Shape* shape, DrawFn&& draw);
  void compositeImage(const QImage& image, const QRectF& deviceRect, double opacity, BlendMode mode);

  QPainter* _root;
  QPainter* _painter;  // the innermost layer's, else the root
  std::vector<Frame> _frames;
  std::vector<SoftClip> _soft;
  int _offscreenMasks = 0;
};

// Draws `image` (its `source` part; all of it when empty) unscaled at `at` in the painter's
// coordinates. At a whole-pixel device offset under a translation the raster engine blends in
// one pass on this thread, as with no smoothing (there is nothing to filter there: the pixels
// are the same); with SmoothPixmapTransform set it would hand each fill of a hundred rows or
// more to its worker threads instead, and wait for them.
void drawImageUnscaled(QPainter& painter, QPointF at, const QImage& image, const QRectF& source = {});

}  // namespace tk
