/*
 * Keeps the last painted frame when the theme changes and fades it out over the newly themed
 * child. The state notices the change, takes an image from the render box's layer and starts the
 * controller; the build then hands image, size and progress to the box. From there each tick only
 * repaints the box, without a rebuild, until completion drops the image and rebuilds once.
 */
#include "app/tavik_ui/theme/theme_cross_fade.h"

#include "toolkit/compositing/layer.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

std::unique_ptr<tk::StateBase> ThemeCrossFade::createState() const { return std::make_unique<_ThemeCrossFadeState>(); }

void _ThemeCrossFadeState::initState() {
  _controller = std::make_shared<tk::AnimationController>(*this, widget().duration);
  _statusListener = _controller->addStatusListener([this](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed) _drop();
  });
}

void _ThemeCrossFadeState::didChangeDependencies() {
  ThemeDataRef theme = Theme::of(context());
  // The first call has no earlier theme to fade from and only records one. The capture has to
  // happen here, before the rebuild, while the layer still holds the old theme's frame.
  if (_theme && theme != _theme) _capture();
  _theme = std::move(theme);
}

void _ThemeCrossFadeState::_capture() {
  if (tk::MediaQuery::disableAnimationsOf(context())) return;
  const tk::AppLifecycleState life = tk::appLifecycleState();
  if (life == tk::AppLifecycleState::hidden || life == tk::AppLifecycleState::paused ||
      life == tk::AppLifecycleState::detached)
    return;
  tk::Element* element = _key->currentElement();
  auto* box = element ? dynamic_cast<_RenderThemeCrossFade*>(element->renderObject()) : nullptr;
  if (!box) return;
  // The layer includes a snapshot drawn over the child, so a theme change in mid-fade starts from
  // the mix last painted.
  QImage image = box->toImage(tk::MediaQuery::devicePixelRatioOf(context()));
  if (image.isNull()) return;
  _snapshot = std::move(image);
  _snapshotSize = box->size();
  // Starts from 0 even if a fade is running. No setState is called: the build following the
  // dependency change passes the snapshot on.
  _controller->forward(0.0);
}

void _ThemeCrossFadeState::_drop() {
  _snapshot.reset();
  _snapshotSize.reset();
  if (mounted()) setState();
}

void _ThemeCrossFadeState::dispose() {
  // Removed before stop(), so no status reported by stopping can reach _drop().
  _controller->removeStatusListener(_statusListener);
  _controller->stop();
  _snapshot.reset();
}

tk::WidgetRef _ThemeCrossFadeState::build(tk::BuildContext&) {
  // The child's own repaint boundary keeps its painting apart from this box, which repaints on
  // each tick.
  return tk::make<_ThemeCrossFadeLayer>(_key, _snapshot, _snapshotSize, _controller,
                                        tk::make<tk::RepaintBoundary>(widget().child));
}

_RenderThemeCrossFade::~_RenderThemeCrossFade() { unlisten(); }

void _RenderThemeCrossFade::setSnapshot(const std::optional<QImage>& snapshot) {
  // Compares cache keys, not pixels: copies of a QImage share the key, so a rebuild with the same
  // snapshot asks for no repaint.
  const bool same = snapshot.has_value() == _snapshot.has_value() &&
                    (!snapshot || snapshot->cacheKey() == _snapshot->cacheKey());
  if (same) return;
  _snapshot = snapshot;
  markNeedsPaint();
}

void _RenderThemeCrossFade::setProgress(tk::AnimationRef<double> progress) {
  if (progress == _progress) return;
  // The old animation must be unlistened before it is replaced, as the listener id belongs to it.
  // While detached the new one is just stored, and attach() subscribes.
  if (attached()) unlisten();
  _progress = std::move(progress);
  if (attached()) listen();
  markNeedsPaint();
}

void _RenderThemeCrossFade::listen() {
  if (_progress && !_listener) _listener = _progress->addListener([this] { markNeedsPaint(); });
}

void _RenderThemeCrossFade::unlisten() {
  if (_progress && _listener) _progress->removeListener(_listener);
  _listener = 0;
}

void _RenderThemeCrossFade::attach(tk::PipelineOwner* owner) {
  tk::RenderProxyBox::attach(owner);
  listen();
}

void _RenderThemeCrossFade::detach() {
  unlisten();
  tk::RenderProxyBox::detach();
}

QImage _RenderThemeCrossFade::toImage(double pixelRatio) const {
  auto* l = dynamic_cast<tk::OffsetLayer*>(layer().get());
  if (!attached() || size().isEmpty() || !l) return {};
  return l->toImage(QRectF(QPointF(), size()), pixelRatio);
}

void _RenderThemeCrossFade::paint(tk::PaintingContext& context, QPointF offset) {
  tk::RenderProxyBox::paint(context, offset);
  // Without a progress a is 0 and only the child shows; progress 0.25 gives a = 0.75, painted as
  // alpha 191. A snapshot whose size differs from the box's is skipped, not stretched.
  const double a = 1 - (_progress ? _progress->value() : 1.0);
  if (!_snapshot || !(a > 0) || !_snapshotSize || *_snapshotSize != size()) return;
  const QRectF rect(offset, size());
  tk::Canvas& canvas = context.canvas();
  // new · (1 − a) + old · a, without an extra offscreen layer. The old frame goes over the new one
  // at opacity a: for an opaque snapshot that is exactly the blend. (Erasing to 1 − a and adding
  // the snapshot at a would give the same, but the painter's additive mode counts a constant
  // opacity twice in alpha and leaves the frame translucent mid-fade.)
  tk::Paint add = tk::Paint::ofColor(QColor(0, 0, 0, qRound(a * 255)));
  add.filterQuality = false;
  // The source rectangle is in image pixels, the target in logical ones: at pixel ratio 2 a 400 by
  // 200 image fills a 200 by 100 box.
  canvas.drawImageRect(*_snapshot, QRectF(_snapshot->rect()), rect, add);
}

std::unique_ptr<tk::RenderObject> _ThemeCrossFadeLayer::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderThemeCrossFade>(*this, context);
}

void _ThemeCrossFadeLayer::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  auto& box = static_cast<_RenderThemeCrossFade&>(r);
  box.setSnapshot(snapshot);
  // This setter requests no paint; the state changes the size only along with the snapshot, whose
  // setter does.
  box.setSnapshotSize(snapshotSize);
  box.setProgress(progress);
}

}  // namespace tavik
