/*
 * Keeps the tree of elements in step with the widgets and rebuilds what was marked dirty. A build
 * hands new widgets to updateChild or updateChildren, which keep an element where type and key
 * still match and otherwise replace it. A replaced child goes to the owner's inactive list, where
 * a global key can fetch it back until finalizeTree unmounts and destroys what is left. Dirty
 * elements queue with the owner, and buildScope builds them from the shallowest down. Inherited
 * widgets are found through a map taken from the parent, and lookups that depend on them leave
 * records, released on deactivation.
 */
#include "toolkit/widgets/framework.h"

#include "toolkit/widgets/component.h"
#include "toolkit/widgets/inherited.h"

#include <algorithm>

namespace tk {

bool Widget::canUpdate(const Widget& a, const Widget& b) {
  return typeid(a) == typeid(b) && keysEqual(a.key, b.key);
}

// The key points at its element from mount to unmount, so the state can still be reached while the
// element is inactive.
StateBase* GlobalKey::currentStateBase() const { return _element ? _element->stateBase() : nullptr; }

void Notification::dispatch(BuildContext* target) {
  if (target) target->dispatchNotification(*this);
}

bool Notification::visitAncestor(Element& ancestor) { return ancestor.onNotificationBase(*this); }

// ---------------------------------------------------------------- Element

Element::~Element() {
  if (_owner && _inDirtyList) _owner->dropFromDirty(this);
  releaseDependencies();
}

void Element::releaseDependencies() {
  for (InheritedDependency* d = _dependencies; d;) {
    // Read before the delete, which frees the record that holds the link.
    InheritedDependency* next = d->nextOfDependent;
    if (d->ancestor) d->ancestor->unlinkDependent(*d);
    delete d;
    d = next;
  }
  _dependencies = nullptr;
}

void Element::mount(Element* parent, Slot slot) {
  _parent = parent;
  _slot = slot;
  _lifecycle = Lifecycle::active;
  // The root has depth 1 and a child one more than its parent; buildScope sorts by this.
  _depth = parent ? parent->_depth + 1 : 1;
  if (parent) _owner = parent->_owner;
  if (_widget->key && _widget->key->isGlobal()) {
    auto* g = static_cast<const GlobalKey*>(_widget->key.get());
    g->_element = this;
  }
  updateInheritance();
}

void Element::update(WidgetRef newWidget) { _widget = std::move(newWidget); }

void Element::unmount() {
  if (_widget->key && _widget->key->isGlobal()) {
    auto* g = static_cast<const GlobalKey*>(_widget->key.get());
    // Another element may have mounted with the same key in the meantime; its claim must not be
    // wiped.
    if (g->_element == this) g->_element = nullptr;
  }
  releaseDependencies();
  if (_owner && _inDirtyList) _owner->dropFromDirty(this);
  _lifecycle = Lifecycle::defunct;
}

void Element::updateInheritance() { _inherited = _parent ? _parent->_inherited : nullptr; }

void Element::activate() {
  // Taken before the old records are released below. An element that depended on something is
  // rebuilt in its new place, since other ancestors may now answer its lookups.
  const bool hadDependencies = _dependencies || _hadDependencies;
  _lifecycle = Lifecycle::active;
  releaseDependencies();
  _hadDependencies = false;
  updateInheritance();
  if (_dirty && _owner) _owner->scheduleBuildFor(this);
  if (hadDependencies) didChangeDependencies();
}

void Element::deactivate() {
  // Remembers that there were records, because they are freed on the next line and activate needs
  // to know.
  _hadDependencies = _dependencies != nullptr;
  releaseDependencies();
  _inherited.reset();
  _lifecycle = Lifecycle::inactive;
}

void Element::didChangeDependencies() { markNeedsBuild(); }

void Element::markNeedsBuild() {
  if (_lifecycle != Lifecycle::active) return;
  if (_dirty) {
    // An element can be dirty yet off the list, as buildScope clears the list flag just before
    // building it; it is queued again here.
    if (!_inDirtyList && _owner) _owner->scheduleBuildFor(this);
    return;
  }
  _dirty = true;
  if (_owner) _owner->scheduleBuildFor(this);
}

void Element::rebuild(bool force) {
  if (_lifecycle != Lifecycle::active || (!_dirty && !force)) return;
  performRebuild();
}

RenderObject* Element::renderObject() const {
  RenderObject* found = nullptr;
  visitChildren([&](Element& c) {
    // The visitor has no way to stop the walk, so the test keeps the first render object found.
    if (!found) found = c.renderObject();
  });
  return found;
}

void Element::attachRenderObject(Slot slot) {
  _slot = slot;
  visitChildren([slot](Element& c) { c.attachRenderObject(slot); });
}

void Element::detachRenderObject() {
  visitChildren([](Element& c) { c.detachRenderObject(); });
}

void Element::updateSlot(Slot slot) {
  _slot = slot;
  visitChildren([slot](Element& c) { c.updateSlot(slot); });
}

void Element::updateDepth(int parentDepth) {
  const int expected = parentDepth + 1;
  // Depth only grows. An element of depth 3 moved under a parent of depth 5 becomes 6 and its
  // children at least 7; under a parent of depth 1 it stays 3, which still sorts after the parent.
  if (_depth < expected) {
    _depth = expected;
    visitChildren([expected](Element& c) { c.updateDepth(expected); });
  }
}

// Inlined into both updateChild overloads: a tree is built through these, one call per element.
template <class W>
[[gnu::always_inline]] inline std::unique_ptr<Element> Element::updateChildWith(std::unique_ptr<Element> child, W&& newWidget, Slot newSlot) {
  if (!newWidget) {
    if (child) deactivateChild(std::move(child));
    return nullptr;
  }
  if (child) {
    // The same widget again means its subtree needs no update; at most the slot has moved.
    if (child->_widget == newWidget) {
      if (!(child->_slot == newSlot)) child->updateSlot(newSlot);
      return child;
    }
    if (Widget::canUpdate(*child->_widget, *newWidget)) {
      if (!(child->_slot == newSlot)) child->updateSlot(newSlot);
      // A temporary widget is moved from only here, in a branch that returns, so the code below
      // can still read newWidget.
      child->update(std::forward<W>(newWidget));
      return child;
    }
    deactivateChild(std::move(child));
  }
  if (newWidget->key && newWidget->key->isGlobal()) return inflateGlobalKeyed(newWidget, newSlot);
  return inflateFresh(*newWidget, newSlot);
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget, Slot newSlot) {
  return updateChildWith(std::move(child), newWidget, newSlot);
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, WidgetRef&& newWidget, Slot newSlot) {
  return updateChildWith(std::move(child), std::move(newWidget), newSlot);
}

std::unique_ptr<Element> Element::inflateWidget(const WidgetRef& widget, Slot slot) {
  if (widget->key && widget->key->isGlobal()) return inflateGlobalKeyed(widget, slot);
  return inflateFresh(*widget, slot);
}

std::unique_ptr<Element> Element::inflateGlobalKeyed(const WidgetRef& widget, Slot slot) {
  if (auto taken = retakeInactiveElement(static_cast<const GlobalKey&>(*widget->key), *widget)) {
    taken->activateWithParent(this, slot);
    // The match was checked before the element was taken, so this updates it in place and does not
    // come back to inflating.
    return updateChild(std::move(taken), widget, slot);
  }
  return inflateFresh(*widget, slot);
}

// Gets hold of the element that carries the key, if it can take the new widget. One that still has
// a parent is released by it and passes through the inactive list, so it is detached and
// deactivated like any removed child. Null means the caller must inflate a fresh element.
std::unique_ptr<Element> Element::retakeInactiveElement(const GlobalKey& key, const Widget& newWidget) {
  Element* e = key._element;
  if (!e || !Widget::canUpdate(*e->_widget, newWidget)) return nullptr;
  if (Element* p = e->_parent) {
    // Still mounted elsewhere: take it from its old parent within this frame.
    std::unique_ptr<Element> released = p->forgetChild(*e);
    if (!released) return nullptr;
    p->deactivateChild(std::move(released));
  }
  return _owner->takeInactive(e);
}

void Element::activateWithParent(Element* parent, Slot slot) {
  _parent = parent;
  _owner = parent->_owner;
  // Depth and owner are set before activation, which may queue dirty elements with that owner by
  // depth.
  updateDepth(parent->_depth);
  activateRecursively(*this);
  attachRenderObject(slot);
}

void Element::activateRecursively(Element& e) {
  // Parents go first, because activate copies the inherited map from the parent.
  e.activate();
  e.visitChildren([](Element& c) { activateRecursively(c); });
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
  // Only the top of the removed subtree loses its parent; elements below keep theirs, which lets
  // retakeInactiveElement release one from inside it.
  child->_parent = nullptr;
  child->detachRenderObject();
  _owner->addInactive(std::move(child));
}

// Matches the old children with the new widgets from both ends, then by key in between. With old
// keys a b c d and new keys a c x d, a matches as head and d as tail; c is found by key, x is
// inflated and b is deactivated.
std::vector<std::unique_ptr<Element>> Element::updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                               const std::vector<WidgetRef>& widgets) {
  // Children forgotten (taken by a global key) are null entries; drop them first.
  std::erase_if(old, [](const std::unique_ptr<Element>& e) { return !e; });
  std::vector<std::unique_ptr<Element>> result(widgets.size());
  int newTop = 0, oldTop = 0;
  // Signed, so an empty list gives -1 and the loops below are skipped.
  int newBottom = int(widgets.size()) - 1, oldBottom = int(old.size()) - 1;
  Element* previous = nullptr;
  auto slotFor = [&](int i) { return Slot{i, previous}; };

  // Matching heads.
  while (oldTop <= oldBottom && newTop <= newBottom) {
    if (!Widget::canUpdate(*old[oldTop]->_widget, *widgets[newTop])) break;
    result[newTop] = updateChild(std::move(old[oldTop]), widgets[newTop], slotFor(newTop));
    previous = result[newTop].get();
    ++newTop, ++oldTop;
  }
  // Matching tails (updated after the middle, so their slots follow it).
  while (oldTop <= oldBottom && newTop <= newBottom) {
    if (!Widget::canUpdate(*old[oldBottom]->_widget, *widgets[newBottom])) break;
    --oldBottom, --newBottom;
  }
  const int oldTailStart = oldBottom + 1, newTailStart = newBottom + 1;
  // The middle: reuse keyed old children by key; unkeyed ones only in place.
  std::unordered_map<KeyRef, std::unique_ptr<Element>, KeyRefHash, KeyRefEqual> keyed;
  const bool haveOld = oldTop <= oldBottom;
  if (haveOld) {
    for (int i = oldTop; i <= oldBottom; ++i) {
      auto& e = old[i];
      if (e->_widget->key)
        keyed.emplace(e->_widget->key, std::move(e));
      else
        deactivateChild(std::move(e));
    }
  }
  for (; newTop <= newBottom; ++newTop) {
    std::unique_ptr<Element> match;
    const WidgetRef& w = widgets[newTop];
    if (haveOld && w->key) {
      auto it = keyed.find(w->key);
      if (it != keyed.end() && Widget::canUpdate(*it->second->_widget, *w)) {
        match = std::move(it->second);
        keyed.erase(it);
      }
    }
    // Without a match this passes null, and updateChild inflates a new element.
    result[newTop] = updateChild(std::move(match), w, slotFor(newTop));
    previous = result[newTop].get();
  }
  // The tails, matched one to one.
  for (int o = oldTailStart, n = newTailStart; o < int(old.size()) && n < int(widgets.size()); ++o, ++n) {
    result[n] = updateChild(std::move(old[o]), widgets[n], slotFor(n));
    previous = result[n].get();
  }
  for (auto& [k, e] : keyed)
    if (e) deactivateChild(std::move(e));
  return result;
}

// Needs the map sorted by type address. std::less orders unrelated pointers consistently, which a
// plain < does not promise.
Element::InheritedMap::const_iterator Element::inheritedSlot(const InheritedMap& map, const void* type) {
  return std::lower_bound(map.begin(), map.end(), type, [](const InheritedEntry& e, const void* t) {
    return std::less<const void*>{}(e.type, t);
  });
}

InheritedElement* Element::getElementForInheritedType(std::type_index type) const {
  if (!_inherited) return nullptr;
  const void* key = type.name();
  const InheritedMap& map = *_inherited;
  constexpr size_t kScanned = 8;
  // Up to 8 entries are scanned in turn, from 9 on the sorted map is searched by halves; both
  // compare the address of the type's name, not its text.
  if (map.size() <= kScanned) {
    for (const InheritedEntry& e : map)
      if (e.type == key) return e.element;
    return nullptr;
  }
  auto it = inheritedSlot(map, key);
  return it != map.end() && it->type == key ? it->element : nullptr;
}

const Widget* Element::getInheritedWidgetOfType(std::type_index type) const {
  // Reads the widget without a dependency record, so a later change does not rebuild this element
  // on account of this lookup.
  InheritedElement* e = getElementForInheritedType(type);
  return e ? &e->widget() : nullptr;
}

const Widget* Element::dependOnInheritedType(std::type_index type) {
  InheritedElement* e = getElementForInheritedType(type);
  if (!e) {
    _hadDependencies = true;  // an ancestor may appear when this element moves
    return nullptr;
  }
  return &dependOnInheritedElement(*e);
}

const Widget* Element::dependOnInheritedType(std::type_index type, const QVariant& aspect) {
  InheritedElement* e = getElementForInheritedType(type);
  if (!e) {
    _hadDependencies = true;
    return nullptr;
  }
  return &dependOnInheritedElement(*e, aspect);
}

// Returns the one record that joins this element to the ancestor, creating it on first use, so
// repeated lookups add to it. The record sits in the lists of both sides, but this element deletes
// it, in releaseDependencies.
InheritedDependency& Element::dependencyOn(InheritedElement& ancestor) {
  InheritedDependency* d = _dependencies;
  while (d && d->ancestor != &ancestor) d = d->nextOfDependent;
  if (!d) {
    d = new InheritedDependency;
    d->ancestor = &ancestor;
    d->dependent = this;
    d->nextOfDependent = _dependencies;
    _dependencies = d;
    ancestor.linkDependent(*d);
  }
  return *d;
}

const Widget& Element::dependOnInheritedElement(InheritedElement& ancestor) {
  InheritedElement::addWholeWidget(dependencyOn(ancestor));
  return *ancestor._widget;
}

const Widget& Element::dependOnInheritedElement(InheritedElement& ancestor, const QVariant& aspect) {
  InheritedElement::addAspect(dependencyOn(ancestor), aspect);
  return *ancestor._widget;
}

void Element::visitAncestorElements(const std::function<bool(Element&)>& visitor) const {
  for (Element* e = _parent; e; e = e->_parent)
    if (!visitor(*e)) return;
}

QSizeF Element::size() const {
  auto* box = dynamic_cast<RenderBox*>(renderObject());
  // Without a laid-out box the result is an invalid size of -1 by -1, not an empty one.
  return box && box->hasSize() ? box->size() : QSizeF();
}

// Climbs from the parent, so the sender itself is not asked. True ends the climb here, whereas in
// visitAncestorElements false does.
void Element::dispatchNotification(Notification& n) {
  for (Element* e = _parent; e; e = e->_parent)
    if (n.visitAncestor(*e)) return;
}

// ---------------------------------------------------------------- BuildOwner

BuildOwner::~BuildOwner() { finalizeTree(); }

void BuildOwner::scheduleBuildFor(Element* e) {
  if (e->_inDirtyList) {
    // Already queued, but its depth may have changed since, as when a global key moves it.
    _resort = true;
    return;
  }
  // Fires once per batch, when the first element arrives outside a build; during a build the
  // running loop picks up additions itself.
  if (_dirty.empty() && !_building && onBuildScheduled) onBuildScheduled();
  _dirty.push_back(e);
  e->_inDirtyList = true;
  _resort = true;
}

void BuildOwner::dropFromDirty(Element* e) {
  std::erase(_dirty, e);
  e->_inDirtyList = false;
}

void BuildOwner::buildScope(Element* context, const std::function<void()>& callback) {
  (void)context;
  const bool wasBuilding = _building;
  _building = true;
  if (callback) callback();
  auto byDepth = [](Element* a, Element* b) { return a->_depth < b->_depth; };
  // Parents before children, so a parent's build can update or remove a child before its own turn
  // comes.
  std::stable_sort(_dirty.begin(), _dirty.end(), byDepth);
  _resort = false;
  // The size is read anew each round, so elements dirtied by a build are built in this same pass.
  // If building depth 2 with depth 5 waiting dirties one of depth 3, the rest is sorted to 3, 5.
  for (size_t i = 0; i < _dirty.size(); ++i) {
    Element* e = _dirty[i];
    // Cleared before the build so that the element can be queued again while it runs.
    e->_inDirtyList = false;
    // Does nothing for an element that has become inactive or is already clean.
    e->rebuild();
    if (_resort) {
      // Builds dirtied more elements: sort the unbuilt rest again.
      std::stable_sort(_dirty.begin() + long(i) + 1, _dirty.end(), byDepth);
      _resort = false;
    }
  }
  for (auto* e : _dirty) e->_inDirtyList = false;
  _dirty.clear();
  _building = wasBuilding;
}

void BuildOwner::addInactive(std::unique_ptr<Element> e) {
  std::function<void(Element&)> deactivateAll = [&](Element& x) {
    x.deactivate();
    x.visitChildren(deactivateAll);
  };
  // An element inside an already inactive subtree (taken by a global key) is not
  // deactivated twice.
  if (e->_lifecycle == Element::Lifecycle::active) deactivateAll(*e);
  _inactive.push_back(std::move(e));
}

// Hands ownership back to the caller. Only tops of removed subtrees are in this list, so an
// element deeper inside must first be released by its parent.
std::unique_ptr<Element> BuildOwner::takeInactive(Element* e) {
  for (auto it = _inactive.begin(); it != _inactive.end(); ++it) {
    if (it->get() == e) {
      auto taken = std::move(*it);
      _inactive.erase(it);
      return taken;
    }
  }
  return nullptr;
}

void BuildOwner::finalizeTree() {
  // Unmounting or destroying a batch may add more inactive elements; they land in the emptied list
  // and are handled in the next round.
  while (!_inactive.empty()) {
    auto batch = std::move(_inactive);
    _inactive.clear();
    std::function<void(Element&)> unmountAll = [&](Element& x) {
      // Children are unmounted before their parent, and the whole batch before any of it is
      // destroyed.
      x.visitChildren(unmountAll);
      x.unmount();
    };
    for (auto& e : batch) unmountAll(*e);
    batch.clear();  // destroys the subtrees
  }
}

}  // namespace tk
