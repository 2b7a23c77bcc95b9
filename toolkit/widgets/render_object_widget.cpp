/*
 * Ties the element tree to the render tree: an element creates its render object, attaches it to
 * the nearest ancestor element that has one, and pushes widget configuration into it on update and
 * rebuild. Elements in between that have no render object are passed over, except that parent data
 * wrappers among them are applied. Mounting attaches the parent before its children are inflated,
 * because the children insert themselves through it. Single-child elements use an empty slot,
 * while multi-child elements use slots naming the preceding sibling to place each child.
 */
#include "toolkit/widgets/render_object_widget.h"

#include "toolkit/widgets/inherited.h"

namespace tk {

RenderObjectElement::~RenderObjectElement() = default;

// Starts at the parent, never at this element, and gives null when no ancestor has a render
// object.
RenderObjectElement* RenderObjectElement::findAncestorRenderObjectElement() const {
  for (Element* e = parent(); e; e = e->parent())
    if (auto* r = e->asRenderObjectElement()) return r;
  return nullptr;
}

void RenderObjectElement::mount(Element* parent, Slot slot) {
  Element::mount(parent, slot);
  // _owned holds the ownership and _renderObject is a plain pointer to the same object; one that
  // is already set is kept and only attached.
  if (!_renderObject) {
    _owned = static_cast<const RenderObjectWidget&>(widget()).createRenderObject(*this);
    _renderObject = _owned.get();
  }
  attachRenderObject(slot);
  Element::performRebuild();
}

void RenderObjectElement::update(WidgetRef newWidget) {
  Element::update(std::move(newWidget));
  // Read through widget(), since newWidget has been moved from and the base update has to take it
  // over first.
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *_renderObject);
  Element::performRebuild();
}

void RenderObjectElement::performRebuild() {
  // The widget is the same as before, but what it reads through this context may have changed, so
  // its configuration is applied again.
  static_cast<const RenderObjectWidget&>(widget()).updateRenderObject(*this, *_renderObject);
  Element::performRebuild();
}

void RenderObjectElement::unmount() {
  // Called ahead of the base unmount, so the widget can release what it tied to the render object
  // while this element is still in place.
  static_cast<const RenderObjectWidget&>(widget()).didUnmountRenderObject(*_renderObject);
  Element::unmount();
}

void RenderObjectElement::attachRenderObject(Slot slot) {
  // Recorded here because detachRenderObject later passes the same slot back to the ancestor.
  setSlot(slot);  // children keep their own slots
  _ancestor = findAncestorRenderObjectElement();
  if (_ancestor) _ancestor->insertRenderObjectChild(*_renderObject, slot);
  // Parent data from the wrappers between this element and the ancestor render object.
  for (Element* e = parent(); e && e != _ancestor; e = e->parent()) {
    // Wrappers are applied from the nearest outwards, so where two write the same field the outer
    // one wins. The walk stops at the ancestor, whose own wrappers concern a different render
    // object.
    if (auto* pd = e->asParentDataElement())
      static_cast<const ParentDataWidget&>(pd->widget()).applyParentData(*_renderObject);
  }
}

void RenderObjectElement::detachRenderObject() {
  // Only unlinks; the render object stays owned here and can be attached again. Clearing the
  // ancestor makes a second call do nothing.
  if (_ancestor) {
    _ancestor->removeRenderObjectChild(*_renderObject, slot());
    _ancestor = nullptr;
  }
}

void RenderObjectElement::updateSlot(Slot s) {
  // Taken before the slot is overwritten, because the ancestor is told both the old and the new
  // place.
  const Slot old = slot();
  setSlot(s);
  if (_ancestor) _ancestor->moveRenderObjectChild(*_renderObject, old, s);
}

std::unique_ptr<Element> LeafRenderObjectWidget::createElement() const {
  return std::make_unique<LeafRenderObjectElement>(self());
}

std::unique_ptr<Element> SingleChildRenderObjectWidget::createElement() const {
  return std::make_unique<SingleChildRenderObjectElement>(self());
}

void SingleChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  // A new element has no child to match against: inflate the widget directly.
  const WidgetRef& child = static_cast<const SingleChildRenderObjectWidget&>(widget()).child;
  // An element that comes with a child already held matches it against the widget instead of
  // building a new one.
  if (_child) _child = updateChild(std::move(_child), child, Slot{});
  else if (child) _child = inflateWidget(child, Slot{});
}

void SingleChildRenderObjectElement::update(WidgetRef newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  _child = updateChild(std::move(_child), static_cast<const SingleChildRenderObjectWidget&>(widget()).child, Slot{});
}

// Hands ownership to the caller and leaves _child null; a child that is not held here gives null
// and changes nothing.
std::unique_ptr<Element> SingleChildRenderObjectElement::forgetChild(Element& child) {
  if (_child.get() != &child) return nullptr;
  return std::move(_child);
}

void SingleChildRenderObjectElement::insertRenderObjectChild(RenderObject& child, const Slot&) {
  if (auto* host = _renderObject->singleChildHost()) host->setChildRenderObject(&child);
}

void SingleChildRenderObjectElement::removeRenderObjectChild(RenderObject& child, const Slot&) {
  auto* host = _renderObject->singleChildHost();
  // Only a child still parented here empties the host. One that has already moved to another
  // parent must not clear whatever took its place.
  if (host && child.parent() == _renderObject) host->setChildRenderObject(nullptr);
}

std::unique_ptr<Element> MultiChildRenderObjectWidget::createElement() const {
  return std::make_unique<MultiChildRenderObjectElement>(self());
}

void MultiChildRenderObjectElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  const auto& w = static_cast<const MultiChildRenderObjectWidget&>(widget());
  Element* previous = nullptr;
  _children.reserve(w.children.size());
  for (size_t i = 0; i < w.children.size(); ++i) {
    // Children are inflated in order, so the predecessor is already mounted when the next one
    // looks for its render object. For A, B, C the slots are {0, null}, {1, A} and {2, B}.
    _children.push_back(inflateWidget(w.children[i], Slot{int(i), previous}));
    previous = _children.back().get();
  }
}

void MultiChildRenderObjectElement::update(WidgetRef newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  const auto& w = static_cast<const MultiChildRenderObjectWidget&>(widget());
  // The old list is given up whole and replaced by the result, so pointers into it should not be
  // held across this call.
  _children = updateChildren(std::move(_children), w.children);
}

void MultiChildRenderObjectElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  // Entries can be null after forgetChild has moved a child out.
  for (const auto& c : _children)
    if (c) visitor(*c);
}

std::unique_ptr<Element> MultiChildRenderObjectElement::forgetChild(Element& child) {
  for (auto& c : _children)
    if (c.get() == &child) return std::move(c);  // leaves a null entry, skipped and dropped later
  return nullptr;
}

namespace {
// Null for the first child, whose slot has no predecessor, and also when the predecessor has no
// render object.
RenderObject* previousRenderObject(const Slot& slot) { return slot.previous ? slot.previous->renderObject() : nullptr; }
}  // namespace

void MultiChildRenderObjectElement::insertRenderObjectChild(RenderObject& child, const Slot& slot) {
  if (auto* host = _renderObject->multiChildHost())
    host->insertChildRenderObject(&child, previousRenderObject(slot));
}

// The old slot is not needed, as the new place is given relative to a sibling: moving C to the
// front of A, B, C passes null as its predecessor.
void MultiChildRenderObjectElement::moveRenderObjectChild(RenderObject& child, const Slot&, const Slot& newSlot) {
  if (auto* host = _renderObject->multiChildHost())
    host->moveChildRenderObject(&child, previousRenderObject(newSlot));
}

void MultiChildRenderObjectElement::removeRenderObjectChild(RenderObject& child, const Slot&) {
  auto* host = _renderObject->multiChildHost();
  // As with a single child, one that now belongs to another parent is left alone.
  if (host && child.parent() == _renderObject) host->removeChildRenderObject(&child);
}

}  // namespace tk
