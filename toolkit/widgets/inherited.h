#pragma once
#include "toolkit/widgets/component.h"

#include <QVarLengthArray>

namespace tk {

// A widget with one child that it passes through.
class ProxyWidget : public Widget {
 public:
  ProxyWidget(WidgetRef child, KeyRef key = nullptr) : Widget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
};

class ProxyElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(WidgetRef newWidget) override;

 protected:
  WidgetRef build() override { return static_cast<const ProxyWidget&>(widget()).child; }
  // The widget was replaced by `oldWidget`'s successor.
  virtual void updated(const Widget& oldWidget) { (void)oldWidget; }
};

// Shares data with its subtree. Dependants registered through
// dependOnInheritedWidgetOfExactType rebuild when a replacement says they should: by
// updateShouldNotify, and for dependants that named aspects, by updateShouldNotifyDependent.
class InheritedWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  virtual bool updateShouldNotify(const InheritedWidget& oldWidget) const = 0;
  virtual bool updateShouldNotifyDependent(const InheritedWidget& oldWidget, const std::vector<QVariant>& aspects) const {
    (void)oldWidget, (void)aspects;
    return true;
  }
  std::unique_ptr<Element> createElement() const override;
};

// Shares one value with its subtree; dependants rebuild when a replacement carries another
// value. Lookups go by exact type, so each scope needs a value type of its own (a pointer to
// the state that publishes it, say).
template <class T>
class InheritedValue final : public InheritedWidget {
 public:
  InheritedValue(T value, WidgetRef child) : InheritedWidget(std::move(child)), value(std::move(value)) {}
  T value;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const InheritedValue&>(old).value != value;
  }
};

class InheritedElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  ~InheritedElement() override;
  // Registers `dependent`; an empty aspect means the whole widget.
  void updateDependencies(Element& dependent, const QVariant& aspect);
  void removeDependent(Element& dependent);
  size_t dependentCount() const { return _dependentCount; }

 protected:
  void updated(const Widget& oldWidget) override;
  void updateInheritance() override;

 private:
  // One dependant: the whole widget, or the aspects it named (one or two, as a rule).
  struct Dependency {
    TK_POOL_ALLOCATED
    bool all = false;
    QVarLengthArray<QVariant, 2> aspects;
  };
  // An open-addressing table keyed by the dependant's address (linear probing, deletion by
  // shifting back): a build registers thousands of dependants on the few inherited elements
  // near the root, and a hash node and an aspect list apiece cost two allocations each.
  struct DependentSlot {
    Element* element;  // null: free
    Dependency* dependency;
  };
  DependentSlot* findSlot(const Element* e) const;
  void growDependents();
  std::unique_ptr<DependentSlot[]> _dependents;
  size_t _dependentSlots = 0;  // zero or a power of two
  size_t _dependentCount = 0;
};

// Writes data onto the render object of its child for the parent render object to use
// (flex factors, stack positions).
class ParentDataWidget : public ProxyWidget {
 public:
  using ProxyWidget::ProxyWidget;
  virtual void applyParentData(RenderObject& renderObject) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class ParentDataElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  ParentDataElement* asParentDataElement() override { return this; }
  void applyToDescendants();

 protected:
  void updated(const Widget& oldWidget) override;
};

// Receives notifications of type T dispatched below it; returning true stops the bubbling.
template <class T>
class NotificationListener final : public ProxyWidget {
 public:
  NotificationListener(std::function<bool(T&)> onNotification, WidgetRef child, KeyRef key = nullptr)
      : ProxyWidget(std::move(child), std::move(key)), onNotification(std::move(onNotification)) {}
  std::function<bool(T&)> onNotification;
  std::unique_ptr<Element> createElement() const override;
};

template <class T>
class NotificationListenerElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  bool onNotificationBase(Notification& n) override {
    auto* typed = dynamic_cast<T*>(&n);
    if (!typed) return false;
    const auto& w = static_cast<const NotificationListener<T>&>(widget());
    return w.onNotification && w.onNotification(*typed);
  }
};

template <class T>
std::unique_ptr<Element> NotificationListener<T>::createElement() const {
  return std::make_unique<NotificationListenerElement<T>>(self());
}

}  // namespace tk
