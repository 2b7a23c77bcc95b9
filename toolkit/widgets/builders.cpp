/*
 * Builds a child during layout, once its constraints are known, and rebuilds another widget's
 * child when a listenable fires. In the first case the element gives its render object a callback;
 * a rebuild request marks the box for layout, and performLayout calls back into the element, which
 * runs the builder and updates the child before the box measures it. In the second, a state keeps
 * a listener on the widget's animation, moves it when the widget brings another and removes it on
 * disposal.
 */
#include "toolkit/widgets/builders.h"

#include "toolkit/widgets/build_error.h"

namespace tk {

namespace {

class LayoutBuilderElement;

// Calls back into its element during layout to build the child for the constraints.
class RenderLayoutBuilder final : public RenderBoxWithChild {
 public:
  std::function<void(const BoxConstraints&)> callback;
  void markNeedsBuild() {
    _needsBuild = true;
    markNeedsLayout();
  }
  void paint(PaintingContext& context, QPointF offset) override {
    if (_child) context.paintChild(*_child, offset);
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = boxConstraints();
    // The builder runs the first time, on request, or when the constraints differ from the last
    // ones built for; a relayout under equal constraints keeps the child as built.
    if (_needsBuild || !_built || !(c == _lastBuilt)) {
      // Cleared before the callback, so a request made while the builder runs stays set for the
      // next layout.
      _needsBuild = false;
      _built = true;
      _lastBuilt = c;
      invokeLayoutCallback([&] { callback(c); });
    }
    if (_child) {
      _child->layoutBox(c, true);
      setSize(c.constrain(_child->size()));
    } else {
      // Without a child the box fills its constraints only if both axes are bounded: a maximum
      // width of 300 with an unbounded height gives the minimum width and height, not 300.
      setSize(c.biggest().isValid() && c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest());
    }
  }
  bool hitTestChildren(BoxHitTestResult& r, QPointF p) override { return _child && _child->hitTest(r, p); }
  QSizeF computeDryLayout(const BoxConstraints& c) override { return c.smallest(); }

 private:
  bool _needsBuild = true;
  bool _built = false;
  BoxConstraints _lastBuilt;
};

class LayoutBuilderElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  RenderLayoutBuilder& box() const { return static_cast<RenderLayoutBuilder&>(*_renderObject); }
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    box().callback = [this](const BoxConstraints& c) { rebuildWithConstraints(c); };
  }
  void update(WidgetRef w) override {
    RenderObjectElement::update(std::move(w));
    box().markNeedsBuild();
  }
  void unmount() override {
    // The callback captures this element by raw pointer, so it goes before the base class
    // unmounts.
    box().callback = nullptr;
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& v) const override {
    if (_child) v(*_child);
  }
  std::unique_ptr<Element> forgetChild(Element& c) override {
    return _child.get() == &c ? std::move(_child) : nullptr;
  }
  void insertRenderObjectChild(RenderObject& child, const Slot&) override { box().setChild(static_cast<RenderBox*>(&child)); }
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot&) override {
    // Clears the box only while it still holds this child, so removing an old child can't drop its
    // replacement.
    if (box().child() == &child) box().setChild(nullptr);
  }

 protected:
  void performRebuild() override {
    // Building happens in layout; a rebuild request asks for a layout.
    box().markNeedsBuild();
    RenderObjectElement::performRebuild();
  }

 private:
  void rebuildWithConstraints(const BoxConstraints& c) {
    owner()->buildScope(this, [&] {
      // A builder that throws yields the placeholder, so updateChild runs in either case and
      // layout can go on.
      WidgetRef built = guardedBuild(*this, [&] { return static_cast<const LayoutBuilder&>(widget()).builder(*this, c); });
      _child = updateChild(std::move(_child), std::move(built), Slot{});
    });
  }
  std::unique_ptr<Element> _child;
};

class AnimatedBuilderState final : public State<AnimatedBuilder> {
 public:
  void initState() override { subscribe(); }
  void didUpdateWidget(const Widget& old) override {
    const auto& o = static_cast<const AnimatedBuilder&>(old);
    if (o.animation != widget().animation) {
      // _id belongs to the old animation, so it is removed there before subscribe overwrites it.
      if (o.animation) o.animation->removeListener(_id);
      subscribe();
    }
  }
  void dispose() override {
    if (widget().animation) widget().animation->removeListener(_id);
  }
  WidgetRef build(BuildContext& c) override { return widget().builder(c, widget().child); }

 private:
  void subscribe() {
    if (widget().animation) _id = widget().animation->addListener([this] { setState(); });
  }
  ListenerId _id = 0;
};

}  // namespace

std::unique_ptr<Element> LayoutBuilder::createElement() const { return std::make_unique<LayoutBuilderElement>(self()); }

std::unique_ptr<RenderObject> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLayoutBuilder>();
}

std::unique_ptr<StateBase> AnimatedBuilder::createState() const { return std::make_unique<AnimatedBuilderState>(); }

}  // namespace tk
