/*
 * Builds a child under the portal's element but shows its render object inside an overlay entry.
 * Mounting, updating and rebuilding all run _updateChildren, which builds the plain child, picks
 * the target overlay, places an entry there and then builds the overlay child. A link shared by
 * the element and the entry's stage joins the two halves, whichever is ready first. Deactivating
 * or unmounting the portal takes the entry out again.
 */
#include "toolkit/navigation/overlay_portal.h"

#include "toolkit/rendering/sliver_proxy.h"
#include "toolkit/widgets/basic.h"

namespace tk {

namespace detail {

class RenderPortalStage;

// Where an overlay child's render object is shown: the stage of the portal's current entry,
// which adopts it once it is built.
struct PortalLink {
  RenderBox* child = nullptr;
  RenderPortalStage* stage = nullptr;
  void setChild(RenderBox* c);
};

// Fills its overlay entry and shows the linked overlay child; only the child is ever hit.
class RenderPortalStage final : public RenderBoxWithChild {
 public:
  QString debugName() const override { return QStringLiteral("RenderPortalStage"); }
  bool hitTest(BoxHitTestResult& result, QPointF position) override { return _child && _child->hitTest(result, position); }

 protected:
  void performLayout() override {
    if (_child) _child->layoutBox(boxConstraints());
    setSize(boxConstraints().biggest());
  }
  void paint(PaintingContext& context, QPointF offset) override {
    if (_child) context.paintChild(*_child, offset);
  }
  // The child is painted at the stage's own offset, so there is no transform to add.
  void applyPaintTransform(const RenderObject&, QTransform&) const override {}
};

void PortalLink::setChild(RenderBox* c) {
  // Kept even without a stage: createRenderObject hands it over when the entry is built.
  child = c;
  if (stage) stage->setChild(c);
}

class PortalStage final : public LeafRenderObjectWidget {
 public:
  explicit PortalStage(std::shared_ptr<PortalLink> link) : link(std::move(link)) {}
  std::shared_ptr<PortalLink> link;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto stage = std::make_unique<RenderPortalStage>();
    link->stage = stage.get();
    stage->setChild(link->child);
    return stage;
  }
  void didUnmountRenderObject(RenderObject& r) const override {
    // Another stage may have taken over the link by now, and its pointer must stay.
    if (link->stage != &r) return;
    // Only the stage lets go; link->child stays set, so a stage built later on this link picks the
    // child up again.
    link->stage->setChild(nullptr);
    link->stage = nullptr;
  }
};

}  // namespace detail

void OverlayPortalController::_set(bool showing) {
  if (showing == _showing) return;
  _showing = showing;
  if (_element) _element->markNeedsBuild();
}

std::unique_ptr<Element> OverlayPortal::createElement() const { return std::make_unique<OverlayPortalElement>(self()); }

std::unique_ptr<RenderObject> OverlayPortal::createRenderObject(BuildContext&) const {
  if (sliverChild) return std::make_unique<RenderSliverProxy>();
  return std::make_unique<RenderProxyBox>();
}

OverlayState* rootOverlayOf(BuildContext& context) {
  OverlayState* o = Overlay::maybeOf(context);
  while (o && o->mounted()) {
    // An overlay's scope lies below its own element, so a lookup from the overlay's context finds
    // the next one out.
    OverlayState* outer = Overlay::maybeOf(o->context());
    if (!outer) break;
    o = outer;
  }
  return o;
}

namespace {
// The overlay child's slot among the portal's two children.
constexpr int kOverlaySlot = 1;

// The entry of `overlay` whose subtree holds `context`: each entry's subtree hangs below a
// child keyed by the entry's key.
const OverlayEntry* entryHolding(const OverlayState& overlay, const BuildContext& context) {
  const OverlayEntry* found = nullptr;
  context.visitAncestorElements([&](Element& e) {
    const KeyRef& key = e.widget().key;
    if (key)
      for (const OverlayEntryRef& entry : overlay.entries())
        if (entry->key() == key) found = entry.get();
    // Stops at the first match or at the overlay's own element. With no match the result is null,
    // which makes insert put the new entry on top.
    return found == nullptr && &e != &overlay.context();
  });
  return found;
}
}  // namespace

OverlayPortalElement::~OverlayPortalElement() { _bind(nullptr); }

void OverlayPortalElement::_bind(OverlayPortalController* c) {
  if (c == _controller) return;
  // Another portal may have bound the same controller since, and its back pointer must survive.
  if (_controller && _controller->_element == this) _controller->_element = nullptr;
  _controller = c;
  if (c) c->_element = this;
}

void OverlayPortalElement::mount(Element* parent, Slot slot) {
  RenderObjectElement::mount(parent, slot);
  // Has to precede _updateChildren, which asks _controller whether to show the overlay child.
  _bind(portal().controller.get());
  _updateChildren();
}

void OverlayPortalElement::update(WidgetRef newWidget) {
  RenderObjectElement::update(std::move(newWidget));
  _bind(portal().controller.get());
  _updateChildren();
}

void OverlayPortalElement::performRebuild() {
  RenderObjectElement::performRebuild();
  _updateChildren();
}

void OverlayPortalElement::unmount() {
  _placeEntry(nullptr);
  _bind(nullptr);
  RenderObjectElement::unmount();
}

void OverlayPortalElement::deactivate() {
  // The overlay child's render object lives in the overlay, outside this element's render
  // subtree: it leaves the overlay with the portal.
  _placeEntry(nullptr);
  RenderObjectElement::deactivate();
}

void OverlayPortalElement::activate() {
  RenderObjectElement::activate();
  // deactivate took the entry out, so a rebuild must look up the overlay at the new place and
  // insert a fresh one.
  markNeedsBuild();
}

void OverlayPortalElement::_updateChildren() {
  _child = updateChild(std::move(_child), portal().child, Slot{0});
  OverlayState* target = nullptr;
  if (_controller && _controller->isShowing()) target = portal().targetsRootOverlay ? rootOverlayOf(*this) : Overlay::maybeOf(*this);
  // Comes before the overlay child is built: insertRenderObjectChild can pass on a new render
  // object only if _link exists.
  _placeEntry(target);
  WidgetRef overlayChild = target ? make<Builder>(portal().overlayChildBuilder) : nullptr;
  _overlayChild = updateChild(std::move(_overlayChild), std::move(overlayChild), Slot{kOverlaySlot});
}

void OverlayPortalElement::_placeEntry(OverlayState* target) {
  if (target == _overlay && (_entry || !target)) return;
  // The old stage gives up the render object now, not when the overlay rebuilds without the entry,
  // because the same object may go into a new link below.
  if (_link) _link->setChild(nullptr);
  if (_entry) _entry->remove();
  _entry = nullptr;
  _link = nullptr;
  _overlay = target;
  if (!target) return;
  _link = std::make_shared<detail::PortalLink>();
  // An overlay child built already moves over with its render object.
  if (_overlayChild) _link->setChild(dynamic_cast<RenderBox*>(_overlayChild->renderObject()));
  // The builder holds the link, not this element, so it stays valid for as long as the entry
  // lives, even after the portal has dropped both.
  _entry = std::make_shared<OverlayEntry>([link = _link](BuildContext&) -> WidgetRef { return make<detail::PortalStage>(link); });
  target->insert(_entry, entryHolding(*target, *this));
}

void OverlayPortalElement::visitChildren(const std::function<void(Element&)>& visitor) const {
  if (_child) visitor(*_child);
  if (_overlayChild) visitor(*_overlayChild);
}

std::unique_ptr<Element> OverlayPortalElement::forgetChild(Element& child) {
  if (_child.get() == &child) return std::move(_child);
  if (_overlayChild.get() == &child) return std::move(_overlayChild);
  return nullptr;
}

void OverlayPortalElement::insertRenderObjectChild(RenderObject& child, const Slot& slot) {
  if (slot.index == kOverlaySlot) {
    if (_link) _link->setChild(static_cast<RenderBox*>(&child));
    return;
  }
  _renderObject->singleChildHost()->setChildRenderObject(&child);
}

void OverlayPortalElement::removeRenderObjectChild(RenderObject& child, const Slot& slot) {
  if (slot.index == kOverlaySlot) {
    // When hiding, _placeEntry has already cleared the link, so nothing is left to detach here.
    if (_link && _link->child == &child) _link->setChild(nullptr);
    return;
  }
  if (child.parent() == _renderObject) _renderObject->singleChildHost()->setChildRenderObject(nullptr);
}

}  // namespace tk
