#pragma once
#include "toolkit/foundation/key.h"
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/rendering/box.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <set>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tk {

class Element;
class BuildOwner;
class InheritedElement;
class RenderObjectElement;
class ParentDataElement;
class StateBase;
struct InheritedDependency;

// Elements are the build contexts handed to build methods.
using BuildContext = Element;

// An immutable description of part of the interface. Create widgets with make<W>(...) (they
// must live in shared pointers) and do not change them once handed over.
class Widget : public std::enable_shared_from_this<Widget> {
 public:
  explicit Widget(KeyRef key = nullptr) : key(std::move(key)) {}
  virtual ~Widget() = default;
  KeyRef key;
  virtual std::unique_ptr<Element> createElement() const = 0;
  // An element can take `next` in place of `current`: same type and equal keys.
  static bool canUpdate(const Widget& current, const Widget& next);
  std::shared_ptr<const Widget> self() const { return shared_from_this(); }
};

using WidgetRef = std::shared_ptr<const Widget>;

template <class W, class... A>
std::shared_ptr<W> make(A&&... args) {
  return makePooledShared<W>(std::forward<A>(args)...);
}

// Keys unique in the whole tree. Moving a widget with a global key to another parent within
// one frame moves its element, state and render objects with it.
class GlobalKey : public Key {
 public:
  bool equals(const Key& other) const override { return &other == this; }
  size_t hash() const override { return std::hash<const void*>{}(this); }
  bool isGlobal() const override { return true; }
  Element* currentElement() const { return _element; }
  BuildContext* currentContext() const { return _element; }
  StateBase* currentStateBase() const;
  template <class S>
  S* currentState() const { return dynamic_cast<S*>(currentStateBase()); }

 private:
  friend class Element;
  mutable Element* _element = nullptr;
};

using GlobalKeyRef = std::shared_ptr<GlobalKey>;
inline GlobalKeyRef makeGlobalKey() { return std::make_shared<GlobalKey>(); }

// Position of a child among its siblings: index and the previous sibling element.
struct Slot {
  int index = 0;
  Element* previous = nullptr;
  bool operator==(const Slot&) const = default;
};

// Bubbles up the element tree from where it is dispatched until a listener returns true.
class Notification {
 public:
  virtual ~Notification() = default;
  void dispatch(BuildContext* target);
  // Called for each ancestor on the way up, nearest first; true stops the bubbling. Offers the
  // notification to the ancestor's listener; kinds that track what they pass extend it.
  virtual bool visitAncestor(Element& ancestor);
};

class Element {
 public:
  enum class Lifecycle { initial, active, inactive, defunct };
  TK_POOL_ALLOCATED
  explicit Element(WidgetRef widget) : _widget(std::move(widget)) {}
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  virtual ~Element();

  const Widget& widget() const { return *_widget; }
  const WidgetRef& widgetRef() const { return _widget; }
  Element* parent() const { return _parent; }
  int depth() const { return _depth; }
  BuildOwner* owner() const { return _owner; }
  const Slot& slot() const { return _slot; }
  Lifecycle lifecycle() const { return _lifecycle; }
  bool mounted() const { return _lifecycle == Lifecycle::active || _lifecycle == Lifecycle::inactive; }
  bool dirty() const { return _dirty; }

  virtual void mount(Element* parent, Slot slot);
  virtual void update(WidgetRef newWidget);
  virtual void unmount();
  virtual void activate();
  virtual void deactivate();
  virtual void didChangeDependencies();
  void markNeedsBuild();
  void rebuild(bool force = false);
  virtual void visitChildren(const std::function<void(Element&)>& visitor) const { (void)visitor; }
  // Releases a child taken away by a global key; the rest of this element's bookkeeping
  // forgets it.
  virtual std::unique_ptr<Element> forgetChild(Element& child) = 0;

  // The render object of this element or of its nearest descendant that has one.
  virtual RenderObject* renderObject() const;
  // Downcasts for the hot paths of mounting (a virtual call, not a dynamic_cast).
  virtual RenderObjectElement* asRenderObjectElement() { return nullptr; }
  virtual ParentDataElement* asParentDataElement() { return nullptr; }
  virtual void attachRenderObject(Slot slot);
  virtual void detachRenderObject();
  virtual void updateSlot(Slot slot);

  // ---- build context
  // Without an aspect the dependency is on the whole widget (no aspect to store or compare).
  template <class T>
  const T* dependOnInheritedWidgetOfExactType() {
    return static_cast<const T*>(dependOnInheritedType(std::type_index(typeid(T))));
  }
  template <class T>
  const T* dependOnInheritedWidgetOfExactType(const QVariant& aspect) {
    return static_cast<const T*>(dependOnInheritedType(std::type_index(typeid(T)), aspect));
  }
  template <class T>
  const T* getInheritedWidgetOfExactType() const {
    return static_cast<const T*>(getInheritedWidgetOfType(std::type_index(typeid(T))));
  }
  const Widget* getInheritedWidgetOfType(std::type_index type) const;
  InheritedElement* getElementForInheritedType(std::type_index type) const;
  const Widget* dependOnInheritedType(std::type_index type);
  const Widget* dependOnInheritedType(std::type_index type, const QVariant& aspect);
  const Widget& dependOnInheritedElement(InheritedElement& ancestor);
  const Widget& dependOnInheritedElement(InheritedElement& ancestor, const QVariant& aspect);
  template <class S>
  S* findAncestorStateOfType() const {
    for (Element* e = _parent; e; e = e->_parent)
      if (auto* s = dynamic_cast<S*>(e->stateBase())) return s;
    return nullptr;
  }
  template <class W>
  const W* findAncestorWidgetOfExactType() const {
    for (Element* e = _parent; e; e = e->_parent)
      if (typeid(*e->_widget) == typeid(W)) return static_cast<const W*>(e->_widget.get());
    return nullptr;
  }
  void visitAncestorElements(const std::function<bool(Element&)>& visitor) const;
  RenderObject* findRenderObject() const { return renderObject(); }
  QSizeF size() const;
  void dispatchNotification(Notification& n);
  virtual StateBase* stateBase() const { return nullptr; }
  virtual bool onNotificationBase(Notification&) { return false; }

 protected:
  friend class BuildOwner;
  friend class InheritedElement;
  virtual void performRebuild() { _dirty = false; }
  // Taking the widget by reference spares a reference count round trip when it is inflated
  // (the new element takes its own reference); a temporary is moved into an update.
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const WidgetRef& newWidget, Slot newSlot);
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, WidgetRef&& newWidget, Slot newSlot);
  // The keyed reconciler: matches old children to new widgets by key and position.
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>> oldChildren,
                                                        const std::vector<WidgetRef>& newWidgets);
  std::unique_ptr<Element> inflateWidget(const WidgetRef& widget, Slot slot);
  void deactivateChild(std::unique_ptr<Element> child);
  virtual void updateInheritance();
  static const Widget& elementWidget(const Element& e) { return *e._widget; }
  void setSlot(Slot s) { _slot = s; }
  // Only the root of a tree has no parent to take its owner from.
  void assignOwner(BuildOwner* o) { _owner = o; }

  // The inherited elements in scope, one per widget type, sorted by the address of the type's
  // name: within one program image the linker merges each type's name, so its address names
  // the type and a lookup never reads the mangled name. A scope holds a handful of types as a
  // rule, which a scan finds sooner than a hash; larger ones are searched by halves.
  struct InheritedEntry {
    const void* type;
    InheritedElement* element;
  };
  using InheritedMap = std::vector<InheritedEntry>;
  static InheritedMap::const_iterator inheritedSlot(const InheritedMap& map, const void* type);
  std::shared_ptr<const InheritedMap> _inherited;

 private:
  template <class W>
  std::unique_ptr<Element> updateChildWith(std::unique_ptr<Element> child, W&& newWidget, Slot newSlot);
  std::unique_ptr<Element> inflateGlobalKeyed(const WidgetRef& widget, Slot slot);
  // A new element for a widget without a global key, mounted here.
  std::unique_ptr<Element> inflateFresh(const Widget& widget, Slot slot) {
    auto e = widget.createElement();
    e->mount(this, slot);
    return e;
  }
  std::unique_ptr<Element> retakeInactiveElement(const GlobalKey& key, const Widget& newWidget);
  void activateWithParent(Element* parent, Slot slot);
  static void activateRecursively(Element& e);
  void updateDepth(int parentDepth);

  WidgetRef _widget;
  Element* _parent = nullptr;
  int _depth = 0;
  BuildOwner* _owner = nullptr;
  Slot _slot;
  Lifecycle _lifecycle = Lifecycle::initial;
  bool _dirty = true;
  bool _inDirtyList = false;
  bool _hadDependencies = false;
  // This element's dependencies, one per ancestor (a few at most), linked through
  // InheritedDependency::nextOfDependent.
  InheritedDependency* _dependencies = nullptr;
  void releaseDependencies();
  // This element's dependency on `ancestor`, registered on first use.
  InheritedDependency& dependencyOn(InheritedElement& ancestor);
};

// Tracks dirty elements and inactive ones; runs builds in depth order.
class BuildOwner final {
 public:
  BuildOwner() = default;
  ~BuildOwner();
  std::function<void()> onBuildScheduled;
  void scheduleBuildFor(Element* element);
  // Rebuilds dirty elements (and runs `callback` first, inside the build scope).
  void buildScope(Element* context, const std::function<void()>& callback = {});
  // Unmounts the elements that were deactivated and not reused during this frame.
  void finalizeTree();
  bool hasDirtyElements() const { return !_dirty.empty(); }
  bool building() const { return _building; }
  size_t inactiveCount() const { return _inactive.size(); }

 private:
  friend class Element;
  void addInactive(std::unique_ptr<Element> e);
  std::unique_ptr<Element> takeInactive(Element* e);
  void dropFromDirty(Element* e);
  std::vector<Element*> _dirty;
  bool _resort = false;
  bool _building = false;
  std::vector<std::unique_ptr<Element>> _inactive;
};

}  // namespace tk
