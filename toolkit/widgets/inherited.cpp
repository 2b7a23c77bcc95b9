#include "toolkit/widgets/inherited.h"

#include "toolkit/widgets/render_object_widget.h"

#include <cstdint>

namespace tk {

void ProxyElement::update(WidgetRef newWidget) {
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
  auto map = _inherited ? std::make_shared<InheritedMap>(*_inherited) : std::make_shared<InheritedMap>();
  (*map)[std::type_index(typeid(widget()))] = this;
  _inherited = std::move(map);
}

InheritedElement::~InheritedElement() {
  for (size_t i = 0; i < _dependentSlots; ++i) delete _dependents[i].dependency;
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

size_t slotOf(const Element* e, size_t slots) {
  return size_t((reinterpret_cast<std::uintptr_t>(e) >> 4) * 0x9E3779B97F4A7C15ull) & (slots - 1);
}
}  // namespace

InheritedElement::DependentSlot* InheritedElement::findSlot(const Element* e) const {
  if (!_dependentSlots) return nullptr;
  for (size_t i = slotOf(e, _dependentSlots);; i = (i + 1) & (_dependentSlots - 1)) {
    DependentSlot& s = _dependents[i];
    if (s.element == e) return &s;
    if (!s.element) return nullptr;
  }
}

void InheritedElement::growDependents() {
  const size_t slots = _dependentSlots ? _dependentSlots * 2 : 8;
  auto table = std::make_unique<DependentSlot[]>(slots);
  for (size_t i = 0; i < _dependentSlots; ++i) {
    const DependentSlot& s = _dependents[i];
    if (!s.element) continue;
    size_t j = slotOf(s.element, slots);
    while (table[j].element) j = (j + 1) & (slots - 1);
    table[j] = s;
  }
  _dependents = std::move(table);
  _dependentSlots = slots;
}

void InheritedElement::updateDependencies(Element& dependent, const QVariant& aspect) {
  DependentSlot* s = findSlot(&dependent);
  if (!s) {
    if ((_dependentCount + 1) * 2 > _dependentSlots) growDependents();  // at most half full
    size_t i = slotOf(&dependent, _dependentSlots);
    while (_dependents[i].element) i = (i + 1) & (_dependentSlots - 1);
    s = &_dependents[i];
    *s = {&dependent, new Dependency};
    ++_dependentCount;
  }
  Dependency& d = *s->dependency;
  if (!aspect.isValid()) {
    d.all = true;
    if (!d.aspects.isEmpty()) d.aspects.clear();  // clearing reallocates even when empty
  } else if (!d.all) {
    for (const QVariant& a : d.aspects)
      if (sameAspect(a, aspect)) return;
    d.aspects.push_back(aspect);
  }
}

void InheritedElement::removeDependent(Element& dependent) {
  DependentSlot* s = findSlot(&dependent);
  if (!s) return;
  delete s->dependency;
  const size_t mask = _dependentSlots - 1;
  size_t hole = size_t(s - _dependents.get());
  // Shift later entries of the probe run back into the hole, so lookups need no tombstones:
  // an entry may move when its home slot does not lie cyclically within (hole, i].
  for (size_t i = (hole + 1) & mask; _dependents[i].element; i = (i + 1) & mask) {
    const size_t home = slotOf(_dependents[i].element, _dependentSlots);
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      _dependents[hole] = _dependents[i];
      hole = i;
    }
  }
  _dependents[hole] = {nullptr, nullptr};
  --_dependentCount;
}

void InheritedElement::updated(const Widget& oldWidget) {
  const auto& w = static_cast<const InheritedWidget&>(widget());
  const auto& old = static_cast<const InheritedWidget&>(oldWidget);
  if (!w.updateShouldNotify(old)) return;
  // Copy: a dependant's rebuild never runs here, but keep iteration safe regardless.
  struct Entry {
    Element* element;
    bool all;
    std::vector<QVariant> aspects;
  };
  std::vector<Entry> dependents;
  dependents.reserve(_dependentCount);
  for (size_t i = 0; i < _dependentSlots; ++i) {
    const DependentSlot& s = _dependents[i];
    if (s.element) {
      const Dependency& d = *s.dependency;
      dependents.push_back({s.element, d.all, std::vector<QVariant>(d.aspects.begin(), d.aspects.end())});
    }
  }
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
      if (ro->renderObject()) w.applyParentData(*ro->renderObject());
      return;
    }
    e.visitChildren(apply);
  };
  visitChildren(apply);
}

void ParentDataElement::updated(const Widget&) { applyToDescendants(); }

}  // namespace tk
