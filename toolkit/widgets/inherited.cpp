/*
 * Passes data down the element tree and tells dependants when it changes. An InheritedElement
 * publishes itself to its subtree in a map keyed by widget type, and keeps its dependants in a
 * linked list whose nodes the dependants own. When a widget is replaced, ProxyElement::update
 * calls updated before it rebuilds: there an inherited element notifies dependants, and a parent
 * data element writes its data again to the render objects below.
 */
#include "toolkit/widgets/inherited.h"

#include "toolkit/widgets/render_object_widget.h"


namespace tk {

void ProxyElement::update(WidgetRef newWidget) {
  // Holds a reference to the old widget across the base update, because updated compares it with
  // the new one that widget() gives by then.
  WidgetRef old = widgetRef();
  ComponentElement::update(std::move(newWidget));
  updated(*old);
  rebuild(true);
}

std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(self());
}

void InheritedElement::updateInheritance() {
  Element::updateInheritance();
  // The map is copied, not edited, because other elements may share it and this entry is meant for
  // the subtree alone.
  auto map = _inherited ? std::make_shared<InheritedMap>(*_inherited) : std::make_shared<InheritedMap>();
  // A scope of the same type further up is shadowed by this one.
  const auto& self = widget();  // named, so typeid runs no call
  const void* type = typeid(self).name();
  auto at = map->begin() + (inheritedSlot(*map, type) - map->cbegin());
  if (at != map->end() && at->type == type) at->element = this;
  else map->insert(at, InheritedEntry{type, this});
  _inherited = std::move(map);
}

InheritedElement::~InheritedElement() {
  // Dependants destroyed after this element free their entries without unlinking them.
  for (InheritedDependency* d = _firstDependent; d; d = d->nextDependent) d->ancestor = nullptr;
}

namespace {
// Aspects are mostly enumerators passed as ints: those compare without QVariant's general
// equality; anything else falls back to it.
bool sameAspect(const QVariant& a, const QVariant& b) {
  const QMetaType type = a.metaType();
  if (type == QMetaType::fromType<int>() && b.metaType() == type)
    return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
  return a == b;
}
}  // namespace

// Appends at the tail in constant time. `d` must not be on a list already, and setting its
// ancestor is left to the caller, although unlinkDependent clears it.
void InheritedElement::linkDependent(InheritedDependency& d) {
  d.previousDependent = _lastDependent;
  d.nextDependent = nullptr;
  if (_lastDependent) _lastDependent->nextDependent = &d;
  else _firstDependent = &d;
  _lastDependent = &d;
  ++_dependentCount;
}

void InheritedElement::unlinkDependent(InheritedDependency& d) {
  if (d.previousDependent) d.previousDependent->nextDependent = d.nextDependent;
  else _firstDependent = d.nextDependent;
  if (d.nextDependent) d.nextDependent->previousDependent = d.previousDependent;
  else _lastDependent = d.previousDependent;
  d.previousDependent = d.nextDependent = nullptr;
  d.ancestor = nullptr;
  --_dependentCount;
}

// Depending on the whole widget absorbs aspects: adding 1, 2 and 1 stores 1 and 2, an invalid
// aspect then clears them and sets `all`, and a later 3 is ignored.
void InheritedElement::addAspect(InheritedDependency& d, const QVariant& aspect) {
  if (!aspect.isValid()) {
    addWholeWidget(d);
  } else if (!d.all) {
    for (const QVariant& a : d.aspects)
      if (sameAspect(a, aspect)) return;
    d.aspects.push_back(aspect);
  }
}

void InheritedElement::updated(const Widget& oldWidget) {
  const auto& w = static_cast<const InheritedWidget&>(widget());
  const auto& old = static_cast<const InheritedWidget&>(oldWidget);
  // This gates dependants with aspects too: when it is false, updateShouldNotifyDependent is not
  // asked.
  if (!w.updateShouldNotify(old)) return;
  // Copy: a dependant's rebuild never runs here, but keep iteration safe regardless.
  struct Entry {
    Element* element;
    bool all;
    std::vector<QVariant> aspects;
  };
  std::vector<Entry> dependents;
  dependents.reserve(_dependentCount);
  for (const InheritedDependency* d = _firstDependent; d; d = d->nextDependent)
    dependents.push_back({d->dependent, d->all, std::vector<QVariant>(d->aspects.begin(), d->aspects.end())});
  for (auto& [e, all, aspects] : dependents) {
    if (all || w.updateShouldNotifyDependent(old, aspects)) e->didChangeDependencies();
  }
}

std::unique_ptr<Element> ParentDataWidget::createElement() const {
  return std::make_unique<ParentDataElement>(self());
}

void ParentDataElement::applyToDescendants() {
  const auto& w = static_cast<const ParentDataWidget&>(widget());
  std::function<void(Element&)> apply = [&](Element& e) {
    if (auto* ro = dynamic_cast<RenderObjectElement*>(&e)) {
      // Each branch stops at its first RenderObjectElement, even one with no render object yet, so
      // nothing deeper gets this data.
      if (ro->renderObject()) w.applyParentData(*ro->renderObject());
      return;
    }
    e.visitChildren(apply);
  };
  visitChildren(apply);
}

void ParentDataElement::updated(const Widget&) { applyToDescendants(); }

}  // namespace tk
