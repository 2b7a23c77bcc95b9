/*
 * Carries an anchored popup from the press on its trigger to the end of its closing. The
 * recognizer reports one pointer's press, moves and release to the anchor state, which pushes a
 * route, supplies the trigger's rectangle, colour and snapshot, and passes the still held pointer
 * on through the route's carried press. The route wraps the contents in a PopupScope and places
 * them with a tracker that measures the anchor again when the surroundings change. The trigger is
 * hidden once its snapshot is taken and shown again when the animation is dismissed or the route
 * has exited. Callbacks that may outlive a state check a guard token first.
 */
#include "app/tavik_ui/popups/popup.h"

#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/press/press_surface.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/custom_layout.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

using namespace std::chrono_literals;

// ---- PopupScope

bool PopupScope::updateShouldNotify(const tk::InheritedWidget& oldBase) const {
  // The run callback that buildPage also passes in is not compared: it is a new closure on each
  // build, but it leads to the same route.
  auto& old = static_cast<const PopupScope&>(oldBase);
  return old.platter != platter || old.press != press || old.surface != surface;
}

const PopupScope* PopupScope::maybeOf(tk::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<PopupScope>();
}

namespace {

// Builds the popup against the anchor's latest rectangle: measured on the first build, then
// again after a frame whenever the window metrics or insets change (never every frame).
class AnchorTracker final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(QRectF anchor, tk::EdgeInsets insets, tk::WidgetRef child)>;
  AnchorTracker(AnchoredPopupRoute::AnchorRect anchorRect, Builder builder, tk::WidgetRef child)
      : anchorRect(std::move(anchorRect)), builder(std::move(builder)), child(std::move(child)) {}
  AnchoredPopupRoute::AnchorRect anchorRect;
  Builder builder;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Keeps the last good rectangle in _last, so that a failed measurement leaves the popup where it
// is.
class AnchorTrackerState final : public tk::State<AnchorTracker> {
 public:
  void didChangeDependencies() override {
    // Before the first build there is nothing to refresh, as build measures for itself. _scheduled
    // folds several changes within a frame into one measurement.
    if (!_last || _scheduled) return;
    _scheduled = true;
    const ViewGuard::Token alive = _guard.token();
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!alive) return;
      _scheduled = false;
      // An absent or unchanged rectangle causes no rebuild.
      if (auto r = widget().anchorRect ? widget().anchorRect() : std::nullopt; r && r != _last) setState([&] { _last = r; });
    });
    tk::Scheduler::instance().scheduleFrame();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    // If the anchor can't be measured yet, an empty rectangle at the origin is stored, and later
    // builds use it until a new measurement replaces it.
    if (!_last) _last = (widget().anchorRect ? widget().anchorRect() : std::nullopt).value_or(QRectF());
    const tk::EdgeInsets v = tk::MediaQuery::viewInsetsOf(context), p = tk::MediaQuery::paddingOf(context);
    // Insets and padding add up per side: a bottom inset of 300 with a padding of 20 keeps 320
    // clear.
    const tk::EdgeInsets insets{v.left + p.left, v.top + p.top, v.right + p.right, v.bottom + p.bottom};
    return widget().builder(*_last, insets, widget().child);
  }

 private:
  std::optional<QRectF> _last;
  bool _scheduled = false;
  ViewGuard _guard{this};
};

std::unique_ptr<tk::StateBase> AnchorTracker::createState() const { return std::make_unique<AnchorTrackerState>(); }

bool isDark(tk::BuildContext& context) {
  return BuildContextExtension::colorScheme(context).brightness == tk::Brightness::dark;
}

}  // namespace

// ---- AnchoredPopupRoute

AnchoredPopupRoute::AnchoredPopupRoute(AnchorRect anchorRect, QString label, tk::RoutePageBuilder builder,
                                       PopupPlacement placement)
    : tk::PopupRoute(std::move(builder), QStringLiteral("popup")), anchorRect(std::move(anchorRect)), placement(placement) {
  barrierLabel = std::move(label);
  transitionDuration = kOpening;
}

AnchoredPopupRoute::~AnchoredPopupRoute() = default;

void AnchoredPopupRoute::install() {
  // Set ahead of the base install; the listeners below come after it because they need _controller
  // to exist.
  requestFocus = modal;
  tk::PopupRoute::install();
  _tick = _controller->addListener([this] { updatePlatter(); });
  _status = _controller->addStatusListener([this](tk::AnimationStatus) { updatePlatter(); });
  _unfold = _unfolded->addListener([this] { updatePlatter(); });
}

// Outside of closing, the platter is on until the contents report that they have unfolded, and off
// once the opening has completed. While closing it is switched on only for a popup with a source
// image; otherwise it keeps its last value.
void AnchoredPopupRoute::updatePlatter() {
  if (!_controller) return;
  const auto s = _controller->status();
  if (s != tk::AnimationStatus::reverse) _platter->setValue(s == tk::AnimationStatus::completed ? false : !_unfolded->value());
  else if (sourceImage) _platter->setValue(true);
}

bool AnchoredPopupRoute::didPop(const tk::RouteResult& result) {
  // A popup closed while still opening folds back in the whole closing time from where it is.
  const tk::Duration closing = sourceImage ? kClosingAnchored : kClosing;
  // Dividing by the current value stretches the full-range duration. With a closing time of 200 ms
  // and a popup half open, the duration becomes 400 ms, and the remaining half takes 200 ms. The
  // floor of 0.001 prevents a division by zero.
  const double from = std::max(_controller->value(), 0.001);
  _controller->reverseDuration = std::chrono::duration_cast<tk::Duration>(closing / from);
  return tk::PopupRoute::didPop(result);
}

// The listeners are removed while the controller is still there, and _exited completes last, so
// whatever waits for it runs after the base teardown.
void AnchoredPopupRoute::dispose() {
  if (_controller) {
    _controller->removeListener(_tick);
    _controller->removeStatusListener(_status);
  }
  _unfolded->removeListener(_unfold);
  tk::PopupRoute::dispose();
  _exited.complete();
}

// Runs the action of a picked item. Without a source image it runs immediately; with one it waits
// for dispose to complete _exited. The action is copied into the callback and needs nothing from
// the route by then.
void AnchoredPopupRoute::runPicked(std::function<void()> action) {
  if (!action) return;
  if (!sourceImage) return action();
  // After the fold back, outside the navigator's own teardown of this route.
  _exited.future().then([action](const tk::Unit&) { tk::Scheduler::instance().scheduleMicrotask(action); });
}

void AnchoredPopupRoute::dismiss() {
  // Pops only while this route is on top, so a late press cannot close a route opened above it.
  if (_navigator && _navigator->currentRoute() == this) _navigator->pop();
}

std::vector<tk::OverlayEntryRef> AnchoredPopupRoute::createOverlayEntries() {
  auto entries = tk::PopupRoute::createOverlayEntries();
  // Non-modal: no barrier at all; the dismiss layer lets presses through.
  if (!modal && !entries.empty()) entries.front()->builder = [](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<tk::SizedBox>(0.0, 0.0);
  };
  return entries;
}

tk::WidgetRef AnchoredPopupRoute::buildPage(tk::BuildContext& context, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  // The closures below end up in the widget tree, so they hold the route weakly. If it is already
  // gone, a picked action runs directly.
  std::weak_ptr<tk::Route> weak = weak_from_this();
  auto run = [weak](std::function<void()> action) {
    if (auto r = std::static_pointer_cast<AnchoredPopupRoute>(weak.lock())) r->runPicked(std::move(action));
    else if (action) action();
  };
  auto popup = tk::make<tk::NotificationListener<PopupUnfoldNotification>>(
      [weak](PopupUnfoldNotification&) {
        // The change reaches updatePlatter through the listener added in install.
        if (auto r = std::static_pointer_cast<AnchoredPopupRoute>(weak.lock())) r->_unfolded->setValue(true);
        return true;
      },
      builder(context));
  // buildTransitions makes the same choice between block and card for the morph's surface colour;
  // the two must agree, or the contents would assume another surface than the one painted.
  return tk::make<SurfaceScope>(isDark(context) ? SurfaceLevel::block : SurfaceLevel::card,
                                tk::make<PopupScope>(_platter, _press, _surface, run, popup));
}

tk::WidgetRef AnchoredPopupRoute::buildTransitions(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                                   tk::AnimationRef<double>, tk::WidgetRef child) {
  // A modal popup takes the closing tap itself. Otherwise a translucent listener closes on a
  // pointer down, a pan-zoom start or a signal such as the wheel, and what lies beneath still
  // receives the event.
  tk::WidgetRef dismissLayer;
  if (modal) {
    auto tap = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    tap->onTap = [this] { dismiss(); };
    tap->behavior = tk::HitTestBehavior::opaque;
    tap->excludeFromSemantics = true;
    dismissLayer = tap;
  } else {
    auto listener = tk::make<tk::Listener>(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    listener->behavior = tk::HitTestBehavior::translucent;
    auto close = [this](const tk::PointerEvent&) { dismiss(); };
    listener->onPointerDown = close;
    listener->onPointerPanZoomStart = close;
    listener->onPointerSignal = close;
    dismissLayer = listener;
  }
  // Copied for the tracker's builder, which runs again after later measurements; a change to these
  // fields on the route shows only at the next build of the transitions.
  const PopupPlacement placement = this->placement;
  const std::optional<QRectF> avoid = this->avoid;
  const std::shared_ptr<PopupPin> pin = _pin;
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  // Stays empty outside a glass scope, which the morph receives as no glass at all.
  std::optional<PopupGlassSet> glass;
  if (LiquidGlassScope::of(context))
    glass = PopupGlassSet{LiquidGlassScope::qualityOf(context) == LiquidGlassQuality::standard, LiquidGlassStyle::regular(scheme),
                          LiquidGlassStyle::menu(scheme), popupRimOf(scheme)};
  auto morphOf = [this, animation, glass, scheme, dark](QRectF anchor, tk::WidgetRef c) {
    auto morph = tk::make<PopupMorph>(anchor, animation, std::move(c));
    morph->platter = _platter;
    morph->surface = _surface;
    morph->sourceColor = sourceColor;
    morph->sourceImage = sourceImage;
    morph->bareSource = bareSource;
    morph->surfaceColor = SurfaceLevelExt::colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    morph->shadows = menuShadows(scheme);
    morph->glass = glass;
    return morph;
  };
  auto tracker = tk::make<AnchorTracker>(
      anchorRect,
      [placement, avoid, pin, morphOf](QRectF rect, tk::EdgeInsets insets, tk::WidgetRef c) -> tk::WidgetRef {
        // Layout and morph get the same rectangle, so the popup is placed and unfolded from one
        // and the same anchor.
        return tk::make<tk::CustomSingleChildLayout>(std::make_shared<PopupLayoutDelegate>(rect, insets, placement, avoid, pin),
                                                     morphOf(rect, std::move(c)));
      },
      std::move(child));
  // The dismiss layer lies below the popup, so presses on the popup reach its contents first.
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{dismissLayer, tracker});
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = tk::Clip::hardEdge;
  // The route is built under the navigator, outside the opener's subtree, so the elevated theme
  // has to be set up again here.
  if (elevated) return tk::make<ElevatedSurfaceTheme>(stack);
  return stack;
}

// ---- PopupPressRecognizer

double popupHitSlop(tk::PointerDeviceKind kind, const std::optional<tk::DeviceGestureSettings>& settings) {
  if (kind == tk::PointerDeviceKind::mouse) return tk::kPrecisePointerHitSlop;
  return settings && settings->touchSlop ? *settings->touchSlop : tk::kTouchSlop;
}

// Takes one pointer at a time, and only with the primary button alone: primary and secondary held
// together are refused. Without a canOpen callback nothing is accepted.
bool PopupPressRecognizer::isPointerAllowed(const tk::PointerEvent& down) const {
  if (_down || down.buttons != tk::kPrimaryButton) return false;
  return tk::OneSequenceGestureRecognizer::isPointerAllowed(down) && canOpen && canOpen();
}

void PopupPressRecognizer::addAllowedPointer(const tk::PointerEvent& down) {
  tk::OneSequenceGestureRecognizer::addAllowedPointer(down);
  // Stored before press(), which does nothing without it.
  _down = down;
  if (pressDelay <= tk::Duration(0)) return press();
  _timer.start(pressDelay, [this] { press(); });
}

// Reached from the pointer down, the timer or the release, whichever comes first; _pressed lets
// only the first one through.
void PopupPressRecognizer::press() {
  _timer.cancel();
  if (!_down || _pressed) return;
  _pressed = true;
  // A copy, so the event handed to onPress stays valid even if reset() empties _down in the
  // meantime.
  const tk::PointerEvent down = *_down;
  resolve(tk::GestureDisposition::accepted);
  if (onPress) onPress(down);
}

// Works in two phases. Before the press, a move beyond the slop or a cancel gives the gesture up
// without telling the owner; after it, events go to the callbacks.
void PopupPressRecognizer::handleEvent(const tk::PointerEvent& e) {
  if (!_down || e.pointer != _down->pointer) return;
  if (!_pressed) {
    switch (e.type) {
      case tk::PointerEventType::move:
        // The limit itself is still within the slop: at 18, a distance of 18 keeps waiting and
        // 18.5 gives up, leaving the pointer to a scroll view, for example.
        if (QLineF(e.position, _down->position).length() > popupHitSlop(_down->kind, gestureSettings)) {
          resolve(tk::GestureDisposition::rejected);
          reset();
        }
        return;
      case tk::PointerEventType::up:
        press();  // opens at the release, then takes the release as after a press
        break;
      case tk::PointerEventType::cancel:
        resolve(tk::GestureDisposition::rejected);
        reset();
        return;
      default:
        return;
    }
  }
  switch (e.type) {
    case tk::PointerEventType::move:
      if (onMove) onMove(e);
      break;
    case tk::PointerEventType::up:
      if (onUp) onUp(e);
      reset();
      break;
    case tk::PointerEventType::cancel:
      if (onCancel) onCancel();
      reset();
      break;
    default:
      break;
  }
}

// _pressed is read before reset() clears it, so onCancel is called only when a press was reported
// earlier.
void PopupPressRecognizer::rejectGesture(int) {
  const bool was = _pressed;
  reset();
  if (was && onCancel) onCancel();
}

// Tracking stops before _down is emptied, because the pointer's id comes from it. A repeated call
// finds nothing left to stop.
void PopupPressRecognizer::reset() {
  _timer.cancel();
  if (_down) stopTrackingPointer(_down->pointer);
  _down.reset();
  _pressed = false;
}

void PopupPressRecognizer::dispose() {
  // Keeps a pending delay from calling press() on a disposed recognizer.
  _timer.cancel();
  tk::OneSequenceGestureRecognizer::dispose();
}

// ---- PopupAnchor

std::unique_ptr<tk::StateBase> PopupAnchor::createState() const { return std::make_unique<PopupAnchorState>(); }

namespace {

// The first press surface or press region among the trigger's descendants, depth first, decides
// whether the trigger is enabled.
bool firstPressTargetEnabled(tk::Element& root) {
  std::optional<bool> found;
  std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
    if (found) return;
    if (auto* s = dynamic_cast<const PressSurface*>(&e.widget())) found = s->enabled();
    else if (auto* r = dynamic_cast<const PressRegion*>(&e.widget())) found = bool(r->onPressed);
    else e.visitChildren(visit);
  };
  root.visitChildren(visit);
  // A trigger without any press target counts as disabled.
  return found.value_or(false);
}

}  // namespace

// A pointer still held or a route not yet cleared blocks a new press. mounted() has to come before
// context() is used.
bool PopupAnchorState::canOpen() { return !_pointer && !_route && mounted() && firstPressTargetEnabled(context()); }

// Gives the trigger's rectangle in the navigator's coordinates, or nothing when either box can't
// be measured; the tracker then keeps its last rectangle.
std::optional<QRectF> PopupAnchorState::measure() const {
  if (!mounted() || !_navigator || !_navigator->mounted()) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  // While the navigator's overlay rebuilds (the route's first build) its element chain is in
  // flux; the box found when the popup opened serves then.
  auto* navBox = dynamic_cast<tk::RenderBox*>(_navigator->context().findRenderObject());
  if (navBox) _navigatorBox = navBox;
  else navBox = _navigatorBox;
  if (!box || !navBox || !box->attached() || !navBox->attached() || !box->hasSize()) return std::nullopt;
  const QPointF origin = navBox->globalToLocal(box->localToGlobal(QPointF()));
  return QRectF(origin, box->size());
}

// Picks the colour the popup unfolds from. A fully transparent fill counts as none; then the
// answer is transparent inside a glass scope and the popup's own surface colour elsewhere.
QColor PopupAnchorState::sourceColor() {
  if (widget().bareSource) return Qt::transparent;
  // The trigger's own surface, when it paints one.
  std::optional<QColor> found;
  std::function<void(tk::Element&)> visit = [&](tk::Element& e) {
    if (found) return;
    if (auto* c = dynamic_cast<const CardSurface*>(&e.widget())) found = c->fill;
    else if (auto* s = dynamic_cast<const Surface*>(&e.widget())) found = s->color.value_or(Qt::transparent);
    else e.visitChildren(visit);
  };
  context().visitChildren(visit);
  if (found && found->alpha() > 0) return *found;
  if (LiquidGlassScope::of(context())) return Qt::transparent;
  return SurfaceLevelExt::colorOf(isDark(context()) ? SurfaceLevel::block : SurfaceLevel::card,
                                  BuildContextExtension::colorScheme(context()));
}

void PopupAnchorState::capture() {
  // The route may have been closed again before the frame ended; the trigger then stays visible.
  if (!mounted() || !_route || !_route->isActive()) return;
  auto* boundary = _sourceKey->currentContext()
                       ? dynamic_cast<tk::RenderRepaintBoundary*>(_sourceKey->currentContext()->findRenderObject())
                       : nullptr;
  // Without a laid-out boundary the snapshot stays empty: the popup shows once open, and
  // vanishes at once when it closes.
  if (!boundary || !boundary->hasSize() || boundary->needsLayout()) return;
  // Taken at the device's pixel ratio: a trigger 100 wide at a ratio of 2 gives an image 200
  // pixels wide. The trigger is hidden only after the route has its image.
  _route->sourceImage->setValue(boundary->toImage(tk::MediaQuery::devicePixelRatioOf(context())));
  _hidden->setValue(true);
}

// Also given to the trigger's builder as a plain callback, and then canOpen() isn't asked; the
// check on _route still prevents a second popup.
void PopupAnchorState::open() {
  if (_route || !mounted()) return;
  _navigator = &tk::Navigator::of(context());
  _navigatorBox = dynamic_cast<tk::RenderBox*>(_navigator->context().findRenderObject());
  const auto* words = UiLocalizations::maybeOf(context());
  const ViewGuard::Token alive = _guard.token();
  // Once this state is gone the anchor callback returns nothing, and measure() isn't called on it.
  auto route = std::make_shared<AnchoredPopupRoute>(
      [this, alive]() -> std::optional<QRectF> { return !alive ? std::nullopt : measure(); },
      words ? words->close() : QString(), widget().popupBuilder, widget().placement);
  route->elevated = ElevatedSurfaceTheme::isIn(context());
  route->sourceColor = sourceColor();
  route->bareSource = widget().bareSource;
  // Starts out empty, but its mere presence already selects the anchored closing time in didPop
  // and the delay in runPicked. capture() fills it after the frame.
  route->sourceImage = std::make_shared<tk::ValueNotifier<QImage>>();
  _route = route;
  _navigator->push(route);
  std::weak_ptr<tk::Route> weakRoute = route;
  // Weak, so a listener on the route's animation doesn't keep the notifier alive after this state.
  std::weak_ptr<tk::ValueNotifier<bool>> hidden = _hidden;
  if (auto animation = route->animation())
    animation->addStatusListener([hidden](tk::AnimationStatus s) {
      if (s != tk::AnimationStatus::dismissed) return;
      if (auto h = hidden.lock()) h->setValue(false);
    });
  auto image = route->sourceImage;
  // Covers a route that ends without its animation reaching the dismissed state. The image is
  // emptied even when this state is gone, since the closure holds it on its own.
  route->exited().then([this, alive, weakRoute, image](const tk::Unit&) {
    image->setValue(QImage());
    if (!alive) return;
    _hidden->setValue(false);
    if (_route && _route == weakRoute.lock()) _route.reset();
    else if (weakRoute.expired()) _route.reset();
  });
  // The snapshot waits for the end of the frame, when the trigger has been laid out.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (alive) capture();
  });
  tk::Scheduler::instance().scheduleFrame();
}

// The pointer is recorded before the popup opens, so moved() and lifted() can tell this press from
// other pointers.
void PopupAnchorState::pressed(const tk::PointerEvent& down) {
  _pointer = down.pointer;
  _kind = down.kind;
  _pressAt = down.position;
  _dragging = false;
  open();
}

void PopupAnchorState::moved(const tk::PointerEvent& e) {
  if (!_pointer || e.pointer != *_pointer) return;
  // Once beyond the slop the press stays a drag, even if the pointer returns to where it started.
  if (!_dragging && QLineF(e.position, _pressAt).length() > popupHitSlop(_kind, tk::DeviceGestureSettings{tk::MediaQuery::gestureSettingsOf(context()).touchSlop}))
    _dragging = true;
  // The contents provide these callbacks through the shared press object; until they do, moves are
  // dropped.
  if (_dragging && _route && _route->carriedPress()->slide) _route->carriedPress()->slide(e.position);
}

void PopupAnchorState::lifted(const tk::PointerEvent& e) {
  if (!_pointer || e.pointer != *_pointer) return;
  // Cleared before the release is passed on, as that may pick an item and close the popup.
  _pointer.reset();
  // A press that never moved beyond the slop leaves the popup open and picks nothing.
  if (_dragging && _route && _route->carriedPress()->release) _route->carriedPress()->release(e.position);
}

// The popup stays open; only its contents are told that the press is over, whether or not it had
// become a drag.
void PopupAnchorState::cancelled() {
  if (!_pointer) return;
  _pointer.reset();
  if (_route && _route->carriedPress()->cancel) _route->carriedPress()->cancel();
}

// An open popup isn't popped here. It stays at its last measured rectangle until it is closed.
void PopupAnchorState::dispose() { _guard.close(); }

tk::WidgetRef PopupAnchorState::build(tk::BuildContext& context) {
  const bool inScrollable = tk::Scrollable::maybeOf(context) != nullptr;
  auto trigger = widget().builder([this] { open(); });
  auto detector = tk::make<tk::RawGestureDetector>(
      std::vector<tk::GestureRecognizerFactory>{tk::recognizerFactory<PopupPressRecognizer>([this, inScrollable](PopupPressRecognizer& r) {
        // Inside a scrollable the press waits 100 ms, so that a drag can start scrolling instead
        // of opening the popup.
        r.pressDelay = inScrollable ? tk::Duration(100ms) : tk::Duration(0);
        r.canOpen = [this] { return canOpen(); };
        r.onPress = [this](const tk::PointerEvent& e) { pressed(e); };
        r.onMove = [this](const tk::PointerEvent& e) { moved(e); };
        r.onUp = [this](const tk::PointerEvent& e) { lifted(e); };
        r.onCancel = [this] { cancelled(); };
      })},
      tk::make<tk::ValueListenableBuilder<bool>>(
          _hidden, [](tk::BuildContext&, const bool& hidden, const tk::WidgetRef& c) -> tk::WidgetRef {
            // An opacity of zero hides the trigger but keeps its layout, so measure() still finds
            // its place. The snapshot's boundary lies below the opacity and isn't affected by it.
            return tk::make<tk::Opacity>(hidden ? 0.0 : 1.0, c);
          },
          tk::make<tk::RepaintBoundary>(trigger, _sourceKey)));
  detector->excludeFromSemantics = true;
  return detector;
}

}  // namespace tavik
