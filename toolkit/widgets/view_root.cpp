/*
 * Joins an element tree, a render view and the scheduler into one view. New media data or a new
 * user widget rebuilds the root, and changes reported by the pipeline or the build owner request a
 * frame. The scheduler then calls back into the frame's work, which builds, lays out, paints and
 * composites in that order and reports the damage to the host. Teardown runs from the callback
 * inwards, while the render view still exists.
 */
#include "toolkit/widgets/view_root.h"

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/directionality.h"

namespace tk {

namespace {

class RootWidget final : public RenderObjectWidget {
 public:
  explicit RootWidget(WidgetRef child) : child(std::move(child)) {}
  WidgetRef child;
  // Never used to make the render object: the root element adopts the view's existing RenderView
  // instead, and rebuildRoot constructs that element directly.
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return nullptr; }
  std::unique_ptr<Element> createElement() const override;
};

class RootElement final : public RenderObjectElement {
 public:
  RootElement(WidgetRef w, RenderView* view, BuildOwner* owner) : RenderObjectElement(std::move(w)), _owner(owner) {
    adoptExternalRenderObject(view);
  }
  void mountRoot() {
    // The root has no parent to take an owner from, so it is assigned before mounting builds the
    // first child.
    assignOwner(_owner);
    mount(nullptr, Slot{});
  }
  void mount(Element* parent, Slot slot) override {
    RenderObjectElement::mount(parent, slot);
    _child = updateChild(std::move(_child), static_cast<const RootWidget&>(widget()).child, Slot{});
  }
  void update(WidgetRef w) override {
    RenderObjectElement::update(std::move(w));
    _child = updateChild(std::move(_child), static_cast<const RootWidget&>(widget()).child, Slot{});
  }
  void visitChildren(const std::function<void(Element&)>& v) const override {
    if (_child) v(*_child);
  }
  std::unique_ptr<Element> forgetChild(Element& c) override {
    return _child.get() == &c ? std::move(_child) : nullptr;
  }
  void insertRenderObjectChild(RenderObject& child, const Slot&) override {
    static_cast<RenderView*>(_renderObject)->setChild(static_cast<RenderBox*>(&child));
  }
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot&) override {
    auto* v = static_cast<RenderView*>(_renderObject);
    // Cleared only if it is still the current child, so a late removal can't drop a replacement
    // already inserted.
    if (v->child() == &child) v->setChild(nullptr);
  }
  void unmountAll() {
    // Visits children first, so an element is unmounted after all its descendants.
    std::function<void(Element&)> rec = [&](Element& e) {
      e.visitChildren(rec);
      e.unmount();
    };
    rec(*this);
    _child.reset();
  }

 private:
  BuildOwner* _owner;
  std::unique_ptr<Element> _child;
};

std::unique_ptr<Element> RootWidget::createElement() const { return nullptr; }

}  // namespace

ViewRoot::ViewRoot()
    : _renderView(std::make_unique<RenderView>()),
      _mouse([this](HitTestResult& r, QPointF p) { hitTest(r, p); }) {
  // The callbacks are set before prepareInitialFrame, so that a request it raises reaches the
  // scheduler.
  _pipeline.onNeedVisualUpdate = [this] { scheduleFrame(); };
  _pipeline.onDamage = [this](const QRectF& d) { _renderView->addDamage(d); };
  _buildOwner.onBuildScheduled = [this] { scheduleFrame(); };
  _renderView->prepareInitialFrame(_pipeline);
  _frameCallback = Scheduler::instance().addPersistentFrameCallback([this](Duration) { drawFrame(); });
}

ViewRoot::~ViewRoot() {
  // Removed first, so no frame can run on a half dismantled tree.
  Scheduler::instance().removePersistentFrameCallback(_frameCallback);
  _pipeline.setRootNode(nullptr);
  if (_root) static_cast<RootElement*>(_root.get())->unmountAll();
  _buildOwner.finalizeTree();
  _root.reset();
}

void ViewRoot::setMediaData(const MediaQueryData& data) {
  if (data == _media) return;
  _media = data;
  _renderView->setConfiguration({data.size, data.devicePixelRatio});
  rebuildRoot();
}

void ViewRoot::setRootWidget(WidgetRef widget) {
  _userWidget = std::move(widget);
  rebuildRoot();
}

void ViewRoot::rebuildRoot() {
  // Media data that arrives before a widget is just stored; the first setRootWidget uses it.
  if (!_userWidget) return;
  auto root = make<RootWidget>(make<MediaQuery>(_media, make<Directionality>(TextDirection::ltr, _userWidget)));
  if (!_root) {
    auto e = std::make_unique<RootElement>(root, _renderView.get(), &_buildOwner);
    _root = std::move(e);
    static_cast<RootElement*>(_root.get())->mountRoot();
  } else {
    _root->update(root);
  }
  scheduleFrame();
}

void ViewRoot::scheduleFrame() { Scheduler::instance().scheduleFrame(); }

void ViewRoot::drawFrame() {
  // The order matters: building changes what layout measures, and paint needs final sizes. The
  // mouse devices are updated after all of it, so their hit tests see the new frame's geometry.
  if (_root) _buildOwner.buildScope(_root.get());
  _pipeline.flushLayout();
  _pipeline.flushCompositingBits();
  _pipeline.flushPaint();
  _lastDamageRegion = _renderView->compositeFrame();
  _lastDamage = _lastDamageRegion.boundingRect();
  _pipeline.flushSemantics();
  _buildOwner.finalizeTree();
  ++_frames;
  _mouse.updateAllDevices();
  // Comes last, so the host reads this frame's damage and count from the callback. A frame without
  // damage is counted but not reported.
  if (!_lastDamageRegion.isEmpty() && onFrameComposited) onFrameComposited(_lastDamageRegion);
}

void ViewRoot::hitTest(HitTestResult& result, QPointF position) { _renderView->hitTestRoot(result, position); }

}  // namespace tk
