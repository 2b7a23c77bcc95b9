/*
 * Lifts an item of a sliver list out of its place, lets a copy of it follow the pointer, and
 * reports the move when the pointer is released. A press reaches startItemDragReorder, whose
 * recognizer competes for the pointer; once accepted it calls begin, then update for moves, and
 * drop or cancelDrag at the end. `_drag` is the state they share: while it is set, buildItem
 * shifts the items passed, buildCopy places the copy, and a ticker runs autoScroll. The list does
 * not change its own order: reorder hands the two indexes to the callback, and the owner's next
 * build shows the result.
 */
#include "toolkit/scrolling/sliver_reorderable_list.h"

#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

// Placed above the items by build, so that a listener inside an item can reach the list's state
// through maybeOf.
class ReorderableListScope final : public InheritedWidget {
 public:
  ReorderableListScope(SliverReorderableListState* state, WidgetRef child) : InheritedWidget(std::move(child)), state(state) {}
  SliverReorderableListState* state;
  // The state object outlives rebuilds of its widget, so an ordinary rebuild compares equal here
  // and dependents are left alone.
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ReorderableListScope&>(old).state != state;
  }
};

}  // namespace

// Takes the pointer of a lifted item: an immediate drag wins the arena on the first movement
// (a tap still goes to the item), a delayed one after a long press without drifting.
class ReorderDragRecognizer final : public OneSequenceGestureRecognizer {
 public:
  ReorderDragRecognizer(SliverReorderableListState& list, int index, bool delayed) : _list(list), _index(index), _delayed(delayed) {}
  ~ReorderDragRecognizer() override { _timer.cancel(); }

 protected:
  void addAllowedPointer(const PointerEvent& down) override {
    // A second finger pressed while the first is held is passed over; one recognizer follows one
    // pointer from press to finish.
    if (_pointer) return;
    _pointer = down.pointer;
    _start = _last = down.position;
    startTrackingPointer(down);
    if (_delayed)
      _timer.start(kLongPressTimeout, [this] {
        // The timer may fire after the gesture was decided or has ended; both are checked so that
        // it claims nothing a second time.
        if (_pointer && !_accepted) resolve(GestureDisposition::accepted);
      });
  }
  void acceptGesture(int pointer) override {
    if (!_pointer || pointer != *_pointer || _accepted) return;
    _accepted = true;
    _timer.cancel();
    // The drag begins at the press position, not at the current one, so the distance covered
    // before acceptance still counts. With a press at y 100 and acceptance at y 104, the update
    // that follows sets dy to 4. begin must come first, because update does nothing without a
    // drag.
    _list.begin(_index, _start);
    if (_last != _start) _list.update(_last);
  }
  void rejectGesture(int pointer) override {
    if (_pointer && pointer == *_pointer) finish(false);
  }
  void handleEvent(const PointerEvent& e) override {
    if (!_pointer || e.pointer != *_pointer) return;
    if (e.type == PointerEventType::move) {
      // Stored before any resolve below, since acceptGesture reads `_last` to catch up with the
      // pointer.
      _last = e.position;
      if (_accepted) {
        _list.update(e.position);
      } else if (!_delayed && e.position != _start) {
        resolve(GestureDisposition::accepted);
      } else if (_delayed && QLineF(_start, e.position).length() > kTouchSlop) {
        // Drift is the straight distance from the press, sideways movement included. Giving up
        // here leaves the pointer to its other contenders, such as a scroll.
        resolve(GestureDisposition::rejected);
      }
    } else if (e.type == PointerEventType::up) {
      finish(true);
    } else if (e.type == PointerEventType::cancel) {
      finish(false);
    }
  }
  // Nothing is left to do here: finish has already cleared the state of the pointer.
  void didStopTrackingLastPointer(int) override {}

 private:
  void finish(bool drop) {
    if (!_pointer) return;
    // The state is copied and cleared before the list is told, because a drop runs the
    // application's callback. A nested call of finish then finds no pointer and returns.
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
  SliverReorderableListState& _list;
  int _index;
  bool _delayed;
  // Set from the press until finish; empty means idle.
  std::optional<int> _pointer;
  bool _accepted = false;
  QPointF _start, _last;
  Timer _timer;
};

std::unique_ptr<StateBase> SliverReorderableList::createState() const { return std::make_unique<SliverReorderableListState>(); }

// Finds the nearest enclosing list, so with nested lists the inner one answers. Null outside any
// list.
SliverReorderableListState* SliverReorderableList::maybeOf(BuildContext& context) {
  auto* s = context.getInheritedWidgetOfExactType<ReorderableListScope>();
  return s ? s->state : nullptr;
}

void SliverReorderableListState::initState() {
  _ticker = createTicker([this](Duration elapsed) { autoScroll(elapsed); });
  // Shared, because proxyDecorator receives it for its widgets. The post-frame callbacks also
  // watch it through a weak pointer to learn whether this state is still there.
  _lift = std::make_shared<AnimationController>(*this, SliverReorderableList::kLiftDuration);
}

void SliverReorderableListState::didUpdateWidget(const Widget&) {
  // The lifted index must stay a valid item. If the count falls from 5 to 3, a drag of item 3 or 4
  // ends without a callback while one of item 2 goes on; a target now out of range is refused
  // later by reorder.
  if (_drag && _drag->index >= widget().itemCount) cancelDrag();
}

void SliverReorderableListState::dispose() {
  _ticker.reset();
  _lift.reset();
  if (_recognizer) _recognizer->dispose();
  _recognizer.reset();
}

void SliverReorderableListState::reorder(int from, int to) {
  // Dropping an item where it was lifted ends here, so the callback hears of real moves within the
  // current count and nothing else.
  if (from == to || from < 0 || to < 0 || from >= itemCount() || to >= itemCount()) return;
  if (widget().onReorder) widget().onReorder(from, to);
}

void SliverReorderableListState::startItemDragReorder(int index, const PointerEvent& down, bool delayed) {
  // A running drag keeps its pointer. Otherwise a recognizer left from an earlier press, whether
  // undecided or already done, is disposed before the new one takes its place.
  if (_drag) return;
  if (_recognizer) _recognizer->dispose();
  _recognizer = std::make_unique<ReorderDragRecognizer>(*this, index, delayed);
  _recognizer->addPointer(down);
}

// Searches depth first from this state's render object and stops at the first sliver list. As a
// parent is tested before its children, a list nested inside an item is not mistaken for this one.
RenderSliverList* SliverReorderableListState::sliver() const {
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

void SliverReorderableListState::begin(int index, QPointF global) {
  RenderSliverList* list = sliver();
  if (!list) return;
  auto it = list->children().find(index);
  // The item must be laid out at this moment. Otherwise no drag begins, and the later update and
  // drop calls return at their own checks.
  if (it == list->children().end()) return;
  const RenderBox& item = *it->second;
  // The copy has the item's size without the side padding every item carries.
  const EdgeInsets& pad = widget().itemPadding;
  Drag d;
  d.index = d.target = index;
  d.extent = item.size().height();
  // An item 400 wide with 16 of padding on both sides gives a copy 368 wide, starting 16 in from
  // the item's left. The floor of 0 covers padding wider than the item.
  d.size = QSizeF(std::max(0.0, item.size().width() - pad.left - pad.right), item.size().height());
  d.itemAt = item.localToGlobal(QPointF(pad.left, 0));
  d.pointerAt = global;
  // Set before the portal is shown, because buildCopy draws an empty box without a drag.
  setState([&] { _drag = d; });
  _portal->show();
  _lift->forward(0.0);
  // The copy holds the focus node that takes Escape; it is in the tree after the next build.
  Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<void>(_lift)](Duration) {
    if (!alive.expired() && _drag) _focus.requestFocus();
  });
  // Ticks are timed from zero for a new drag; a larger value left by the last one would make the
  // first step negative.
  _lastTick = Duration(0);
  if (!_ticker->isActive()) _ticker->start();
}

void SliverReorderableListState::update(QPointF global) {
  if (!_drag) return;
  // Taken from the lift position rather than added up move by move, so no error accumulates.
  // Horizontal movement is ignored and the copy keeps its x.
  _drag->dy = global.y() - _drag->pointerAt.y();
  retarget();
  setState();
}

void SliverReorderableListState::retarget() {
  RenderSliverList* list = sliver();
  if (!_drag || !list) return;
  // The copy's centre against the middles of the other items where they were laid out.
  const double centre = _drag->copyTop() + _drag->extent / 2;
  // Starts from the item's own place and moves outward past the middles crossed. With four items
  // 50 high and item 1 lifted, dy 60 puts the centre at 135: past item 2's middle at 125 but not
  // item 3's at 175, so the target is 2. The list's current children are the candidates, so a
  // farther place can be reached after scrolling has brought its item in.
  int target = _drag->index;
  for (const auto& [i, child] : list->children()) {
    if (i == _drag->index) continue;
    const double mid = child->localToGlobal(QPointF()).y() + child->size().height() / 2;
    if (i > _drag->index && centre > mid) target = std::max(target, i);
    if (i < _drag->index && centre < mid) target = std::min(target, i);
  }
  _drag->target = target;
}

void SliverReorderableListState::autoScroll(Duration elapsed) {
  ScrollableState* scrollable = Scrollable::maybeOf(context());
  auto* view = scrollable ? dynamic_cast<RenderBox*>(scrollable->context().findRenderObject()) : nullptr;
  if (!_drag || !view) {
    _ticker->stop();
    return;
  }
  const double dt = std::chrono::duration<double>(elapsed - _lastTick).count();
  // Updated even when no scroll follows, so the time spent away from the edges is not added to the
  // first scrolling step.
  _lastTick = elapsed;
  ScrollPosition& p = scrollable->position();
  // The copy's ends in the scroll view's box.
  const double top = view->globalToLocal(QPointF(0, _drag->copyTop())).y(), bottom = top + _drag->extent;
  const double extent = p.viewportDimension();
  const double edge = SliverReorderableList::kAutoScrollEdge;
  double speed = 0;
  // The speed is a share from -1 to 1. With an edge of 48, a top at 24 gives -0.5; at the default
  // factor, 50 × 24 is 1200 pixels per second, so the list moves back at 600. A copy reaching into
  // both edges scrolls toward the start, as the top is tested first.
  if (top < edge) speed = -std::min(1.0, (edge - top) / edge);
  else if (bottom > extent - edge) speed = std::min(1.0, (bottom - (extent - edge)) / edge);
  if (speed == 0 || dt <= 0) return;
  const double maxSpeed = widget().autoScrollVelocityFactor * SliverReorderableList::kAutoScrollSpeedUnit;
  const double to = std::clamp(p.pixels() + speed * maxSpeed * dt, p.minScrollExtent(), p.maxScrollExtent());
  // At the end of the scroll range nothing moves, but the ticker keeps running in case the copy is
  // taken to the other edge.
  if (to == p.pixels()) return;
  p.jumpTo(to);
  // The items moved under the copy: find the landing place again after their layout.
  Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<void>(_lift)](Duration) {
    // The weak pointer is asked first, since `mounted()` and `_drag` belong to a state that may be
    // gone by the time the frame ends.
    if (alive.expired() || !mounted() || !_drag) return;
    const int before = _drag->target;
    retarget();
    if (_drag->target != before) setState();
  });
}

void SliverReorderableListState::endDrag() {
  // Clears the drag with a rebuild while mounted, which removes the shifts and shows the item
  // again.
  if (mounted()) setState([&] { _drag.reset(); });
  else _drag.reset();
  _portal->hide();
  if (_ticker) _ticker->stop();
  _focus.unfocus();
}

void SliverReorderableListState::drop() {
  if (!_drag) return;
  // Copied because endDrag clears the drag. The callback runs last, so a rebuild it causes finds
  // the list at rest instead of applying the old shifts to the new order.
  const Drag d = *_drag;
  endDrag();
  reorder(d.index, d.target);
}

void SliverReorderableListState::cancelDrag() {
  if (!_drag) return;
  endDrag();
  if (_recognizer) {
    _recognizer->dispose();
    _recognizer.reset();
  }
}

WidgetRef SliverReorderableListState::buildItem(BuildContext& context, int index) {
  WidgetRef item = widget().itemBuilder(context, index);
  // The same wrappers in every state, so an item keeps its state when a drag starts: the lifted
  // item leaves a gap where the items it passed close up.
  double shift = 0;
  const bool lifted = _drag && index == _drag->index;
  // With item 1 lifted, 50 high, and target 3, items 2 and 3 move up by 50 and the gap opens at
  // the end of item 3's place. Lifting item 3 to target 1 moves items 1 and 2 down instead. When
  // target and index are equal, neither condition holds.
  if (_drag && _drag->index < index && index <= _drag->target) shift = -_drag->extent;
  if (_drag && _drag->target <= index && index < _drag->index) shift = _drag->extent;
  item = Transform::translate(QPointF(0, shift), make<Opacity>(lifted ? 0.0 : 1.0, item));
  const EdgeInsets& pad = widget().itemPadding;
  if (pad.left == 0 && pad.right == 0) return item;
  return make<Padding>(EdgeInsets{pad.left, 0, pad.right, 0}, item);
}

// The lifted item's copy, filling the overlay, at the item's place moved with the pointer.
WidgetRef SliverReorderableListState::buildCopy(BuildContext& context) {
  if (!_drag) return make<SizedBox>(0.0, 0.0);
  OverlayState* overlay = Overlay::maybeOf(context);
  auto* stage = overlay ? dynamic_cast<RenderBox*>(overlay->context().findRenderObject()) : nullptr;
  const QPointF at = QPointF(_drag->itemAt.x(), _drag->copyTop());
  // The drag is kept in window coordinates, while Positioned counts from the overlay's corner,
  // which need not be the window's.
  const QPointF local = stage ? stage->globalToLocal(at) : at;
  // The Builder gives the item a context at the copy's own place, inside whatever proxyDecorator
  // wraps around it.
  WidgetRef copy = make<Builder>([this, index = _drag->index](BuildContext& c) { return widget().itemBuilder(c, index); });
  if (widget().proxyDecorator) copy = widget().proxyDecorator(copy, _drag->index, _lift);
  auto placed = make<Positioned>(make<IgnorePointer>(true, make<SizedBox>(_drag->size.width(), _drag->size.height(), copy)));
  placed->left = local.x();
  placed->top = local.y();
  auto stack = make<Stack>(std::vector<WidgetRef>{placed});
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
  return focus;
}

WidgetRef SliverReorderableListState::build(BuildContext&) {
  const SliverReorderableList& w = widget();
  auto items = make<SliverList>([this](BuildContext& c, int i) { return buildItem(c, i); }, w.itemCount, w.itemExtent,
                                w.estimatedExtent);
  auto portal = make<OverlayPortal>(_portal, [this](BuildContext& c) { return buildCopy(c); }, items);
  portal->sliverChild = true;
  // The scope stands outside the portal so that it encloses the items and their listeners.
  return make<ReorderableListScope>(this, portal);
}

WidgetRef ReorderDragStartListener::build(BuildContext& context) const {
  // A listener in either state, so switching it on or off keeps the subtree below.
  auto listener = make<Listener>(child);
  if (!enabled) return listener;
  const int i = index;
  const std::optional<bool> delay = delayed;
  BuildContext* ctx = &context;
  // The list is looked up at the press, not during the build. With `delayed` unset, a touch waits
  // for the long press and a mouse lifts at once.
  listener->onPointerDown = [i, delay, ctx](const PointerEvent& e) {
    if (SliverReorderableListState* list = SliverReorderableList::maybeOf(*ctx))
      list->startItemDragReorder(i, e, delay.value_or(e.kind == PointerDeviceKind::touch));
  };
  return listener;
}

}  // namespace tk
