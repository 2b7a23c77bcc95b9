/*
 * Builds a pinned header's box in the middle of layout, from the sliver constraints of that
 * moment. The render object's performLayout decides whether a build is due and calls back into the
 * element, which runs the widget's builder and updates its one child; layout then goes on with
 * that child. Rebuild requests on the element therefore become layout requests on the render
 * object. The callback links the two and is set from mount to unmount.
 */
#include "toolkit/scrolling/pinned_header_builder.h"

#include "toolkit/rendering/pinned_geometry.h"
#include "toolkit/widgets/build_error.h"

namespace tk {

namespace {

class PinnedHeaderBuilderElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  RenderPinnedHeaderBuilder& header() const { return static_cast<RenderPinnedHeaderBuilder&>(*_renderObject); }
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    // Set after the base mount, since header() needs the render object to exist.
    header().callback = [this](const SliverConstraints& c) { rebuildWith(c); };
  }
  void update(WidgetRef w) override {
    RenderObjectElement::update(std::move(w));
    // The new widget may carry another builder, so equal constraints must not skip the next build.
    header().markNeedsBuild();
  }
  void unmount() override {
    // The callback captures this element, so it is cleared before the element is taken down.
    header().callback = nullptr;
    RenderObjectElement::unmount();
  }
  void visitChildren(const std::function<void(Element&)>& v) const override {
    if (_child) v(*_child);
  }
  // Hands ownership of the child to the caller, or null when the element is not this one's child.
  std::unique_ptr<Element> forgetChild(Element& c) override { return _child.get() == &c ? std::move(_child) : nullptr; }
  void insertRenderObjectChild(RenderObject& child, const Slot&) override { header().setChildRenderObject(&child); }
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot&) override {
    // A child that has already been replaced must not clear its successor.
    if (header().child() == &child) header().setChildRenderObject(nullptr);
  }

 protected:
  void performRebuild() override {
    // Building happens in layout; a rebuild request asks for a layout.
    header().markNeedsBuild();
    RenderObjectElement::performRebuild();
  }

 private:
  void rebuildWith(const SliverConstraints& c) {
    owner()->buildScope(this, [&] {
      // The builder gets this element as its context, and updateChild takes over the old child and
      // returns the one to keep.
      WidgetRef built = guardedBuild(*this, [&] { return static_cast<const PinnedHeaderBuilder&>(widget()).builder(*this, c); });
      _child = updateChild(std::move(_child), std::move(built), Slot{});
    });
  }
  std::unique_ptr<Element> _child;
};

}  // namespace

void RenderPinnedHeaderBuilder::performLayout() {
  const auto& c = sliverConstraints();
  if (_needsBuild || !_lastBuilt || !(*_lastBuilt == c)) {
    // Cleared before the callback runs, so a request made during the build survives until the next
    // layout.
    _needsBuild = false;
    _lastBuilt = c;
    ++_builds;
    invokeLayoutCallback([&] {
      if (callback) callback(c);
    });
  }
  // Tested after the callback, because the build may have added or removed the child. Without one
  // the sliver has empty geometry.
  if (!_child) return setGeometry({});
  _child->layoutBox(c.asBoxConstraints(), true);
  const double extent = mainExtentOf(*_child);
  setGeometry(pinnedHeaderGeometry(c, extent, calculateCacheOffset(c, 0, extent), _sectionExtent));
}

void RenderPinnedHeaderBuilder::setSectionExtent(double extent) {
  // The builder does not receive this extent, so a change needs a new layout but no build.
  if (extent == _sectionExtent) return;
  _sectionExtent = extent;
  markNeedsLayout();
}

std::unique_ptr<Element> PinnedHeaderBuilder::createElement() const {
  return std::make_unique<PinnedHeaderBuilderElement>(self());
}

std::unique_ptr<RenderObject> PinnedHeaderBuilder::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderPinnedHeaderBuilder>();
  r->setSectionExtent(sectionExtent);
  return r;
}

void PinnedHeaderBuilder::updateRenderObject(BuildContext&, RenderObject& renderObject) const {
  static_cast<RenderPinnedHeaderBuilder&>(renderObject).setSectionExtent(sectionExtent);
}

}  // namespace tk
