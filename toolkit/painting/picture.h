#pragma once
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/canvas.h"

#include <variant>
#include <vector>

namespace tk {

namespace picture_ops {
struct Save {};
struct SaveLayer {
  std::optional<QRectF> bounds;
  Paint paint;
};
struct Restore {};
struct Concat {
  QTransform t;
};
struct ClipShape {
  Shape shape;
  bool antiAlias;
};
struct DrawShape {
  Shape shape;
  Paint paint;
};
struct DrawColor {
  QColor color;
  BlendMode mode;
};
struct DrawImage {
  QImage image;
  QRectF src, dst;
  Paint paint;
};
struct DrawText {
  std::shared_ptr<const TextBlock> text;
  QPointF offset;
};
struct DrawPicture {
  PictureRef picture;
};
struct DrawBackdrop {
  QRectF bounds;
  Paint filter;
};
using Op = std::variant<Save, SaveLayer, Restore, Concat, ClipShape, DrawShape, DrawColor, DrawImage, DrawText,
                        DrawPicture, DrawBackdrop>;
}  // namespace picture_ops

// A recorded display list. Immutable once recorded; two pictures are equal only when they are
// the same object (compare the references).
class Picture final {
 public:
  // The area the drawings can touch, in the recording's coordinates (conservative).
  const QRectF& bounds() const { return _bounds; }
  void playback(Canvas& canvas) const;
  size_t opCount() const { return _ops.size(); }
  bool isEmpty() const { return _ops.empty(); }
  // Paints the picture into a new image of `size` device pixels at `pixelRatio`.
  QImage toImage(QSize size, double pixelRatio = 1.0) const;

 private:
  friend class RecordingCanvas;
  std::vector<picture_ops::Op, PoolAllocator<picture_ops::Op>> _ops;
  QRectF _bounds;
};

// Records drawings into a picture; tracks transform and clip to compute the bounds.
class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas();
  // Finishes the recording; the canvas starts a new, empty one.
  PictureRef endRecording();
  bool hasOps() const { return _picture && !_picture->_ops.empty(); }

  void save() override;
  void saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) override;
  void restore() override;
  int saveCount() const override { return int(_stack.size()); }
  void concat(const QTransform& t) override;
  QTransform transform() const override { return _stack.back().transform; }
  void clip(const Shape& shape, bool antiAlias) override;
  void drawShape(const Shape& shape, const Paint& paint) override;
  void drawColor(QColor color, BlendMode mode) override;
  void drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) override;
  void drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) override;
  void drawPicture(const PictureRef& picture) override;
  void drawBackdrop(const QRectF& bounds, const Paint& filter) override;
  QRectF localClipBounds() const override;

 private:
  struct State {
    QTransform transform;
    QRectF clip;  // in recording coordinates; null means unbounded
    bool clipped = false;
  };
  void addBounds(const QRectF& local);
  Picture& picture();
  std::shared_ptr<Picture> _picture;  // null until the first drawing of a recording
  std::vector<State> _stack;
};

}  // namespace tk
