/*
 * Canvas calls become a list of operations that can be replayed later onto another canvas or into
 * an image. While recording, a stack of transform and clip states mirrors the saves and restores,
 * solely to place each drawing's box in recording coordinates and grow the picture's bounds.
 * Playback never reads that stack: it repeats the operations in order and leaves transforms and
 * clipping to the target canvas.
 */
#include "toolkit/painting/picture.h"

#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/rect_ops.h"
#include "toolkit/painting/text_painter.h"

namespace tk {

using namespace picture_ops;

void Picture::playback(Canvas& c) const {
  const int base = c.saveCount();
  for (const Op& op : _ops) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          // The chain has no final else, so an operation type added to the variant without a
          // branch here still compiles and is silently skipped.
          if constexpr (std::is_same_v<T, Save>) c.save();
          else if constexpr (std::is_same_v<T, SaveLayer>) c.saveLayer(o.bounds, o.paint);
          else if constexpr (std::is_same_v<T, Restore>) c.restore();
          else if constexpr (std::is_same_v<T, Concat>) c.concat(o.t);
          else if constexpr (std::is_same_v<T, ClipShape>) c.clip(o.shape, o.antiAlias);
          else if constexpr (std::is_same_v<T, DrawShape>) c.drawShape(o.shape, o.paint);
          else if constexpr (std::is_same_v<T, DrawColor>) c.drawColor(o.color, o.mode);
          else if constexpr (std::is_same_v<T, DrawImage>) c.drawImageRect(o.image, o.src, o.dst, o.paint);
          else if constexpr (std::is_same_v<T, DrawText>) c.drawText(o.text, o.offset);
          else if constexpr (std::is_same_v<T, DrawPicture>) c.drawPicture(o.picture);
          else if constexpr (std::is_same_v<T, DrawBackdrop>) c.drawBackdrop(o.bounds, o.filter);
        },
        op);
  }
  c.restoreToCount(base);
}

// `size` counts device pixels, so 200 by 100 at ratio 2 shows the recording's area from (0, 0) to
// (100, 50).
QImage Picture::toImage(QSize size, double pixelRatio) const {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.scale(pixelRatio, pixelRatio);
  {
    PainterCanvas canvas(&p);
    playback(canvas);
  }
  return img;
}

namespace {
// Most pictures of a boundary hold a handful of drawings; growing from one costs more.
constexpr size_t kInitialOps = 8;
}  // namespace

RecordingCanvas::RecordingCanvas() { _stack.push_back({}); }

Picture& RecordingCanvas::picture() {
  // Out of line, so that the drawings' common case (a picture begun already) stays a test and
  // a load.
  auto begin = [this]() __attribute__((noinline)) {
    _picture = makePooledShared<Picture>();
    _picture->_ops.reserve(kInitialOps);
  };
  if (!_picture) [[unlikely]] begin();
  return *_picture;
}

// Open saves are closed through restore(), so the matching operations are recorded too. The loop
// leaves the bottom state, whose transform and clip may have changed, hence the reset of the
// stack.
PictureRef RecordingCanvas::endRecording() {
  while (_stack.size() > 1) restore();
  // The next recording starts its picture on its first drawing.
  PictureRef done = _picture ? std::move(_picture) : makePooledShared<Picture>();
  _stack.assign(1, State{});
  return done;
}

void RecordingCanvas::addBounds(const QRectF& local) {
  const State& s = _stack.back();
  QRectF r = rect_ops::mapRectOf(s.transform, local);
  if (s.clipped) r = rect_ops::intersection(r, s.clip);
  // Dropped only when both sides are empty: an unclipped 10 by 0 box still counts.
  if (r.isEmpty() && r.width() <= 0 && r.height() <= 0) return;
  Picture& pic = picture();
  pic._bounds = pic._bounds.isNull() ? r : rect_ops::unionOf(pic._bounds, r);
}

void RecordingCanvas::save() {
  picture()._ops.emplace_back(std::in_place_type<Save>);
  _stack.push_back(_stack.back());
}

void RecordingCanvas::saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) {
  picture()._ops.emplace_back(SaveLayer{bounds, paint});
  _stack.push_back(_stack.back());
  // A blur can carry the layer's content past its bounds, so only an unblurred layer narrows the
  // clip. The narrowing is made on the pushed copy, and restore() undoes it.
  if (bounds && paint.imageBlurSigma <= 0) {
    State& s = _stack.back();
    const QRectF b = rect_ops::mapRectOf(s.transform, *bounds);
    s.clip = s.clipped ? rect_ops::intersection(s.clip, b) : b;
    s.clipped = true;
  }
}

void RecordingCanvas::restore() {
  // An unmatched restore is not recorded, so playback cannot pop a state its caller saved.
  if (_stack.size() <= 1) return;
  picture()._ops.emplace_back(std::in_place_type<Restore>);
  _stack.pop_back();
}

void RecordingCanvas::concat(const QTransform& t) {
  picture()._ops.emplace_back(Concat{t});
  State& s = _stack.back();
  // The new transform applies first: after a scale by 2, concatenating a translation by 10 moves
  // the origin to 20.
  s.transform = t * s.transform;
}

void RecordingCanvas::clip(const Shape& shape, bool antiAlias) {
  picture()._ops.emplace_back(ClipShape{shape, antiAlias});
  State& s = _stack.back();
  const QRectF b = rect_ops::mapRectOf(s.transform, shape.bounds());
  // Clips that do not meet leave a null rectangle; `clipped` stays true, so later drawings add
  // nothing to the bounds instead of counting as unclipped.
  s.clip = s.clipped ? rect_ops::intersection(s.clip, b) : b;
  s.clipped = true;
}

QRectF RecordingCanvas::localClipBounds() const {
  const State& s = _stack.back();
  if (!s.clipped) return QRectF(-1e9, -1e9, 2e9, 2e9);
  bool ok = false;
  const QTransform inv = s.transform.inverted(&ok);
  return ok ? inv.mapRect(s.clip) : QRectF();
}

void RecordingCanvas::drawShape(const Shape& shape, const Paint& paint) {
  // A line's box may be 10 by 0, which intersecting with a clip would turn into nothing; at least
  // 1 on each side makes it 12 by 2.
  const double o = std::max(paint.outset(), shape.kind == Shape::Kind::line ? 1.0 : 0.0);
  addBounds(shape.bounds().adjusted(-o, -o, o, o));
  picture()._ops.emplace_back(DrawShape{shape, paint});
}

void RecordingCanvas::drawColor(QColor color, BlendMode mode) {
  // Under a rotation the local box is larger than the clip, but addBounds cuts it with that same
  // clip after mapping it back.
  addBounds(localClipBounds());
  picture()._ops.emplace_back(DrawColor{color, mode});
}

void RecordingCanvas::drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) {
  addBounds(dst);
  picture()._ops.emplace_back(DrawImage{image, src, dst, paint});
}

void RecordingCanvas::drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) {
  if (!text) return;
  addBounds(text->bounds().translated(offset));
  picture()._ops.emplace_back(DrawText{text, offset});
}

void RecordingCanvas::drawPicture(const PictureRef& picture) {
  if (!picture) return;
  addBounds(picture->bounds());
  // The parameter hides the method of the same name, hence `this->`. The nested picture is kept by
  // reference, not unpacked into this list.
  this->picture()._ops.emplace_back(DrawPicture{picture});
}

void RecordingCanvas::drawBackdrop(const QRectF& bounds, const Paint& filter) {
  addBounds(bounds);
  picture()._ops.emplace_back(DrawBackdrop{bounds, filter});
}

}  // namespace tk
