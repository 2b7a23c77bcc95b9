#include "toolkit/widgets/inherited.h"

#include "toolkit/widgets/render_object_widget.h"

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

void InheritedElement::updateDependencies(Element& dependent, const QVariant& aspect) {
  Dependency& d = _dependents[&dependent];
  if (!aspect.isValid()) {
    d.all = true;
    d.aspects.clear();
  } else if (!d.all) {
    if (d.aspects.empty()) d.aspects.reserve(2);  // a dependant names one or two aspects
    if (std::find(d.aspects.begin(), d.aspects.end(), aspect) == d.aspects.end()) d.aspects.push_back(aspect);
  }
}

void InheritedElement::updated(const Widget& oldWidget) {
  const auto& w = static_cast<const InheritedWidget&>(widget());
  const auto& old = static_cast<const InheritedWidget&>(oldWidget);
  if (!w.updateShouldNotify(old)) return;
  // Copy: a dependant's rebuild never runs here, but keep iteration safe regardless.
  auto dependents = _dependents;
  for (auto& [e, dep] : dependents) {
    if (dep.all || w.updateShouldNotifyDependent(old, dep.aspects)) e->didChangeDependencies();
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
