#include "toolkit/scrolling/reorderable_list.h"

#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

class ReorderableListScope final : public InheritedWidget {
 public:
  ReorderableListScope(ReorderableListState* state, WidgetRef child) : InheritedWidget(std::move(child)), state(state) {}
  ReorderableListState* state;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ReorderableListScope&>(old).state != state;
  }
};

}  // namespace

// Takes the pointer of a lifted item: an immediate drag wins the arena on the first movement
// (a tap still goes to the item), a delayed one after a long press without drifting.
class ReorderDragRecognizer final : public OneSequenceGestureRecognizer {
 public:
  ReorderDragRecognizer(ReorderableListState& list, int index, bool delayed) : _list(list), _index(index), _delayed(delayed) {}
  ~ReorderDragRecognizer() override { _timer.cancel(); }

 protected:
  void addAllowedPointer(const PointerEvent& down) override {
    if (_pointer) return;
    _pointer = down.pointer;
    _start = _last = down.position;
    startTrackingPointer(down);
    if (_delayed)
      _timer.start(kLongPressTimeout, [this] {
        if (_pointer && !_accepted) resolve(GestureDisposition::accepted);
      });
  }
  void acceptGesture(int pointer) override {
    if (!_pointer || pointer != *_pointer || _accepted) return;
    _accepted = true;
    _timer.cancel();
    _list.begin(_index, _start);
    if (_last != _start) _list.update(_last);
  }
  void rejectGesture(int pointer) override {
    if (_pointer && pointer == *_pointer) finish(false);
  }
  void handleEvent(const PointerEvent& e) override {
    if (!_pointer || e.pointer != *_pointer) return;
    if (e.type == PointerEventType::move) {
      _last = e.position;
      if (_accepted) {
        _list.update(e.position);
      } else if (!_delayed && e.position != _start) {
        resolve(GestureDisposition::accepted);
      } else if (_delayed && QLineF(_start, e.position).length() > kTouchSlop) {
        resolve(GestureDisposition::rejected);
      }
    } else if (e.type == PointerEventType::up) {
      finish(true);
    } else if (e.type == PointerEventType::cancel) {
      finish(false);
    }
  }
  void didStopTrackingLastPointer(int) override {}

 private:
  void finish(bool drop) {
    if (!_pointer) return;
    const int pointer = *_pointer;
    const bool accepted = _accepted;
    _pointer.reset();
    _accepted = false;
    _timer.cancel();
    if (accepted) {
      if (drop) _list.drop();
      else _list.cancelDrag();
    }
    stopTrackingPointer(pointer);
  }
  ReorderableListState& _list;
  int _index;
  bool _delayed;
  std::optional<int> _pointer;
  bool _accepted = false;
  QPointF _start, _last;
  Timer _timer;
};

std::unique_ptr<StateBase> ReorderableList::createState() const { return std::make_unique<ReorderableListState>(); }

ReorderableListState* ReorderableList::maybeOf(BuildContext& context) {
  auto* s = context.getInheritedWidgetOfExactType<ReorderableListScope>();
  return s ? s->state : nullptr;
}

void ReorderableListState::initState() {
  _controller = widget().controller ? widget().controller : std::make_shared<ScrollController>();
  _ticker = createTicker([this](Duration elapsed) { autoScroll(elapsed); });
  _lift = std::make_shared<AnimationController>(*this, ReorderableList::kLiftDuration);
}

void ReorderableListState::didUpdateWidget(const Widget& old) {
  if (static_cast<const ReorderableList&>(old).controller != widget().controller) {
    cancelDrag();
    _controller = widget().controller ? widget().controller : std::make_shared<ScrollController>();
  }
  if (_drag && _drag->index >= widget().itemCount) cancelDrag();
}

void ReorderableListState::dispose() {
  _ticker.reset();
  _lift.reset();
  if (_recognizer) _recognizer->dispose();
  _recognizer.reset();
}

void ReorderableListState::reorder(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= itemCount() || to >= itemCount()) return;
  if (widget().onReorder) widget().onReorder(from, to);
}

void ReorderableListState::startItemDragReorder(int index, const PointerEvent& down, bool delayed) {
  if (_drag) return;
  if (_recognizer) _recognizer->dispose();
  _recognizer = std::make_unique<ReorderDragRecognizer>(*this, index, delayed);
  _recognizer->addPointer(down);
}

RenderSliverList* ReorderableListState::sliver() const {
  RenderSliverList* found = nullptr;
  std::function<void(RenderObject&)> visit = [&](RenderObject& r) {
    if (found) return;
    if (auto* s = dynamic_cast<RenderSliverList*>(&r)) {
      found = s;
      return;
    }
    r.visitChildren(visit);
  };
  if (RenderObject* root = context().findRenderObject()) visit(*root);
  return found;
}

void ReorderableListState::begin(int index, QPointF global) {
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  RenderSliverList* list = sliver();
  if (!box || !list) return;
  auto it = list->children().find(index);
  if (it == list->children().end()) return;
  const double itemTop = box->globalToLocal(it->second->localToGlobal(QPointF())).y();
  Drag d;
  d.index = d.target = index;
  d.extent = it->second->size().height();
  // The copy has the item's size without the list's side padding, which every item carries.
  const EdgeInsets& pad = widget().padding;
  d.size = QSizeF(std::max(0.0, it->second->size().width() - pad.left - pad.right), it->second->size().height());
  d.pointerY = box->globalToLocal(global).y();
  d.grab = d.pointerY - itemTop;
  setState([&] { _drag = d; });
  _lift->forward(0.0);
  _focus.requestFocus();
  _lastTick = Duration(0);
  if (!_ticker->isActive()) _ticker->start();
}

void ReorderableListState::update(QPointF global) {
  if (!_drag) return;
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  if (!box) return;
  _drag->pointerY = box->globalToLocal(global).y();
  retarget();
  setState();
}

void ReorderableListState::retarget() {
  auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
  RenderSliverList* list = sliver();
  if (!_drag || !box || !list) return;
  // The lifted item's centre against the middles of the other items where they were laid out.
  const double centre = _drag->pointerY - _drag->grab + _drag->extent / 2;
  int target = _drag->index;
  for (const auto& [i, child] : list->children()) {
    if (i == _drag->index) continue;
    const double mid = box->globalToLocal(child->localToGlobal(QPointF())).y() + child->size().height() / 2;
    if (i > _drag->index && centre > mid) target = std::max(target, i);
    if (i < _drag->index && centre < mid) target = std::min(target, i);
  }
  _drag->target = target;
}

void ReorderableListState::autoScroll(Duration elapsed) {
  if (!_drag || !_controller->hasClients()) {
    _ticker->stop();
    return;
  }
  const double dt = std::chrono::duration<double>(elapsed - _lastTick).count();
  _lastTick = elapsed;
  ScrollPosition& p = _controller->position();
  const double top = _drag->pointerY - _drag->grab, bottom = top + _drag->extent;
  const double view = p.viewportDimension();
  const double edge = ReorderableList::kAutoScrollEdge;
  double speed = 0;
  if (top < edge) speed = -std::min(1.0, (edge - top) / edge);
  else if (bottom > view - edge) speed = std::min(1.0, (bottom - (view - edge)) / edge);
  if (speed == 0 || dt <= 0) return;
  const double maxSpeed = widget().autoScrollVelocityFactor * ReorderableList::kAutoScrollSpeedUnit;
  const double to = std::clamp(p.pixels() + speed * maxSpeed * dt, p.minScrollExtent(), p.maxScrollExtent());
  if (to == p.pixels()) return;
  p.jumpTo(to);
  // The items moved under the pointer: find the landing place again after their layout.
  Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<void>(_controller)](Duration) {
    if (alive.expired() || !mounted() || !_drag) return;
    const int before = _drag->target;
    retarget();
    if (_drag->target != before) setState();
  });
}

void ReorderableListState::drop() {
  if (!_drag) return;
  const Drag d = *_drag;
  setState([&] { _drag.reset(); });
  _ticker->stop();
  _focus.unfocus();
  reorder(d.index, d.target);
}

void ReorderableListState::cancelDrag() {
  if (!_drag) return;
  if (mounted()) setState([&] { _drag.reset(); });
  else _drag.reset();
  if (_ticker) _ticker->stop();
  _focus.unfocus();
  if (_recognizer) {
    _recognizer->dispose();
    _recognizer.reset();
  }
}

WidgetRef ReorderableListState::buildItem(BuildContext& context, int index) {
  WidgetRef item = widget().itemBuilder(context, index);
  // The same wrappers in every state, so an item keeps its state when a drag starts: the lifted
  // item leaves a gap where the items it passed close up.
  double shift = 0;
  const bool lifted = _drag && index == _drag->index;
  if (_drag && _drag->index < index && index <= _drag->target) shift = -_drag->extent;
  if (_drag && _drag->target <= index && index < _drag->index) shift = _drag->extent;
  item = Transform::translate(QPointF(0, shift), make<Opacity>(lifted ? 0.0 : 1.0, item));
  const EdgeInsets& pad = widget().padding;
  if (pad.left == 0 && pad.right == 0) return item;
  return make<Padding>(EdgeInsets{pad.left, 0, pad.right, 0}, item);
}

WidgetRef ReorderableListState::build(BuildContext&) {
  const ReorderableList& w = widget();
  auto items = make<SliverList>([this](BuildContext& c, int i) { return buildItem(c, i); }, w.itemCount, w.itemExtent,
                                w.estimatedExtent);
  const EdgeInsets pad = w.padding;
  const auto box = [pad](WidgetRef child) -> WidgetRef {
    if (pad.left != 0 || pad.right != 0) child = make<Padding>(EdgeInsets{pad.left, 0, pad.right, 0}, std::move(child));
    return make<SliverToBoxAdapter>(std::move(child));
  };
  std::vector<WidgetRef> slivers;
  if (pad.top > 0) slivers.push_back(make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, pad.top)));
  if (w.header) slivers.push_back(box(w.header));
  slivers.push_back(items);
  if (w.footer) slivers.push_back(box(w.footer));
  if (pad.bottom > 0) slivers.push_back(make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, pad.bottom)));
  const double cache = w.cacheExtent;
  auto list = make<Scrollable>(
      [slivers = std::move(slivers), cache](BuildContext&, ScrollPosition& p) -> WidgetRef {
        return make<Viewport>(&p, slivers, AxisDirection::down, cache);
      },
      _controller, w.physics);
  std::vector<WidgetRef> layers{list};
  if (_drag) {
    WidgetRef proxy = make<Builder>([this, index = _drag->index](BuildContext& c) { return widget().itemBuilder(c, index); });
    if (widget().proxyDecorator) proxy = widget().proxyDecorator(proxy, _drag->index, _lift);
    auto placed = make<Positioned>(make<IgnorePointer>(true, make<SizedBox>(_drag->size.width(), _drag->size.height(), proxy)));
    placed->top = _drag->pointerY - _drag->grab;
    placed->left = widget().padding.left;
    layers.push_back(placed);
  }
  auto stack = make<Stack>(std::move(layers));
  stack->fit = StackFit::expand;
  auto focus = make<Focus>(stack, &_focus);
  focus->onKeyEvent = [this](FocusNode&, const KeyEvent& e) {
    if (_drag && e.key == Qt::Key_Escape && e.type == KeyEvent::Type::down) {
      cancelDrag();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  };
  focus->skipTraversal = true;
  return make<ReorderableListScope>(this, focus);
}

WidgetRef ReorderDragStartListener::build(BuildContext& context) const {
  // A listener in either state, so switching it on or off keeps the subtree below.
  auto listener = make<Listener>(child);
  if (!enabled) return listener;
  const int i = index;
  const std::optional<bool> delay = delayed;
  BuildContext* ctx = &context;
  listener->onPointerDown = [i, delay, ctx](const PointerEvent& e) {
    if (ReorderableListState* list = ReorderableList::maybeOf(*ctx))
      list->startItemDragReorder(i, e, delay.value_or(e.kind == PointerDeviceKind::touch));
  };
  return listener;
}

}  // namespace tk
