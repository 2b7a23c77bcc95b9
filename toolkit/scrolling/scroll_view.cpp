/*
 * Builds lazy lists and scrollable areas, and turns touch and wheel input into movement of a
 * ScrollPosition. A view's build creates a Scrollable, whose state obtains the position from a
 * controller and passes it to the viewport builder. Drags and wheel steps go to that position, and
 * the viewport reads its offset from the same object. The list element builds and drops items by
 * index for its render list and keeps them in one map, which must agree with the render side. The
 * position has to exist before the first build, so it is created when dependencies are resolved.
 */
#include "toolkit/scrolling/scroll_view.h"

#include <set>

#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/widgets/build_error.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tk {

namespace {

// Lets ensureVisible and descendants find the scrollable above them.
class ScrollableScope final : public InheritedWidget {
 public:
  ScrollableScope(ScrollableState* state, ScrollPosition* position, WidgetRef child)
      : InheritedWidget(std::move(child)), state(state), position(position) {}
  ScrollableState* state;
  ScrollPosition* position;
  // Dependents rebuild only when the position object is replaced, as after a controller change.
  // Scrolling keeps the same object, so it does not trigger them.
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const ScrollableScope&>(old).position != position;
  }
};

}  // namespace

// ---- SliverList

std::unique_ptr<Element> SliverList::createElement() const { return std::make_unique<SliverListElement>(self()); }

// The context passed in is the element itself, because createElement makes a SliverListElement,
// and that is what makes the cast valid. The render list then asks this element for its items.
std::unique_ptr<RenderObject> SliverList::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderSliverList>();
  r->setChildManager(static_cast<SliverListElement*>(&context));
  updateRenderObject(context, *r);
  return r;
}

void SliverList::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderSliverList&>(ro);
  r.setItemExtent(itemExtent);
  r.setEstimatedExtent(estimatedExtent);
  r.setExtentEstimation(extentEstimation);
  r.setAnchorAtEnd(anchorAtEnd);
}

// Without an attached list the call does nothing, and the request is not remembered for a later
// attach.
void SliverListController::jumpToIndex(int index, double alignment) {
  if (_list) _list->revealIndex(index, alignment);
}

std::optional<double> SliverListController::offsetToReveal(int index, double alignment) const {
  if (!_list) return std::nullopt;
  return _list->offsetToReveal(index, alignment);
}

// Links the widget's controller to this render list and releases the previous one. The old link is
// cleared only if it still points here, since another list may have claimed that controller in the
// meantime.
void SliverListElement::attachController() {
  const auto& c = static_cast<const SliverList&>(widget()).listController;
  if (c == _controller) return;
  if (_controller && _controller->_list == &list()) _controller->_list = nullptr;
  _controller = c;
  if (_controller) _controller->_list = &list();
}

// The base mount comes first because attachController takes the address of the render list.
void SliverListElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  attachController();
}

void SliverListElement::update(WidgetRef w) {
  // Read before the base update, which replaces the widget and with it the old count.
  const int oldCount = static_cast<const SliverList&>(widget()).itemCount;
  RenderObjectElement::update(std::move(w));
  attachController();
  const auto& nw = static_cast<const SliverList&>(widget());
  if (nw.itemCount != oldCount) list().markItemsChanged();
  performRebuild();
}

void SliverListElement::performRebuild() {
  RenderObjectElement::performRebuild();
  // Rebuild the live items with the new builder; layout decides what else to build.
  const auto& w = static_cast<const SliverList&>(widget());
  // Moves keyed children to their new indexes before the rebuild, so that each is updated with the
  // widget of the item it already shows.
  if (w.findChildIndex) relocateChildren(w);
  // The loop walks a copy of the indexes because entries can leave the map while it runs, either
  // erased here or taken through forgetChild.
  std::vector<int> indexes;
  for (auto& [i, e] : _children) indexes.push_back(i);
  for (int i : indexes) {
    auto it = _children.find(i);
    // Taken by an item built before it, under its global key: layout builds this index anew.
    if (it == _children.end()) continue;
    // The list got shorter: with a count of 5, live items 5 and up are removed rather than passed
    // to the builder with an index it does not cover.
    if (i >= w.itemCount) {
      updateChild(std::move(it->second), nullptr, Slot{i, nullptr});
      _children.erase(it);
      continue;
    }
    it->second = updateChild(std::move(it->second), guardedBuild(*this, [&] { return w.builder(*this, i); }), Slot{i, nullptr});
  }
  if (_renderObject) _renderObject->markNeedsLayout();
}

// Re-files live children after items were inserted, removed or reordered. If one item is inserted
// before keyed items 0, 1 and 2, the lookup gives 1, 2 and 3, so moves becomes 0 to 1, 1 to 2, 2
// to 3 and their state travels along.
void SliverListElement::relocateChildren(const SliverList& w) {
  // Where each keyed child goes; a child whose place is taken, or outside the list, is dropped.
  std::map<int, int> moves;
  std::set<int> taken;
  std::vector<int> dropped;
  for (auto& [i, e] : _children) {
    if (!e) continue;
    const KeyRef& key = e->widget().key;
    // A child without a key, or one the lookup does not find, keeps its index as its wish. It can
    // still lose that place to a child with a lower old index that claimed it first.
    const std::optional<int> found = key ? w.findChildIndex(*key) : std::nullopt;
    const int to = found.value_or(i);
    if (to < 0 || to >= w.itemCount || taken.count(to)) {
      dropped.push_back(i);
      continue;
    }
    taken.insert(to);
    if (to != i) moves[i] = to;
  }
  // Dropping waits until the scan is over, since erasing during it would invalidate the loop's
  // iterator. It also comes before the move, while the old indexes still identify the children.
  for (int i : dropped) {
    updateChild(std::move(_children[i]), nullptr, Slot{i, nullptr});
    _children.erase(i);
  }
  if (moves.empty()) return;
  // Filled as a separate map because moves can overlap: shifting 0 to 1 in place would overwrite
  // the child at 1 before it had moved to 2.
  std::map<int, std::unique_ptr<Element>> next;
  for (auto& [i, e] : _children) {
    const auto m = moves.find(i);
    next[m == moves.end() ? i : m->second] = std::move(e);
  }
  _children = std::move(next);
  // The render list records indexes as well, so it gets the same moves, or its children would no
  // longer match the element map.
  list().moveChildIndexes(moves);
}

void SliverListElement::unmount() {
  for (auto& [i, e] : _children) {
    // Moving the child into a local destroys it at the end of each pass, after its render object
    // is detached and it is unmounted.
    auto child = std::move(e);
    child->detachRenderObject();
    child->unmount();
  }
  _children.clear();
  // The controller must let go before the base unmount, while the render list can still be
  // compared, otherwise it would keep a pointer to a list that is gone.
  if (_controller && _controller->_list == &list()) _controller->_list = nullptr;
  _controller.reset();
  RenderObjectElement::unmount();
}

void SliverListElement::visitChildren(const std::function<void(Element&)>& v) const {
  for (auto& [i, e] : _children)
    if (e) v(*e);
}

// Hands the element to the caller without unmounting it, so it can be placed elsewhere with its
// state intact. Returns null when the child is not in this list.
std::unique_ptr<Element> SliverListElement::forgetChild(Element& child) {
  for (auto it = _children.begin(); it != _children.end(); ++it) {
    if (it->second.get() == &child) {
      auto e = std::move(it->second);
      _children.erase(it);
      return e;
    }
  }
  return nullptr;
}

void SliverListElement::insertRenderObjectChild(RenderObject& child, const Slot& slot) {
  // The index is set before the insertion so that the render list already has it when the child
  // arrives; the null sibling carries no ordering.
  list().setPendingIndex(slot.index);
  list().insertChildRenderObject(&child, nullptr);
}

void SliverListElement::removeRenderObjectChild(RenderObject& child, const Slot&) {
  list().removeChildRenderObject(&child);
}

int SliverListElement::childCount() const { return static_cast<const SliverList&>(widget()).itemCount; }

// Builds the item at this index, or updates it if it is already live. Returns false for an index
// outside the list and when no element results.
bool SliverListElement::createChild(int index) {
  const auto& w = static_cast<const SliverList&>(widget());
  if (index < 0 || index >= w.itemCount) return false;
  owner()->buildScope(this, [&] {
    auto& slot = _children[index];
    slot = updateChild(std::move(slot), guardedBuild(*this, [&] { return w.builder(*this, index); }), Slot{index, nullptr});
    ++_built;
  });
  return _children[index] != nullptr;
}

void SliverListElement::removeChild(int index) {
  auto it = _children.find(index);
  if (it == _children.end()) return;
  owner()->buildScope(this, [&] {
    updateChild(std::move(it->second), nullptr, Slot{index, nullptr});
    _children.erase(it);
  });
}

// ---- Viewport

std::unique_ptr<RenderObject> Viewport::createRenderObject(BuildContext& context) const {
  return createConfigured<RenderViewport>(*this, context);
}

void Viewport::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderViewport&>(ro);
  r.setOffset(offset);
  r.setAxisDirection(axisDirection);
  r.setCacheExtent(cacheExtent);
  r.setShrinkWrap(shrinkWrap);
}

// Registers a dependency, so the caller is rebuilt when the primary controller changes. Returns
// null when there is none above.
ScrollController* PrimaryScrollController::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<PrimaryScrollController>();
  return w ? w->controller.get() : nullptr;
}

// ---- Scrollable

std::unique_ptr<StateBase> Scrollable::createState() const { return std::make_unique<ScrollableState>(); }

ScrollableState* Scrollable::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<ScrollableScope>();
  return w ? w->state : nullptr;
}

// Works outward from the innermost scrollable: each one brings the target into its viewport, then
// that viewport becomes the target for the next one out. The returned future belongs to the
// outermost scrollable that was animated; with a zero duration the moves are jumps and the future
// is already complete.
TickerFuture Scrollable::ensureVisible(BuildContext& context, double alignment, Duration duration, CurveRef curve,
                                       ScrollPositionAlignmentPolicy alignmentPolicy) {
  TickerFuture last = TickerFuture::complete();
  RenderObject* target = context.findRenderObject();
  if (!target) return last;
  auto* scope = context.getInheritedWidgetOfExactType<ScrollableScope>();
  while (scope) {
    ScrollableState* s = scope->state;
    // The viewport is the nearest RenderViewport above the target.
    RenderObject* node = target->parent();
    while (node && !dynamic_cast<RenderViewport*>(node)) node = node->parent();
    if (!node) break;
    auto* viewport = static_cast<RenderViewport*>(node);
    ScrollPosition& p = s->position();
    // The clamp keeps the goal within the content, so a target near an edge may end up short of
    // the requested alignment.
    auto reveal = [&](double a) {
      return std::clamp(viewport->getOffsetToReveal(*target, a), p.minScrollExtent(), p.maxScrollExtent());
    };
    double to = p.pixels();
    // With pixels at 100, keepVisibleAtEnd moves to 250 if reveal(1.0) gives 250 but stays at 100
    // if it gives 60. keepVisibleAtStart is the mirror image: 40 moves back to 40, while 180
    // leaves it at 100.
    switch (alignmentPolicy) {
      case ScrollPositionAlignmentPolicy::explicitAlignment: to = reveal(alignment); break;
      // Only forward, so a target already in view stays where it is.
      case ScrollPositionAlignmentPolicy::keepVisibleAtEnd: to = std::max(p.pixels(), reveal(1.0)); break;
      case ScrollPositionAlignmentPolicy::keepVisibleAtStart: to = std::min(p.pixels(), reveal(0.0)); break;
    }
    if (to != p.pixels()) last = duration.count() ? p.animateTo(to, duration, curve) : (p.jumpTo(to), last);
    target = viewport;
    // The scope is built below its scrollable's state, so a lookup from that state's own context
    // finds the enclosing scrollable and not the same one again.
    scope = s->context().getInheritedWidgetOfExactType<ScrollableScope>();
  }
  return last;
}

// The widget's own controller wins, then the primary one if the widget asks for it, then the
// private fallback. This lookup registers no dependency; didChangeDependencies does that.
ScrollController* ScrollableState::effectiveController() const {
  if (widget().controller) return widget().controller.get();
  if (widget().primary) {
    if (auto* w = context().getInheritedWidgetOfExactType<PrimaryScrollController>()) return w->controller.get();
  }
  return _fallback.get();
}

void ScrollableState::initState() { _fallback = std::make_shared<ScrollController>(); }

void ScrollableState::updatePosition() {
  ScrollController* c = effectiveController();
  // With the same controller the position is kept, along with its offset and any motion in
  // progress.
  if (c == _controller && _position) return;
  std::unique_ptr<ScrollPosition> old = std::move(_position);
  if (_controller && old) _controller->detach(*old);
  _controller = c;
  ScrollPhysicsRef physics = widget().physics ? widget().physics : std::make_shared<ClampingScrollPhysics>();
  // The old position is already detached but stays alive through this call, because the new one
  // may take over from it.
  _position = c->createScrollPosition(physics, *this, old.get());
  // The stored offset is used only for a first position; when one is being replaced, its live
  // offset takes precedence. It is set before attaching and without notifying, so the controller's
  // listeners hear no scroll.
  if (!old && c->keepScrollOffset && _bucket) {
    const QVariant kept = _bucket->read(widget().storageKey);
    if (kept.isValid()) _position->correctPixels(kept.toDouble());
  }
  c->attach(*_position);
}

void ScrollableState::saveOffset(const ScrollPosition& p) const {
  if (_bucket && widget().storageKey && p.hasPixels() && _controller && _controller->keepScrollOffset)
    _bucket->write(widget().storageKey, p.pixels());
}

void ScrollableState::didChangeDependencies() {
  if (widget().primary) context().dependOnInheritedWidgetOfExactType<PrimaryScrollController>();
  _behavior = ScrollConfiguration::of(context());
  // The bucket must be found before updatePosition, which reads the stored offset from it.
  _bucket = PageStorage::maybeOf(context());
  updatePosition();
}

void ScrollableState::didUpdateWidget(const Widget& old) {
  const auto& o = static_cast<const Scrollable&>(old);
  if (o.controller != widget().controller || o.primary != widget().primary) updatePosition();
  // New physics go into the existing position, so the offset survives the change.
  if (o.physics != widget().physics && widget().physics) _position->setPhysics(widget().physics);
}

// The offset is saved while the controller is still known, and the controller drops its raw
// pointer before the position is destroyed. The drag belongs to the position's activity, so that
// pointer is cleared first too.
void ScrollableState::dispose() {
  if (_position) saveOffset(*_position);
  if (_controller && _position) _controller->detach(*_position);
  _drag = nullptr;
  _position.reset();
}

void ScrollableState::dispatchScrollNotification(ScrollNotification& n) {
  if (!mounted()) return;
  // Listeners use the origin to tell which scrollable moved, so it is set before the notification
  // starts to bubble. Until the inner origin widget has mounted, the scrollable's own context is
  // the starting point.
  n.origin = this;
  n.dispatch(_notificationContext ? _notificationContext : &context());
}

// Marks where the scrollable's notifications start: inside the decorations its behaviour adds.
class ScrollNotificationOrigin final : public StatefulWidget {
 public:
  ScrollNotificationOrigin(ScrollableState* owner, WidgetRef child) : owner(owner), child(std::move(child)) {}
  ScrollableState* owner;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

class ScrollNotificationOriginState final : public State<ScrollNotificationOrigin> {
 public:
  void initState() override { widget().owner->_notificationContext = &context(); }
  void dispose() override {
    // Clears the context only if it is still this one, so a newer origin that has already
    // registered is left in place.
    if (widget().owner->_notificationContext == &context()) widget().owner->_notificationContext = nullptr;
  }
  WidgetRef build(BuildContext&) override { return widget().child; }
};

std::unique_ptr<StateBase> ScrollNotificationOrigin::createState() const {
  return std::make_unique<ScrollNotificationOriginState>();
}

void ScrollableState::setCanDrag(bool can) {
  if (can == _canDrag) return;
  _canDrag = can;
  // A drag under way is cancelled here because the rebuild that follows removes the recognizer
  // that would have ended it.
  if (!can && _drag) handleDragCancel();
  if (mounted()) setState();
}

bool ScrollableState::isDragActivity() const { return _drag && _position->activity() == dynamic_cast<ScrollActivity*>(_drag); }

void ScrollableState::handleDragDown() {
  // A touch stops a fling or an animation where it is.
  if (_position->activity() && _position->activity()->isScrolling()) _position->goIdle();
}

void ScrollableState::handleDragStart() { _drag = _position->drag(); }

void ScrollableState::handleDragUpdate(const DragUpdateDetails& d) {
  if (isDragActivity()) _drag->update(d.primaryDelta.value_or(0));
}

void ScrollableState::handleDragEnd(const DragEndDetails& d) {
  if (isDragActivity()) {
    const double maxV = _position->physics()->maxFlingVelocity();
    // Limits the release speed in both directions: with a maximum of 8000, a velocity of -9500
    // becomes -8000. A missing velocity counts as 0.
    _drag->end(std::clamp(d.primaryVelocity.value_or(0), -maxV, maxV));
  }
  _drag = nullptr;
}

void ScrollableState::handleDragCancel() {
  if (isDragActivity()) _drag->cancel();
  _drag = nullptr;
}

void ScrollableState::configureDrag(DragGestureRecognizer& r) {
  r.onDown = [this](const DragDownDetails&) { handleDragDown(); };
  r.onStart = [this](const DragStartDetails&) { handleDragStart(); };
  r.onUpdate = [this](const DragUpdateDetails& d) { handleDragUpdate(d); };
  r.onEnd = [this](const DragEndDetails& d) { handleDragEnd(d); };
  r.onCancel = [this] { handleDragCancel(); };
  r.dragStartBehavior = widget().dragStartBehavior;
  r.supportedDevices = _behavior ? _behavior->dragDevices(context()) : std::set<PointerDeviceKind>{};
  r.minFlingVelocity = _position->physics()->minFlingVelocity();
  r.maxFlingVelocity = _position->physics()->maxFlingVelocity();
}

void ScrollableState::handleSignal(const PointerEvent& e) {
  if (e.type != PointerEventType::scroll) return;
  const bool vertical = axisOf(widget().axisDirection) == Axis::vertical;
  double delta = vertical ? e.scrollDelta.y() : e.scrollDelta.x();
  // A wheel turned down moves the content up on screen, whichever end the axis starts at.
  if (axisIsReversed(widget().axisDirection)) delta = -delta;
  if (delta == 0 || !_position->physics()->shouldAcceptUserOffset(_position->metrics())) return;
  // At its edge it lets the step through to a scrollable around it.
  const double target = std::clamp(_position->pixels() + delta, _position->minScrollExtent(), _position->maxScrollExtent());
  if (target == _position->pixels()) return;
  // The innermost scrollable on the pointer's path that can take the step gets it alone.
  GestureBinding::instance().signalResolver().registerHandler(e, [this, delta](const PointerEvent&) {
    _position->pointerScroll(delta);
  });
}

// Wraps from the inside out: viewport, wheel listener, drag detector, notification origin,
// overscroll indicator, scrollbar, scope. The indicator and scrollbar sit above the origin so they
// hear its notifications, and the scope is outermost so that they and the content can find this
// scrollable.
WidgetRef ScrollableState::build(BuildContext& context) {
  WidgetRef viewport = widget().viewportBuilder(context, *_position);
  auto listener = make<Listener>(std::move(viewport));
  listener->behavior = HitTestBehavior::opaque;
  listener->onPointerSignal = [this](const PointerEvent& e) { handleSignal(e); };
  std::vector<GestureRecognizerFactory> gestures;
  // When dragging is off the detector stays with no recognizers, so the tree keeps its shape and
  // the content below keeps its state.
  if (_canDrag) {
    auto configure = [this](DragGestureRecognizer& r) { configureDrag(r); };
    if (axisOf(widget().axisDirection) == Axis::vertical)
      gestures.push_back(recognizerFactory<VerticalDragGestureRecognizer>(configure));
    else
      gestures.push_back(recognizerFactory<HorizontalDragGestureRecognizer>(configure));
  }
  auto detector = make<RawGestureDetector>(std::move(gestures), std::move(listener));
  detector->behavior = HitTestBehavior::opaque;
  detector->excludeFromSemantics = true;
  WidgetRef result = make<ScrollNotificationOrigin>(this, std::move(detector));
  const ScrollableDetails details{widget().axisDirection, _controller};
  result = _behavior->buildOverscrollIndicator(context, std::move(result), details);
  result = _behavior->buildScrollbar(context, std::move(result), details);
  return make<ScrollableScope>(this, _position.get(), std::move(result));
}

// ---- ListView

WidgetRef ListView::build(BuildContext&) const {
  // The fields are copied into locals so that the builder lambda holds values rather than a
  // pointer to this widget, which may be replaced before the lambda runs again.
  auto builder = this->builder;
  const int count = itemCount;
  const auto extent = itemExtent;
  const double estimate = estimatedExtent;
  const AxisDirection dir = reverse ? flipped(axisDirection) : axisDirection;
  const double cache = cacheExtent;
  const auto listController = this->listController;
  auto scrollable = make<Scrollable>(
      [=](BuildContext&, ScrollPosition& p) -> WidgetRef {
        auto list = make<SliverList>(builder, count, extent, estimate);
        static_cast<SliverList&>(*list).listController = listController;
        return make<Viewport>(&p, std::vector<WidgetRef>{list}, dir, cache);
      },
      controller, physics, dir, controller == nullptr);
  static_cast<Scrollable&>(*scrollable).storageKey = storageKey;
  return scrollable;
}

WidgetRef SingleChildScrollView::build(BuildContext&) const {
  auto child = this->child;
  const AxisDirection dir = axisDirection;
  const bool shrink = shrinkWrap;
  return make<Scrollable>(
      [child, dir, shrink](BuildContext&, ScrollPosition& p) -> WidgetRef {
        // The adapter wraps the ordinary child as a sliver, the kind of child a viewport lays out.
        // Unlike the list, the child is built whole rather than item by item.
        auto viewport = make<Viewport>(&p, std::vector<WidgetRef>{make<SliverToBoxAdapter>(child)}, dir);
        viewport->shrinkWrap = shrink;
        return viewport;
      },
      controller, physics, dir, controller == nullptr);
}

}  // namespace tk
