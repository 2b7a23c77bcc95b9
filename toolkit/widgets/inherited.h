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

class InheritedElement;

// One element's dependency on an inherited ancestor: the whole widget, or the aspects it named
// (one or two, as a rule). The dependant owns it and lists its own; the ancestor links it into
// its list of dependants. A build registers thousands of dependants on the few inherited
// elements near the root, so registering and forgetting one take no lookup.
struct InheritedDependency {
  TK_POOL_ALLOCATED
  InheritedElement* ancestor = nullptr;  // null once the ancestor is destroyed
  Element* dependent = nullptr;
  InheritedDependency* nextOfDependent = nullptr;
  InheritedDependency* previousDependent = nullptr;  // the ancestor's list, in registration order
  InheritedDependency* nextDependent = nullptr;
  bool all = false;
  QVarLengthArray<QVariant, 2> aspects;
};

class InheritedElement final : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
  ~InheritedElement() override;
  size_t dependentCount() const { return _dependentCount; }

 protected:
  void updated(const Widget& oldWidget) override;
  void updateInheritance() override;

 private:
  friend class Element;
  void linkDependent(InheritedDependency& d);
  void unlinkDependent(InheritedDependency& d);
  // Records `aspect` on `d`; an empty aspect means the whole widget.
  static void addAspect(InheritedDependency& d, const QVariant& aspect);
  static void addWholeWidget(InheritedDependency& d) {
    d.all = true;
    if (!d.aspects.isEmpty()) d.aspects.clear();  // clearing reallocates even when empty
  }
  InheritedDependency* _firstDependent = nullptr;
  InheritedDependency* _lastDependent = nullptr;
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
