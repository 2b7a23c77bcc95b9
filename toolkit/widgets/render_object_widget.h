/*
 * Ties widgets to the render tree. A widget makes and updates a render object, while its element
 * holds the pointer to that object and attaches or detaches it under an ancestor element. The
 * elements differ in how many children they hold: none, one or a list. An element's insert, move
 * and remove hooks put a child's render object into its own, with slots telling them where.
 */
#pragma once
#include "toolkit/widgets/framework.h"

namespace tk {

// A widget that configures a render object.
class RenderObjectWidget : public Widget {
 public:
  using Widget::Widget;
  virtual std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const = 0;
  // Does nothing by default, so a widget with settings has to override it for their changes to
  // reach an existing render object. Overrides cast `renderObject` without a check, so it must be
  // of the type that createRenderObject makes.
  virtual void updateRenderObject(BuildContext& context, RenderObject& renderObject) const {
    (void)context, (void)renderObject;
  }
  virtual void didUnmountRenderObject(RenderObject& renderObject) const { (void)renderObject; }
};

// A new R made from `args` and configured by the widget's own updateRenderObject, so that
// creating and updating cannot drift apart.
template <class R, class... Args>
std::unique_ptr<RenderObject> createConfigured(const RenderObjectWidget& widget, BuildContext& context, Args&&... args) {
  auto r = std::make_unique<R>(std::forward<Args>(args)...);
  // A virtual call, so it reaches the concrete widget's override. Whatever that doesn't set keeps
  // the value R was constructed with.
  widget.updateRenderObject(context, *r);
  return r;
}

class RenderObjectElement : public Element {
 public:
  using Element::Element;
  ~RenderObjectElement() override;
  RenderObject* renderObject() const override { return _renderObject; }
  RenderObjectElement* asRenderObjectElement() override { return this; }
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  void attachRenderObject(Slot slot) override;
  void detachRenderObject() override;
  void updateSlot(Slot slot) override;

  // The hooks take `child` by reference, so no ownership passes through them.
  virtual void insertRenderObjectChild(RenderObject& child, const Slot& slot) = 0;
  virtual void moveRenderObjectChild(RenderObject& child, const Slot& oldSlot, const Slot& newSlot) = 0;
  virtual void removeRenderObjectChild(RenderObject& child, const Slot& slot) = 0;

 protected:
  void performRebuild() override;
  // For the root: a render object owned elsewhere.
  void adoptExternalRenderObject(RenderObject* ro) { _renderObject = ro; }
  // A plain pointer, as the object may belong to someone else: adoptExternalRenderObject sets it
  // and leaves `_owned` alone. An adopted object must stay alive for as long as it is used here.
  RenderObject* _renderObject = nullptr;

 private:
  RenderObjectElement* findAncestorRenderObjectElement() const;
  std::unique_ptr<RenderObject> _owned;
  RenderObjectElement* _ancestor = nullptr;
};

class LeafRenderObjectWidget : public RenderObjectWidget {
 public:
  using RenderObjectWidget::RenderObjectWidget;
  std::unique_ptr<Element> createElement() const override;
};

// With no children there is nothing to place, so the three child hooks are empty and forgetChild
// has no element to hand over.
class LeafRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  std::unique_ptr<Element> forgetChild(Element&) override { return nullptr; }
  void insertRenderObjectChild(RenderObject&, const Slot&) override {}
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject&, const Slot&) override {}
};

class SingleChildRenderObjectWidget : public RenderObjectWidget {
 public:
  explicit SingleChildRenderObjectWidget(WidgetRef child = nullptr, KeyRef key = nullptr)
      : RenderObjectWidget(std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  std::unique_ptr<Element> createElement() const override;
};

class SingleChildRenderObjectElement : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override {
    // A widget without a child is a normal case, and the visitor is then not called.
    if (_child) visitor(*_child);
  }
  // The result is an owning pointer, so the caller becomes responsible for the child's element.
  std::unique_ptr<Element> forgetChild(Element& child) override;
  void insertRenderObjectChild(RenderObject& child, const Slot& slot) override;
  // A single child has no order among siblings, so a new slot needs no work.
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot& slot) override;

 protected:
  std::unique_ptr<Element> _child;
};

class MultiChildRenderObjectWidget : public RenderObjectWidget {
 public:
  explicit MultiChildRenderObjectWidget(std::vector<WidgetRef> children = {}, KeyRef key = nullptr)
      : RenderObjectWidget(std::move(key)), children(std::move(children)) {}
  std::vector<WidgetRef> children;
  std::unique_ptr<Element> createElement() const override;
};

class MultiChildRenderObjectElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;
  void insertRenderObjectChild(RenderObject& child, const Slot& slot) override;
  void moveRenderObjectChild(RenderObject& child, const Slot& oldSlot, const Slot& newSlot) override;
  void removeRenderObjectChild(RenderObject& child, const Slot& slot) override;
  // Counts the elements held now, not the entries of the widget's `children`.
  size_t childCount() const { return _children.size(); }

 private:
  std::vector<std::unique_ptr<Element>> _children;
};

// A render object widget whose render object is made by a function; handy for one-offs in
// tests and examples.
template <class R>
class RenderObjectBuilder final : public SingleChildRenderObjectWidget {
 public:
  RenderObjectBuilder(std::function<void(R&)> configure, WidgetRef child = nullptr, KeyRef key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), configure(std::move(configure)) {}
  // Runs when the object is made and again on the same object at each update, so it should set
  // values rather than add to them: a function that appends an item would append one more each
  // time. It may be empty, as both callers test it.
  std::function<void(R&)> configure;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    // Needs an R that can be constructed without arguments.
    auto r = std::make_unique<R>();
    if (configure) configure(*r);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& ro) const override {
    if (configure) configure(static_cast<R&>(ro));
  }
};

}  // namespace tk
