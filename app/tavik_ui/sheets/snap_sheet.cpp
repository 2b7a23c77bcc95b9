/*
 * Presents a bottom sheet that is dragged, scrolled or wheeled between resting heights. The page's
 * state owns the sheet model; gestures and the content's scroll controllers feed it, and its
 * notifications send the render objects back to layout. The viewport opens the model's layout
 * pass, lays out the content in the room the model grants and closes the pass. Painting and hit
 * testing then share one transform made from height, keyboard and route animations. The route
 * moves the sheet in and out with springs, and a close by gesture goes through the dismiss
 * handler, which may refuse it.
 */
#include "app/tavik_ui/sheets/snap_sheet.h"

#include "app/tavik_ui/sheets/sheet_scroll.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/rendering/object.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

// ---- SnapSheetRoute

SnapSheetRoute::SnapSheetRoute(QString closeLabel, ContentBuilder builder, QColor barrierTint, std::vector<double> detents,
                               bool fitsContent)
    : DeferredPushRouteMixin(nullptr, QStringLiteral("snap sheet")), builder(std::move(builder)), barrierTint(barrierTint),
      detents(std::move(detents)), fitsContent(fitsContent), closeLabel(std::move(closeLabel)) {
  transitionDuration = kDuration;
  reverseTransitionDuration = kDuration;
  barrierDismissible = true;
  barrierLabel = this->closeLabel;
  _syncBarrier();
}

// Null when nothing lies below, when that route is gone, or when it is not a snap sheet. The
// result is a bare pointer that keeps nothing alive, so use it at once and don't store it.
SnapSheetRoute* SnapSheetRoute::sheetBelow() const {
  auto below = _below.lock();
  return dynamic_cast<SnapSheetRoute*>(below.get());
}

// Over another snap sheet the tint is weakened so that two barriers don't add up to full strength:
// an alpha of 0.5 becomes 0.3. The constructor calls this too, hence the check for entries before
// asking for a rebuild.
void SnapSheetRoute::_syncBarrier() {
  QColor c = barrierTint;
  if (sheetBelow()) c.setAlphaF(c.alphaF() * 0.6);
  // A clear tint keeps a plain barrier that still dismisses.
  const std::optional<QColor> next = c.alpha() == 0 ? std::nullopt : std::optional<QColor>(c);
  if (next == barrierColor) return;
  barrierColor = next;
  if (!_entries.empty()) _entries.front()->markNeedsBuild();
}

tk::WidgetRef SnapSheetRoute::buildPage(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  return tk::make<ElevatedSurfaceTheme>(tk::make<_SnapSheet>(this));
}

// The spring works in distances from its target: going to 1 from 0.4, it has 0.6 to travel and
// starts at -0.6. Without a controller it starts from 0.
tk::SimulationRef SnapSheetRoute::_presentation(double target, double velocity) const {
  const double v = controller() ? controller()->value() : 0;
  const auto [ratio, start] = _launch(false, target - v, velocity);
  return std::make_shared<_SheetSpring>(target, ratio, v - target, start, _SheetSpring::kPresentationTolerance);
}

tk::SimulationRef SnapSheetRoute::transitionSimulation(bool forward) {
  const double velocity = forward ? 0 : closeVelocity;
  // A fling's velocity is spent by one transition; left in place, it would also speed up a later,
  // unrelated close.
  closeVelocity = 0;
  return _presentation(forward ? 1 : 0, velocity);
}

double SnapSheetRoute::_drag(double value) {
  controller()->setValue(value);
  // Reads the value back because the controller may limit what it was given, and the caller needs
  // the position actually reached.
  return controller()->value();
}

void SnapSheetRoute::_restore(double velocity) { controller()->animateWith(_presentation(1, velocity)); }

// Starts the spring back to fully open before asking to close. If the close goes through, didPop
// replaces that spring with the closing one, which picks up closeVelocity. The velocity is set
// after _restore and before _dismiss so that a pop made at once finds it.
void SnapSheetRoute::_close(double velocity) {
  _restore(0);  // a refused close leaves the sheet presented
  closeVelocity = velocity;
  std::weak_ptr<tk::Route> weak = weak_from_this();
  // If no pop has used the velocity by the end of the frame, it is dropped. The frame is requested
  // explicitly because a post-frame callback does not request one itself.
  tk::Scheduler::instance().addPostFrameCallback([weak](tk::Duration) {
    if (auto self = std::static_pointer_cast<SnapSheetRoute>(weak.lock())) self->closeVelocity = 0;
  });
  tk::Scheduler::instance().scheduleFrame();
  _dismiss();
}

tk::Future<tk::Unit> SnapSheetRoute::_dismiss() { return dismissSheetRoute(*this, *dismissHandler); }

tk::TickerFuture SnapSheetRoute::didPush() {
  // Mutes the ticker until the first frame is drawn: the spring below starts on it at rest.
  DeferredPushRouteMixin::didPush();
  return controller()->animateWith(transitionSimulation(true));
}

bool SnapSheetRoute::didPop(const tk::RouteResult& result) {
  if (!tk::PopupRoute::didPop(result)) return false;
  // Comes after the base call so that this spring replaces any closing animation the base started.
  // Running it backwards gives the reverse status, on which the page's state stops the model.
  controller()->animateBackWith(transitionSimulation(false));
  return true;
}

tk::Future<tk::RoutePopDisposition> SnapSheetRoute::willPop() { return guardedWillPop(*dismissHandler, [this] { return tk::PopupRoute::willPop(); }); }

void SnapSheetRoute::didChangeNext(tk::Route* next) {
  tk::PopupRoute::didChangeNext(next);
  // coverReach says how far a snap sheet above pushes this one back. Any other route above, or
  // none, must leave it at 0, or this sheet would stay shrunk.
  if (!dynamic_cast<SnapSheetRoute*>(next)) coverReach->setValue(0);
}

void SnapSheetRoute::didPopNext(tk::Route* next) {
  tk::PopupRoute::didPopNext(next);
  coverReach->setValue(0);
}

void SnapSheetRoute::didChangePrevious(tk::Route* previous) {
  tk::PopupRoute::didChangePrevious(previous);
  _cover.cover(*this, previous);
  // Must precede _syncBarrier, which looks through _below to choose the tint's strength.
  _below = previous ? previous->weak_from_this() : std::weak_ptr<tk::Route>();
  _syncBarrier();
  changedInternalState();
}

void SnapSheetRoute::dispose() {
  dismissHandler->set(nullptr);
  // The sheet below would otherwise keep the last reach this one wrote during layout.
  if (SnapSheetRoute* below = sheetBelow()) below->coverReach->setValue(0);
  _cover.uncover(*this);
  tk::PopupRoute::dispose();
}

// ---- _SnapSheet

namespace {

// The view's bottom inset lifts the sheet; the display corners shape it (none on a desktop
// display, so its corners are square).
class _KeyboardViewport final : public tk::StatelessWidget {
 public:
  _KeyboardViewport(SnapSheetRoute* route, _SheetModel* model, tk::WidgetRef child)
      : route(route), model(model), child(std::move(child)) {}
  SnapSheetRoute* route;
  _SheetModel* model;
  tk::WidgetRef child;
  // Reading the bottom inset in this small widget confines keyboard changes to it; the sheet
  // passed in as child is not rebuilt. Of the last two notifiers, the viewport reads the route's
  // own and writes the one of the sheet below.
  tk::WidgetRef build(tk::BuildContext& context) const override {
    SnapSheetRoute* below = route->sheetBelow();
    return tk::make<_SheetViewport>(model, tk::MediaQuery::viewInsetsOf(context).bottom, std::nullopt, route->animation(),
                                    route->secondaryAnimation(), route->coverReach, below ? below->coverReach : nullptr,
                                    child);
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> _SnapSheet::createState() const { return std::make_unique<_SnapSheetState>(); }

_SnapSheetState::~_SnapSheetState() = default;

void _SnapSheetState::initState() {
  SnapSheetRoute* route = widget().route;
  _model = std::make_unique<_SheetModel>(*route, route->detents, route->fitsContent, *this);
  // A plain back pointer for the route; dispose clears it before the model is freed.
  route->_model = _model.get();
  _route = route->weak_from_this();
  _animation = route->animation();
  _status = _animation->addStatusListener([this](tk::AnimationStatus s) {
    // Once the route starts to leave, the model's own motion must not compete with the closing
    // spring.
    if (s == tk::AnimationStatus::reverse && _model) _model->stop();
  });
  // The factory and its controllers refer to the model without owning it, so they must not be used
  // after dispose.
  _factory = std::make_shared<std::function<std::shared_ptr<tk::ScrollController>(double)>>(
      [model = _model.get()](double initial) -> std::shared_ptr<tk::ScrollController> {
        return std::make_shared<_SheetScrollController>(*model, initial);
      });
}

void _SnapSheetState::dispose() {
  // A popped route may be freed before its page is torn down.
  if (_animation) _animation->removeStatusListener(_status);
  // Clears the pointer only if it is still this state's; another state may have put its own model
  // there.
  if (auto route = std::static_pointer_cast<SnapSheetRoute>(_route.lock()); route && route->_model == _model.get())
    route->_model = nullptr;
  // The controller holds a reference to the model and so has to go first.
  _scrollController.reset();
  _model.reset();
}

// Made on first use and then kept, so that rebuilds hand the content the same controller and its
// scroll offset survives.
std::shared_ptr<tk::ScrollController> _SnapSheetState::scrollController() {
  if (!_scrollController) _scrollController = std::make_shared<_SheetScrollController>(*_model, 0);
  return _scrollController;
}

void _SnapSheetState::_handlePointerSignal(const tk::PointerEvent& e) {
  if (e.type != tk::PointerEventType::scroll || e.scrollDelta.y() == 0) return;
  const std::optional<tk::Duration> previous = _lastSignalTime;
  // Events at 0, 300 and 700 ms move the sheet once, since 700 is measured from 300; one at 1300
  // ms counts again. The time is noted even if another handler later wins the event.
  _lastSignalTime = e.timeStamp;
  // Every counted event restarts the window, so one continuous turn moves the sheet once.
  if (previous && e.timeStamp - *previous < 500ms) return;
  const double delta = e.scrollDelta.y();
  // The resolver runs one handler per event, the first registered, so scrollable content deeper in
  // the tree gets the wheel before the sheet does. The state may be gone by then, hence the
  // checks.
  tk::GestureBinding::instance().signalResolver().registerHandler(e, [this, delta](const tk::PointerEvent&) {
    if (mounted() && _model) _model->settleTowards(delta);
  });
}

tk::WidgetRef _SnapSheetState::build(tk::BuildContext& context) {
  SnapSheetRoute* route = widget().route;
  _SheetModel* model = _model.get();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const QColor page = SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme);

  // Built below the sheet's scopes, so the content's own context finds them.
  tk::WidgetRef content = tk::make<tk::Builder>(
      [builder = route->builder, controller = scrollController()](tk::BuildContext& c) { return builder(c, controller); });
  // Wrapped from the inside out: the content's Builder ends up beneath all these scopes and can
  // look them up.
  content = tk::make<SheetScrollScope>(_factory, content);
  content = tk::make<SheetDismissScope>(route->dismissHandler, content);
  content = tk::make<SheetOverhangScope>(model->lift, route->fitsContent, content);
  content = tk::make<SheetCornersScope>(model->corners, content);
  content = tk::make<SheetProvider>(SheetType::bottomSheet, content);

  auto surface = tk::make<Surface>(tk::make<_SheetContent>(model, content));
  surface->color = page;
  surface->absorbsHits = true;
  tk::WidgetRef sheet = tk::make<Theme>(Theme::of(context)->copyWith(std::nullopt, page), surface);

  auto drag = tk::make<tk::GestureDetector>(sheet);
  drag->onVerticalDragUpdate = [this](const tk::DragUpdateDetails& d) {
    // Screen deltas grow downward and the model's grow upward, so the sign flips: a 12 px pull up
    // arrives as -12 and is passed on as 12.
    if (_model) _model->dragBy(-d.primaryDelta.value_or(0), true);
  };
  drag->onVerticalDragEnd = [this](const tk::DragEndDetails& d) {
    if (_model) _model->dragEnd(-d.primaryVelocity.value_or(0));
  };
  drag->onVerticalDragCancel = [this] {
    // A cancelled drag still has to be ended, or the model would go on waiting for the finger.
    if (_model) _model->dragEnd(0);
  };

  auto listener = tk::make<tk::Listener>(drag);
  listener->behavior = tk::HitTestBehavior::deferToChild;
  // Raw pointer events arrive before any gesture is recognized, so the model hears of a touch even
  // if it never becomes a drag. Trackpad gestures are reported the same way.
  listener->onPointerDown = listener->onPointerPanZoomStart = [this](const tk::PointerEvent&) {
    if (_model) _model->fingerDown();
  };
  listener->onPointerSignal = [this](const tk::PointerEvent& e) { _handlePointerSignal(e); };

  // The repaint boundary lets the sheet's drawing be reused while the viewport just moves or
  // scales it.
  tk::WidgetRef viewport = tk::make<_KeyboardViewport>(route, model, tk::make<tk::RepaintBoundary>(listener));
  const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
  // No bottom padding: the sheet runs to the lower edge of the window.
  return tk::make<tk::Padding>(tk::EdgeInsets{safe.left, safe.top, safe.right, 0}, viewport);
}

// ---- _RenderSheetViewport

void _RenderSheetViewport::_listen() {
  // Model changes alter heights and need layout; the other three enter only into placement() and
  // need a repaint.
  if (_model) _modelListener = _model->listen([this] { markNeedsLayout(); });
  if (_presentation) _presentationListener = _presentation->listen([this] { markNeedsPaint(); });
  if (_cover) _coverListener = _cover->listen([this] { markNeedsPaint(); });
  if (_coverReach) _reachListener = _coverReach->listen([this] { markNeedsPaint(); });
}

void _RenderSheetViewport::_unlisten() {
  _modelListener.reset();
  _presentationListener.reset();
  _coverListener.reset();
  _reachListener.reset();
}

void _RenderSheetViewport::attach(tk::PipelineOwner* owner) {
  tk::RenderBoxWithChild::attach(owner);
  _listen();
}

void _RenderSheetViewport::detach() {
  _unlisten();
  // Layers belong to the tree being left, so both references are dropped before the base detaches.
  setLayer(nullptr);
  _clipLayer = nullptr;
  tk::RenderBoxWithChild::detach();
}

// Like the animation setters below, drops the subscriptions to the old object before replacing it
// and subscribes anew only while attached; otherwise attach does so later.
void _RenderSheetViewport::setModel(_SheetModel* model) {
  if (model == _model) return;
  if (attached()) _unlisten();
  _model = model;
  if (attached()) _listen();
  markNeedsLayout();
}

void _RenderSheetViewport::setKeyboard(double keyboard) {
  if (keyboard == _keyboard) return;
  _keyboard = keyboard;
  markNeedsLayout();
}

void _RenderSheetViewport::setDisplay(const tk::BorderRadius& display) {
  if (display == _display) return;
  _display = display;
  markNeedsLayout();
}

void _RenderSheetViewport::setPresentation(tk::AnimationRef<double> a) {
  if (a == _presentation) return;
  if (attached()) _unlisten();
  _presentation = std::move(a);
  if (attached()) _listen();
  markNeedsPaint();
}

void _RenderSheetViewport::setCover(tk::AnimationRef<double> a) {
  if (a == _cover) return;
  if (attached()) _unlisten();
  _cover = std::move(a);
  if (attached()) _listen();
  markNeedsPaint();
}

void _RenderSheetViewport::setCoverReach(std::shared_ptr<tk::ValueNotifier<double>> reach) {
  if (reach == _coverReach) return;
  if (attached()) _unlisten();
  _coverReach = std::move(reach);
  if (attached()) _listen();
  markNeedsPaint();
}

void _RenderSheetViewport::_layoutSheet(double h) {
  _sheetHeight = h;
  if (!_child) return;
  // The child may be as tall as the viewport whatever the sheet's height, so dragging moves and
  // clips it without changing its constraints.
  _child->layout(tk::BoxConstraints(size().width(), size().width(), 0, size().height()), false);
  // With equal constraints a clean child skips its layout, which could leave the content beneath
  // it dirty; this lays it out directly.
  if (auto* content = static_cast<_RenderSheetContent*>(_model->content)) content->layoutIfDirty();
}

void _RenderSheetViewport::performLayout() {
  if (!_model) return;
  double room = _model->beginLayout(size().height(), size().width(), _keyboard);
  auto* content = static_cast<_RenderSheetContent*>(_model->content);
  // The content is laid out again only if its height no longer matches the room plus slack, or a
  // measurement is due. Marking a node dirty during layout is allowed only inside
  // invokeLayoutCallback.
  if (content && (content->layoutHeight() != room + _model->slackFor(room) || _model->pendingMeasure))
    invokeLayoutCallback([content] { content->markNeedsLayout(); });
  const double h = _model->height();
  _layoutSheet(h);
  // Releasing the limit changes the content's room, so the content gets a second layout in the
  // same pass.
  if (content && _model->releaseLimit()) {
    room = _model->contentRoom;
    invokeLayoutCallback([content] { content->markNeedsLayout(); });
    _layoutSheet(h);
  }
  if (_model->fitsContent) {
    _model->fitContent();
    const double h2 = _model->height();
    // Fitting to the measured content may change the height just used; a further layout follows
    // only when it did and still fits the room.
    if (h2 != h && h2 <= room) _layoutSheet(h2);
  }
  _model->endLayout(_display);
  // The sheet below merely repaints on this change, so it can be told during layout.
  if (_belowReach) _belowReach->setValue(_model->reach());
}

// Maps the sheet's own coordinates to the viewport. The lower edge lands at height + (1 - p)(b +
// K) - 8a: below the window at p = 0, 8 px above its bottom when presented and floating fully. For
// W = 400, a = 1 and no cover, the scale is 0.96, which leaves 8 px at either side.
QTransform _RenderSheetViewport::placement(double* visibleHeight) {
  const double W = _model->viewportWidth(), p = _presentation ? _presentation->value() : 1, K = _keyboard;
  const QSizeF S = size();
  // Latches on first full presentation. Until then the floating margin grows with the animation;
  // afterwards p no longer affects it, so it holds during a close.
  if (p >= 1) _presented = true;
  const double a = _presented ? _model->floatFactor() : std::clamp(_model->floatFactor() * p, 0.0, 1.0);
  const double minH = _model->minHeight();
  // b - f equals the sheet's height in both cases; the minimum just lengthens the slide. With
  // height 200 and minimum 300, the sheet rests 200 up and starts 100 below the edge.
  const double b = std::max(_sheetHeight, minH), f = std::max(minH - _sheetHeight, 0.0);
  const double c = (_cover ? _cover->value() : 0) * (_coverReach ? _coverReach->value() : 0) * _model->reach();
  const double e = W > 0 ? 1 - 16 * a / W : 1, g = (1 - 0.0796 * c) * e;
  const double x = S.width() / 2 * (1 - g), y = S.height() - (b + K) + f + (1 - p) * (b + K) - 10 * c;
  // Divided by the scale because the clip is applied before scaling: b = 300 and a = 1 at scale
  // 0.96 give 292 / 0.96, about 304.
  if (visibleHeight) *visibleHeight = std::max((b + K - f + 10 * c - 8 * a) / g, 0.0);
  return QTransform(g, 0, 0, g, x, y);
}

void _RenderSheetViewport::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_child || !_model) {
    setLayer(nullptr);
    _clipLayer = nullptr;
    return;
  }
  double v = 0;
  const QTransform t = placement(&v);
  const double p = _presentation ? _presentation->value() : 1;
  // Must match the factor inside placement(), so the corners suit the margin; it relies on the
  // call above having updated _presented.
  const double a = _presented ? _model->floatFactor() : std::clamp(_model->floatFactor() * p, 0.0, 1.0);
  const QRectF visible(0, 0, size().width(), v);
  const QPainterPath clip = tk::superellipsePath(tk::RRect(visible, floatingSheetRadius(_display, a)));
  setLayer(context.pushTransform(needsCompositing(), offset, t, [&](tk::PaintingContext& c, QPointF o) {
    _clipLayer = c.pushClipPath(needsCompositing(), o, visible, clip,
                                [this](tk::PaintingContext& cc, QPointF oo) { cc.paintChild(*_child, oo); },
                                tk::Clip::antiAlias, _clipLayer);
  }, layer()));
}

bool _RenderSheetViewport::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  if (!_child || !_model || !_child->hasSize()) return false;
  double v = 0;
  // Uses the painted transform, so touches land where the sheet is seen, even in mid-animation.
  const QTransform t = placement(&v);
  return result.addWithPaintTransform(t, position, [this, v](tk::BoxHitTestResult& r, QPointF local) {
    if (local.y() > v) return false;  // below the visible sheet the barrier takes it
    return _child->hitTest(r, local);
  });
}

void _RenderSheetViewport::applyPaintTransform(const tk::RenderObject&, QTransform& transform) const {
  // The cast is needed because placement() may set _presented.
  transform = transform * const_cast<_RenderSheetViewport*>(this)->placement();
}

std::unique_ptr<tk::RenderObject> _SheetViewport::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderSheetViewport>();
  updateRenderObject(context, *r);
  return r;
}

void _SheetViewport::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderSheetViewport&>(ro);
  r.setModel(model);
  r.setKeyboard(keyboard);
  r.setDisplay(display.value_or(tk::BorderRadius{}));
  r.setPresentation(presentation);
  r.setCover(cover);
  r.setCoverReach(coverReach);
  r.setSheetBelowReach(belowReach);
}

// ---- _RenderSheetContent

void _RenderSheetContent::_register() {
  if (!_model) return;
  _model->content = this;
  _listener = _model->listen([this] { markNeedsLayout(); });
}

void _RenderSheetContent::_leave() {
  if (!_model) return;
  // If another content object has registered in the meantime, its entry must stay.
  if (_model->content == this) _model->content = nullptr;
  _listener.reset();
}

void _RenderSheetContent::attach(tk::PipelineOwner* owner) {
  tk::RenderBoxWithChild::attach(owner);
  _register();
}

void _RenderSheetContent::detach() {
  _leave();
  tk::RenderBoxWithChild::detach();
}

void _RenderSheetContent::setModel(_SheetModel* model) {
  if (model == _model) return;
  if (attached()) _leave();
  _model = model;
  if (attached()) _register();
  markNeedsLayout();
}

void _RenderSheetContent::layoutIfDirty() {
  // Reuses the constraints of the last layout, so it suits content whose parent had nothing new to
  // say.
  if (needsLayout() && attached()) layout(constraints(), true);
}

void _RenderSheetContent::performLayout() {
  const auto& c = static_cast<const tk::BoxConstraints&>(constraints());
  if (!_model) {
    if (_child) _child->layout(c, true);
    setSize(c.biggest());
    return;
  }
  const double room = _model->contentRoom, target = room + _model->slackFor(room);
  _layoutHeight = target;
  if (_child) {
    // Taking the value out makes the measurement happen once. The child is first laid out freely
    // up to that height and its result reported: a limit of 500 and a child of 320 report 320 and
    // 500. The layout that counts follows.
    if (const std::optional<double> m = std::exchange(_model->pendingMeasure, std::nullopt)) {
      _child->layout(tk::BoxConstraints(c.maxWidth, c.maxWidth, 0, *m), true);
      _model->_measured(_child->size().height(), *m);
    }
    // A fitted sheet lets the child be shorter than the target; otherwise the child must fill it
    // exactly.
    if (_model->fitsContent) _child->layout(tk::BoxConstraints(c.maxWidth, c.maxWidth, 0, target), true);
    else _child->layout(tk::BoxConstraints(0, c.maxWidth, target, target), true);
    _model->laidOutContentHeight = _child->size().height();
  }
  // Takes all the space offered, whatever the child's height; the model gets that height
  // separately.
  setSize(c.biggest());
}

void _RenderSheetContent::paint(tk::PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset);
}

bool _RenderSheetContent::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  // Passes the position unchanged because paint draws the child without an offset of its own.
  return _child && _child->hitTest(result, position);
}

std::unique_ptr<tk::RenderObject> _SheetContent::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderSheetContent>();
  updateRenderObject(context, *r);
  return r;
}

void _SheetContent::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<_RenderSheetContent&>(r).setModel(model);
}

}  // namespace tavik
