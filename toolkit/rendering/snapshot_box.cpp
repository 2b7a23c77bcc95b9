/*
 * Keeps a SnapshotLayer in step with a controller and with the mode, resize and pixel ratio
 * settings. Changed settings or size mark the object for paint, and configure() copies the whole
 * state whenever the composited layer is updated. A controller notification can take a shorter
 * path, changing the attached layer directly and reporting the damaged area.
 */
#include "toolkit/rendering/snapshot_box.h"

#include "toolkit/compositing/snapshot_layer.h"
#include "toolkit/foundation/small_object_pool.h"

namespace tk {

void SnapshotController::setAllowSnapshotting(bool allow) {
  if (allow == _allow) return;
  _allow = allow;
  notifyListeners();
}

RenderSnapshot::RenderSnapshot(SnapshotControllerRef controller) { setController(std::move(controller)); }

RenderSnapshot::~RenderSnapshot() = default;

void RenderSnapshot::setController(SnapshotControllerRef controller) {
  if (controller == _controller) return;
  // Taken before the swap, so that going from allowed to not allowed still reaches
  // handleController().
  const bool wasAllowed = allowed();
  _listener.reset();
  _controller = std::move(controller);
  if (_controller) _listener = _controller->listen([this] { handleController(); });
  // A new controller's image is its own: drop the old one either way.
  if (wasAllowed || allowed()) handleController();
}

void RenderSnapshot::setMode(SnapshotMode mode) {
  if (mode == _mode) return;
  _mode = mode;
  markNeedsPaint();
}

void RenderSnapshot::setAutoResize(bool autoResize) {
  if (autoResize == _autoResize) return;
  _autoResize = autoResize;
  markNeedsPaint();
}

void RenderSnapshot::setDevicePixelRatio(double ratio) {
  if (ratio == _ratio) return;
  _ratio = ratio;
  markNeedsPaint();
}

void RenderSnapshot::performLayout() {
  const QSizeF before = size();
  RenderProxyBox::performLayout();
  if (size() != before) markNeedsPaint();  // the layer learns the new size
}

void RenderSnapshot::configure(SnapshotLayer& layer) const {
  layer.setForced(_mode == SnapshotMode::forced);
  layer.setSource(size(), _ratio, _autoResize);
  layer.setEnabled(allowed());
}

ContainerLayerRef RenderSnapshot::updateCompositedLayer(ContainerLayerRef oldLayer) {
  // The cast gives null for no layer or one of another type; otherwise the existing layer is
  // reused.
  std::shared_ptr<SnapshotLayer> l = std::dynamic_pointer_cast<SnapshotLayer>(oldLayer);
  if (!l) l = makePooledShared<SnapshotLayer>();
  configure(*l);
  return l;
}

void RenderSnapshot::handleController() {
  auto* l = dynamic_cast<SnapshotLayer*>(layer().get());
  PipelineOwner* o = owner();
  // The direct path needs an attached layer and a damage callback; otherwise, or with a paint
  // already pending, the change waits for paint.
  if (!l || !l->parent() || !o || !o->onDamage || needsPaint()) {
    markNeedsPaint();
    return;
  }
  const QTransform toRoot = l->parent()->transformToRoot();
  // Measured before the layer changes, so the damage covers both old and new bounds.
  const QRectF before = toRoot.mapRect(l->paintBounds());
  l->clear();
  l->setEnabled(allowed());
  o->onDamage(before.united(toRoot.mapRect(l->paintBounds())));
  o->requestVisualUpdate();
}

}  // namespace tk
