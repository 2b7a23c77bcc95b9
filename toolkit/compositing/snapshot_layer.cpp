#include "toolkit/compositing/snapshot_layer.h"

#include <QPainter>
#include <cmath>

namespace tk {

namespace {
// Beyond this an image costs more memory than redrawing saves (device pixels); drawn live.
constexpr qint64 kMaxImagePixels = 4096 * 4096;
}  // namespace

void SnapshotLayer::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  _image = QImage();
  markNeedsBoundsUpdate();
}

void SnapshotLayer::setForced(bool forced) {
  if (forced == _forced) return;
  _forced = forced;
  markNeedsBoundsUpdate();
}

void SnapshotLayer::setSource(QSizeF size, double pixelRatio, bool retakeOnResize) {
  if (size == _size && pixelRatio == _pixelRatio) return;
  _size = size;
  _pixelRatio = pixelRatio;
  if (retakeOnResize && !_image.isNull()) {
    _image = QImage();
    markNeedsBoundsUpdate();
  }
}

void SnapshotLayer::clear() {
  if (_image.isNull()) return;
  _image = QImage();
  markNeedsBoundsUpdate();
}

bool SnapshotLayer::drawsImage() const {
  return _enabled && (_forced || !ContainerLayer::dependsOnPlacement());
}

void SnapshotLayer::capture() const {
  // What the children draw, shadows beyond the box included, in whole device pixels (so at
  // rest the image lands pixel for pixel); only the box when that would be too large. One
  // transparent pixel around lets the image's own edges be anti-aliased under a scale.
  const QRectF box(QPointF(), _size);
  const QRectF drawn = childrenBounds();
  auto devicePixels = [&](const QRectF& r) {
    return QRectF(r.left() * _pixelRatio, r.top() * _pixelRatio, r.width() * _pixelRatio, r.height() * _pixelRatio)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
  };
  QRect px = devicePixels(drawn.isEmpty() ? box : box.united(drawn));
  if (qint64(px.width()) * px.height() > kMaxImagePixels) px = devicePixels(box);
  if (px.isEmpty() || qint64(px.width()) * px.height() > kMaxImagePixels) return;
  _image = QImage(px.size(), QImage::Format_ARGB32_Premultiplied);
  _image.fill(Qt::transparent);
  _imageRect = QRectF(px.left() / _pixelRatio, px.top() / _pixelRatio, px.width() / _pixelRatio, px.height() / _pixelRatio);
  QPainter p(&_image);
  PainterCanvas c(&p, QRectF(QPointF(), QSizeF(px.size())));
  c.translate(-px.left(), -px.top());
  c.scale(_pixelRatio, _pixelRatio);
  compositeChildren(c);
  ++_captures;
}

void SnapshotLayer::composite(Canvas& canvas) const {
  canvas.save();
  canvas.translate(offset().x(), offset().y());
  if (drawsImage() && _image.isNull()) capture();
  if (drawsImage() && !_image.isNull())
    canvas.drawImageRect(_image, QRectF(QPointF(), QSizeF(_image.size())), _imageRect, Paint{});
  else
    compositeChildren(canvas);
  canvas.restore();
}

QRectF SnapshotLayer::paintBounds() const {
  const QRectF children = OffsetLayer::paintBounds();
  if (!drawsImage() || _image.isNull()) return children;
  const QRectF image = _imageRect.translated(offset());
  return children.isNull() ? image : children.united(image);
}

bool SnapshotLayer::dependsOnPlacement() const { return !drawsImage() && ContainerLayer::dependsOnPlacement(); }

void SnapshotLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                         std::vector<BackdropArea>& out) const {
  // A backdrop taken into the image reads nothing of the scene any more.
  if (drawsImage()) return;
  ContainerLayer::collectBackdropAreas(parentToDevice, deviceClip, out);
}

}  // namespace tk
