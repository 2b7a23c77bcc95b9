/*
 * Paints a magnified replay of the whole layer tree inside a rectangle, then this layer's children
 * over it unmagnified. setGeometry stores the inputs and marks the layer stale; composite replays
 * the tree from them on each call, keeping no image. collectBackdropAreas reports the region read,
 * so damage there can reach the copy.
 */
#include "toolkit/compositing/magnifier_layer.h"

#include "toolkit/painting/canvas.h"

namespace tk {

void MagnifierLayer::setGeometry(const QRectF& rect, QPointF focalOffset, double magnification, QPainterPath clip) {
  if (rect == _rect && focalOffset == _focalOffset && magnification == _magnification && clip == _clip) return;
  // Compared before _rect is overwritten; paintBounds uses only the rectangle, so other changes
  // leave cached bounds valid.
  const bool moved = rect != _rect;
  _rect = rect;
  _focalOffset = focalOffset;
  _magnification = magnification;
  _clip = std::move(clip);
  if (moved) markNeedsBoundsUpdate();
  else markNeedsRecomposite();
}

QRectF MagnifierLayer::sampledRect() const {
  // At magnification 2, a 100×100 rectangle samples 50×50 around the focal point; zero or less
  // counts as 1.
  const double m = _magnification > 0 ? _magnification : 1;
  const QSizeF size = _rect.size() / m;
  const QPointF focal = focalPoint();
  return QRectF(focal - QPointF(size.width() / 2, size.height() / 2), size);
}

void MagnifierLayer::composite(Canvas& canvas) const {
  // The counter is shared by all magnifiers, so a replay skips the others and their children too;
  // without it, the replay would re-enter this layer endlessly.
  if (_replaying > 0) return;  // what lies beneath a magnifier never holds the magnifier itself
  const Layer* root = this;
  while (root->parent()) root = root->parent();
  bool invertible = false;
  const QTransform fromRootParent = transformToRoot().inverted(&invertible);
  if (root != this && invertible && _magnification > 0 && !_rect.isEmpty()) {
    canvas.save();
    if (_clip.isEmpty()) canvas.clipRect(_rect);
    else canvas.clipPath(_clip);
    // A point q under the magnifier shows at centre + (q − focal) × magnification.
    const QPointF centre = _rect.center(), focal = focalPoint();
    const QTransform magnify = QTransform::fromTranslate(-focal.x(), -focal.y()) *
                               QTransform::fromScale(_magnification, _magnification) *
                               QTransform::fromTranslate(centre.x(), centre.y());
    // QTransform applies the left factor first: the scene enters this layer's coordinates, then is
    // magnified.
    canvas.concat(fromRootParent * magnify);
    ++_replaying;
    root->composite(canvas);
    --_replaying;
    canvas.restore();
  }
  compositeChildren(canvas);
}

void MagnifierLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                          std::vector<BackdropArea>& out) const {
  const QTransform toDevice = transformToParent() * parentToDevice;
  // Only the target is clipped; the focal point may lie outside the clip.
  const QRectF target = toDevice.mapRect(_rect).intersected(deviceClip);
  if (!target.isEmpty()) {
    // Damage under the focal point reaches the magnified copy: growing the frame's damage to the
    // union redraws both.
    const QRectF sample = target.united(toDevice.mapRect(sampledRect()));
    out.push_back({target, sample.adjusted(-1, -1, 1, 1)});
  }
  ContainerLayer::collectBackdropAreas(parentToDevice, deviceClip, out);
}

}  // namespace tk
