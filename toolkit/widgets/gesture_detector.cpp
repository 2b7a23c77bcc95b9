/*
 * Turns pointer events over an area into gesture callbacks. GestureDetector builds a list of
 * recognizer factories from its callbacks and wraps them in a RawGestureDetector, whose state owns
 * the live recognizers. That state matches its recognizers to the new factories when it starts and
 * on each widget update, then builds a GestureArea whose render object hands down events back to
 * it. From there each recognizer is offered the event in list order. An accessibility tap takes a
 * separate path, through a closure carried down to the render object. Listener stands apart and
 * passes raw pointer callbacks straight to its render object.
 */
#include "toolkit/widgets/gesture_detector.h"

#include "toolkit/widgets/media_query.h"

namespace tk {

// ---- Listener

namespace {

// Shared by creation and update. Empty callbacks are copied too, so one that the new widget no
// longer sets is cleared on the render object.
void configureListener(const Listener& w, RenderPointerListener& r) {
  r.onPointerDown = w.onPointerDown;
  r.onPointerMove = w.onPointerMove;
  r.onPointerUp = w.onPointerUp;
  r.onPointerCancel = w.onPointerCancel;
  r.onPointerHover = w.onPointerHover;
  r.onPointerSignal = w.onPointerSignal;
  r.onPointerPanZoomStart = w.onPointerPanZoomStart;
  r.onPointerPanZoomUpdate = w.onPointerPanZoomUpdate;
  r.onPointerPanZoomEnd = w.onPointerPanZoomEnd;
  r.setBehavior(w.behavior);
}

// The detector's area: a pointer listener that also tells accessibility it can be tapped.
class RenderGestureArea final : public RenderPointerListener {
 public:
  void setSemanticsTap(std::function<void()> tap) {
    const bool changed = bool(tap) != bool(_tap);
    _tap = std::move(tap);
    if (changed) markNeedsSemanticsUpdate();
  }
  // Without a tap the configuration's onTap is left as it came, so the area does not overwrite it
  // with an empty function.
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override {
    if (_tap) c.onTap = _tap;
  }
  QString debugName() const override { return QStringLiteral("RenderGestureArea"); }

 private:
  std::function<void()> _tap;
};

class GestureArea final : public SingleChildRenderObjectWidget {
 public:
  GestureArea(WidgetRef child, HitTestBehavior behavior, std::function<void(const PointerEvent&)> onDown,
              std::function<void()> semanticsTap)
      : SingleChildRenderObjectWidget(std::move(child)), behavior(behavior), onDown(std::move(onDown)),
        semanticsTap(std::move(semanticsTap)) {}
  HitTestBehavior behavior;
  std::function<void(const PointerEvent&)> onDown;
  std::function<void()> semanticsTap;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    return createConfigured<RenderGestureArea>(*this, c);
  }
  // The single onDown feeds two events, so a mouse press and a trackpad pinch both end up in
  // RawGestureDetectorState::offer. The cast relies on createRenderObject above having made a
  // RenderGestureArea.
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    auto& r = static_cast<RenderGestureArea&>(ro);
    r.setBehavior(behavior);
    r.onPointerDown = onDown;
    // A trackpad's pinch starts like a down for the scale recognizer.
    r.onPointerPanZoomStart = onDown;
    r.setSemanticsTap(semanticsTap);
  }
};

}  // namespace

std::unique_ptr<RenderObject> Listener::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderPointerListener>();
  configureListener(*this, *r);
  return r;
}

void Listener::updateRenderObject(BuildContext&, RenderObject& r) const {
  configureListener(*this, static_cast<RenderPointerListener&>(r));
}

// ---- RawGestureDetector

std::unique_ptr<StateBase> RawGestureDetector::createState() const { return std::make_unique<RawGestureDetectorState>(); }

// The list is still empty here, so every factory creates its recognizer.
void RawGestureDetectorState::initState() { sync(); }

// The old widget is not needed: sync compares the new factories with the live recognizers.
void RawGestureDetectorState::didUpdateWidget(const Widget&) { sync(); }

// Each recognizer is told to dispose before clear destroys it.
void RawGestureDetectorState::dispose() {
  for (auto& [type, r] : _recognizers) r->dispose();
  _recognizers.clear();
}

void RawGestureDetectorState::sync() {
  // Keep the recognizers whose type is still asked for (they may be tracking a pointer),
  // make the new ones, drop the rest; order follows the widget.
  std::vector<std::pair<std::type_index, std::unique_ptr<GestureRecognizer>>> next;
  for (const GestureRecognizerFactory& f : widget().gestures) {
    std::unique_ptr<GestureRecognizer> r;
    // A match is moved out, leaving null in the old list. The null check keeps a second factory of
    // the same type from taking it again: with two tap factories and one old tap recognizer, the
    // first reuses it and the second creates its own.
    for (auto& [type, old] : _recognizers)
      if (old && type == f.type) {
        r = std::move(old);
        break;
      }
    if (!r) r = f.create();
    // Runs for kept and new recognizers alike, so a kept one picks up the new widget's callbacks.
    f.configure(*r);
    next.emplace_back(f.type, std::move(r));
  }
  // What is still non-null was not claimed by a factory. This must come before the assignment
  // below, which destroys those recognizers without calling dispose.
  for (auto& [type, old] : _recognizers)
    if (old) old->dispose();
  _recognizers = std::move(next);
}

// The state keeps ownership; the pointer holds only until an update drops that type or the state
// is disposed.
GestureRecognizer* RawGestureDetectorState::recognizer(std::type_index type) const {
  for (auto& [t, r] : _recognizers)
    if (t == type) return r.get();
  return nullptr;
}

void RawGestureDetectorState::offer(const PointerEvent& down) {
  // A recognizer's callback may rebuild this detector; offer to a snapshot.
  std::vector<GestureRecognizer*> now;
  for (auto& [t, r] : _recognizers) now.push_back(r.get());
  for (GestureRecognizer* r : now) {
    bool live = false;
    // The snapshot pointer is compared by address before it is used. With A, B and C listed, if
    // A's callback causes a rebuild that drops B, B is skipped and C still gets the event.
    // Recognizers added meanwhile are not offered this pointer.
    for (auto& [t, x] : _recognizers) live = live || x.get() == r;
    if (live) r->addPointer(down);
  }
}

WidgetRef RawGestureDetectorState::build(BuildContext& context) {
  const auto& w = widget();
  const GestureSettings settings = MediaQuery::gestureSettingsOf(context);
  // sync does not set the touch slop, so a recognizer it has just created receives it here, as do
  // kept ones when the ambient settings change and this rebuilds.
  for (auto& [t, r] : _recognizers) r->gestureSettings = DeviceGestureSettings{settings.touchSlop};
  const HitTestBehavior behavior =
      w.behavior.value_or(w.child ? HitTestBehavior::deferToChild : HitTestBehavior::translucent);
  // The closure captures the state, not the recognizers, so each event meets the list as it is at
  // that moment. Excluding semantics passes an empty tap.
  return make<GestureArea>(w.child, behavior, [this](const PointerEvent& e) { offer(e); },
                           w.excludeFromSemantics ? nullptr : w.semanticsTap);
}

// ---- GestureDetector

namespace {

// A recognizer's callback member and the detector's callback that feeds it.
template <class To, class From>
struct Relay {
  // Both are pointers to members, applied later with .* to a recognizer and a detector.
  To to;
  From from;
};

template <class To, class From>
Relay<To, From> relay(To to, From from) {
  return {to, from};
}

// Adds a recognizer of type R when the detector has any of the callbacks relayed to it; the
// callbacks, the devices and (for drags) the start behavior are copied on every rebuild.
template <class R, class... Relays>
void addRecognizer(std::vector<GestureRecognizerFactory>& g, const std::shared_ptr<const GestureDetector>& self,
                   Relays... relays) {
  const GestureDetector& d = *self;
  // One set callback is enough: a detector with only onTapCancel still gets a tap recognizer. With
  // none set, no factory is added, and sync drops a recognizer left from an earlier build.
  if (!(bool(d.*relays.from) || ...)) return;
  // Holding self keeps the detector widget alive as long as the factory. All relayed callbacks are
  // assigned, even empty ones: if onTap is removed but onTapDown stays, the kept recognizer loses
  // its old onTap.
  g.push_back(recognizerFactory<R>([self, relays...](R& r) {
    ((r.*relays.to = (*self).*relays.from), ...);
    if constexpr (std::is_base_of_v<DragGestureRecognizer, R>) r.dragStartBehavior = self->dragStartBehavior;
    r.supportedDevices = self->supportedDevices;
  }));
}

}  // namespace

WidgetRef GestureDetector::build(BuildContext&) const {
  using G = GestureDetector;
  using DT = DoubleTapGestureRecognizer;
  using T = TapGestureRecognizer;
  using LP = LongPressGestureRecognizer;
  using D = DragGestureRecognizer;
  using S = ScaleGestureRecognizer;
  std::vector<GestureRecognizerFactory> g;
  // Requires the detector to be owned by a shared pointer, as make does; otherwise
  // shared_from_this throws.
  auto self = std::static_pointer_cast<const GestureDetector>(shared_from_this());
  // The order of these calls becomes the order in which offer passes on a down event, so moving
  // one changes which recognizer sees it first.
  addRecognizer<DT>(g, self, relay(&DT::onDoubleTap, &G::onDoubleTap), relay(&DT::onDoubleTapDown, &G::onDoubleTapDown),
                    relay(&DT::onDoubleTapCancel, &G::onDoubleTapCancel));
  addRecognizer<T>(g, self, relay(&T::onTapDown, &G::onTapDown), relay(&T::onTapUp, &G::onTapUp),
                   relay(&T::onTap, &G::onTap), relay(&T::onTapCancel, &G::onTapCancel),
                   relay(&T::onSecondaryTap, &G::onSecondaryTap),
                   relay(&T::onSecondaryTapDown, &G::onSecondaryTapDown),
                   relay(&T::onSecondaryTapUp, &G::onSecondaryTapUp),
                   relay(&T::onSecondaryTapCancel, &G::onSecondaryTapCancel));
  addRecognizer<LP>(g, self, relay(&LP::onLongPressDown, &G::onLongPressDown),
                    relay(&LP::onLongPressStart, &G::onLongPressStart),
                    relay(&LP::onLongPressMoveUpdate, &G::onLongPressMoveUpdate),
                    relay(&LP::onLongPressEnd, &G::onLongPressEnd), relay(&LP::onLongPress, &G::onLongPress),
                    relay(&LP::onLongPressUp, &G::onLongPressUp), relay(&LP::onLongPressCancel, &G::onLongPressCancel));
  // The three drag kinds relay to the same base members but have distinct recognizer types, which
  // is what lets sync tell them apart.
  addRecognizer<VerticalDragGestureRecognizer>(
      g, self, relay(&D::onDown, &G::onVerticalDragDown), relay(&D::onStart, &G::onVerticalDragStart),
      relay(&D::onUpdate, &G::onVerticalDragUpdate), relay(&D::onEnd, &G::onVerticalDragEnd),
      relay(&D::onCancel, &G::onVerticalDragCancel));
  addRecognizer<HorizontalDragGestureRecognizer>(
      g, self, relay(&D::onDown, &G::onHorizontalDragDown), relay(&D::onStart, &G::onHorizontalDragStart),
      relay(&D::onUpdate, &G::onHorizontalDragUpdate), relay(&D::onEnd, &G::onHorizontalDragEnd),
      relay(&D::onCancel, &G::onHorizontalDragCancel));
  addRecognizer<PanGestureRecognizer>(g, self, relay(&D::onDown, &G::onPanDown), relay(&D::onStart, &G::onPanStart),
                                      relay(&D::onUpdate, &G::onPanUpdate), relay(&D::onEnd, &G::onPanEnd),
                                      relay(&D::onCancel, &G::onPanCancel));
  addRecognizer<S>(g, self, relay(&S::onStart, &G::onScaleStart), relay(&S::onUpdate, &G::onScaleUpdate),
                   relay(&S::onEnd, &G::onScaleEnd));
  auto raw = make<RawGestureDetector>(std::move(g), child);
  raw->behavior = behavior;
  raw->excludeFromSemantics = excludeFromSemantics;
  // A detector with only onTapDown gets no accessibility tap. With onTap and onTapDown set,
  // activation calls onTapDown with default details, then onTap, in the order of a real tap.
  if (onTap || onTapUp) {
    raw->semanticsTap = [self] {
      if (self->onTapDown) self->onTapDown(TapDetails{});
      if (self->onTapUp) self->onTapUp(TapDetails{});
      if (self->onTap) self->onTap();
    };
  }
  return raw;
}

}  // namespace tk
