#include "toolkit/widgets/gesture_detector.h"

#include "toolkit/widgets/media_query.h"

namespace tk {

// ---- Listener

namespace {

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
    auto r = std::make_unique<RenderGestureArea>();
    updateRenderObject(c, *r);
    return r;
  }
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

void RawGestureDetectorState::initState() { sync(); }

void RawGestureDetectorState::didUpdateWidget(const Widget&) { sync(); }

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
    for (auto& [type, old] : _recognizers)
      if (old && type == f.type) {
        r = std::move(old);
        break;
      }
    if (!r) r = f.create();
    f.configure(*r);
    next.emplace_back(f.type, std::move(r));
  }
  for (auto& [type, old] : _recognizers)
    if (old) old->dispose();
  _recognizers = std::move(next);
}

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
    for (auto& [t, x] : _recognizers) live = live || x.get() == r;
    if (live) r->addPointer(down);
  }
}

WidgetRef RawGestureDetectorState::build(BuildContext& context) {
  const auto& w = widget();
  const GestureSettings settings = MediaQuery::gestureSettingsOf(context);
  for (auto& [t, r] : _recognizers) r->gestureSettings = DeviceGestureSettings{settings.touchSlop};
  const HitTestBehavior behavior =
      w.behavior.value_or(w.child ? HitTestBehavior::deferToChild : HitTestBehavior::translucent);
  return make<GestureArea>(w.child, behavior, [this](const PointerEvent& e) { offer(e); },
                           w.excludeFromSemantics ? nullptr : w.semanticsTap);
}

// ---- GestureDetector

WidgetRef GestureDetector::build(BuildContext&) const {
  std::vector<GestureRecognizerFactory> g;
  auto devices = supportedDevices;
  auto self = std::static_pointer_cast<const GestureDetector>(shared_from_this());
  if (onDoubleTap || onDoubleTapDown || onDoubleTapCancel)
    g.push_back(recognizerFactory<DoubleTapGestureRecognizer>([self, devices](DoubleTapGestureRecognizer& r) {
      r.onDoubleTap = self->onDoubleTap;
      r.onDoubleTapDown = self->onDoubleTapDown;
      r.onDoubleTapCancel = self->onDoubleTapCancel;
      r.supportedDevices = devices;
    }));
  if (onTapDown || onTapUp || onTap || onTapCancel || onSecondaryTap || onSecondaryTapDown || onSecondaryTapUp ||
      onSecondaryTapCancel)
    g.push_back(recognizerFactory<TapGestureRecognizer>([self, devices](TapGestureRecognizer& r) {
      r.onTapDown = self->onTapDown;
      r.onTapUp = self->onTapUp;
      r.onTap = self->onTap;
      r.onTapCancel = self->onTapCancel;
      r.onSecondaryTap = self->onSecondaryTap;
      r.onSecondaryTapDown = self->onSecondaryTapDown;
      r.onSecondaryTapUp = self->onSecondaryTapUp;
      r.onSecondaryTapCancel = self->onSecondaryTapCancel;
      r.supportedDevices = devices;
    }));
  if (onLongPressDown || onLongPressStart || onLongPressMoveUpdate || onLongPressEnd || onLongPress || onLongPressUp ||
      onLongPressCancel)
    g.push_back(recognizerFactory<LongPressGestureRecognizer>([self, devices](LongPressGestureRecognizer& r) {
      r.onLongPressDown = self->onLongPressDown;
      r.onLongPressStart = self->onLongPressStart;
      r.onLongPressMoveUpdate = self->onLongPressMoveUpdate;
      r.onLongPressEnd = self->onLongPressEnd;
      r.onLongPress = self->onLongPress;
      r.onLongPressUp = self->onLongPressUp;
      r.onLongPressCancel = self->onLongPressCancel;
      r.supportedDevices = devices;
    }));
  auto drag = [&](auto tag, auto down, auto start, auto update, auto end, auto cancel) {
    using R = typename decltype(tag)::type;
    if (!(self.get()->*down || self.get()->*start || self.get()->*update || self.get()->*end || self.get()->*cancel))
      return;
    g.push_back(recognizerFactory<R>([self, devices, down, start, update, end, cancel](R& r) {
      r.onDown = self.get()->*down;
      r.onStart = self.get()->*start;
      r.onUpdate = self.get()->*update;
      r.onEnd = self.get()->*end;
      r.onCancel = self.get()->*cancel;
      r.dragStartBehavior = self->dragStartBehavior;
      r.supportedDevices = devices;
    }));
  };
  using G = GestureDetector;
  drag(std::type_identity<VerticalDragGestureRecognizer>{}, &G::onVerticalDragDown, &G::onVerticalDragStart,
       &G::onVerticalDragUpdate, &G::onVerticalDragEnd, &G::onVerticalDragCancel);
  drag(std::type_identity<HorizontalDragGestureRecognizer>{}, &G::onHorizontalDragDown, &G::onHorizontalDragStart,
       &G::onHorizontalDragUpdate, &G::onHorizontalDragEnd, &G::onHorizontalDragCancel);
  drag(std::type_identity<PanGestureRecognizer>{}, &G::onPanDown, &G::onPanStart, &G::onPanUpdate, &G::onPanEnd,
       &G::onPanCancel);
  if (onScaleStart || onScaleUpdate || onScaleEnd)
    g.push_back(recognizerFactory<ScaleGestureRecognizer>([self, devices](ScaleGestureRecognizer& r) {
      r.onStart = self->onScaleStart;
      r.onUpdate = self->onScaleUpdate;
      r.onEnd = self->onScaleEnd;
      r.supportedDevices = devices;
    }));
  auto raw = make<RawGestureDetector>(std::move(g), child);
  raw->behavior = behavior;
  raw->excludeFromSemantics = excludeFromSemantics;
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
