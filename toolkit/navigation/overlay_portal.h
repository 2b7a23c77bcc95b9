#pragma once
#include "toolkit/navigation/overlay.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>
#include <memory>

namespace tk {

class OverlayPortalElement;

// Shows and hides the overlay child of the portals it is given to. Changes take effect at the
// portal's next build, which they schedule.
class OverlayPortalController final {
 public:
  void show() { _set(true); }
  void hide() { _set(false); }
  bool isShowing() const { return _showing; }

 private:
  friend class OverlayPortalElement;
  void _set(bool showing);
  bool _showing = false;
  OverlayPortalElement* _element = nullptr;
};

using OverlayPortalControllerRef = std::shared_ptr<OverlayPortalController>;

// Lays out and paints `child` where the portal stands, and, while the controller shows it, a
// second child built here (it sees the scopes above the portal and keeps its state under the
// portal's element) but laid out, painted and hit in an overlay: the nearest enclosing one, or
// the outermost with `targetsRootOverlay`. The overlay child fills that overlay and lies right
// above the overlay entry that holds the portal; where it misses, hits go on to what lies below.
class OverlayPortal final : public RenderObjectWidget {
 public:
  OverlayPortal(OverlayPortalControllerRef controller, std::function<WidgetRef(BuildContext&)> overlayChildBuilder,
                WidgetRef child, KeyRef key = nullptr)
      : RenderObjectWidget(std::move(key)),
        controller(std::move(controller)),
        overlayChildBuilder(std::move(overlayChildBuilder)),
        child(std::move(child)) {}
  OverlayPortalControllerRef controller;
  std::function<WidgetRef(BuildContext&)> overlayChildBuilder;
  WidgetRef child;
  bool targetsRootOverlay = false;
  // `child` is a sliver: the portal then stands in a viewport as that sliver.
  bool sliverChild = false;

  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
};

// The outermost overlay around `context`, or null.
OverlayState* rootOverlayOf(BuildContext& context);

namespace detail {
struct PortalLink;
}

class OverlayPortalElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  ~OverlayPortalElement() override;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef newWidget) override;
  void unmount() override;
  void activate() override;
  void deactivate() override;
  void visitChildren(const std::function<void(Element&)>& visitor) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;
  void insertRenderObjectChild(RenderObject& child, const Slot& slot) override;
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot& slot) override;
  // The overlay the overlay child lives in now, or null while hidden.
  OverlayState* overlay() const { return _overlay; }

 protected:
  void performRebuild() override;

 private:
  const OverlayPortal& portal() const { return static_cast<const OverlayPortal&>(widget()); }
  void _bind(OverlayPortalController* c);
  void _updateChildren();
  void _placeEntry(OverlayState* target);
  std::unique_ptr<Element> _child, _overlayChild;
  OverlayPortalController* _controller = nullptr;
  OverlayState* _overlay = nullptr;
  OverlayEntryRef _entry;
  std::shared_ptr<detail::PortalLink> _link;
};

}  // namespace tk
