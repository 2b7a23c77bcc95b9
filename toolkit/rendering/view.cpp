#include "toolkit/rendering/view.h"

#include <QPainter>

namespace tk {

RenderView::RenderView() = default;

void RenderView::setConfiguration(const ViewConfiguration& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
  if (auto* t = dynamic_cast<TransformLayer*>(layer().get()))
    t->setTransform(QTransform::fromScale(c.devicePixelRatio, c.devicePixelRatio));
  markNeedsPaint();
  addDamage(QRectF(-1e7, -1e7, 2e7, 2e7));
}

void RenderView::prepareInitialFrame(PipelineOwner& owner) { owner.setRootNode(this); }

ContainerLayerRef RenderView::updateCompositedLayer(ContainerLayerRef oldLayer) {
  auto t = std::dynamic_pointer_cast<TransformLayer>(oldLayer);
  if (!t) t = std::make_shared<TransformLayer>();
  t->setTransform(QTransform::fromScale(_config.devicePixelRatio, _config.devicePixelRatio));
  return t;
}

void RenderView::performLayout() {
  // The root lays itself out to the view size.
  setSize(_config.size);
  if (_child) _child->layoutBox(BoxConstraints::tight(_config.size));
}

void RenderView::paint(PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset);
}

bool RenderView::hitTestRoot(HitTestResult& result, QPointF position) {
  BoxHitTestResult r(result);
  if (_child) _child->hitTest(r, position);
  result.add(this);
  return true;
}

void RenderView::addDamage(const QRectF& rect) { _damage = _damage.isNull() ? rect : _damage.united(rect); }

QRect RenderView::compositeFrame() {
  const QSize px = (_config.size * _config.devicePixelRatio).toSize();
  if (px.isEmpty() || !layer()) return {};
  if (_frame.size() != px) {
    _frame = QImage(px, QImage::Format_ARGB32_Premultiplied);
    _damage = QRectF(QPointF(), QSizeF(px));
  }
  const QRect frameRect(QPoint(), px);
  const QRect damage =
      Compositor::damageWithBackdrops(*layer(), _damage.intersected(QRectF(frameRect)).toAlignedRect(), frameRect);
  _damage = QRectF();
  if (damage.isEmpty()) return {};
  QPainter p(&_frame);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(damage, background);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  {
    PainterCanvas canvas(&p, QRectF(damage));
    canvas.clipRect(QRectF(damage));
    layer()->composite(canvas);
    _lastMasks = canvas.offscreenMaskCount();
  }
  return damage;
}

}  // namespace tk
