#pragma once
#include "toolkit/rendering/sliver.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/scrolling/scroll_alignment.h"
#include "toolkit/scrolling/scroll_configuration.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/page_storage.h"
#include "toolkit/widgets/render_object_widget.h"

#include <map>

namespace tk {

using IndexedWidgetBuilder = std::function<WidgetRef(BuildContext&, int index)>;
// The index the item with this key has now, or none (the item is gone, or the key is not the
// caller's kind).
using ChildIndexFinder = std::function<std::optional<int>(const Key& key)>;

// Reaches the lazy list it is given to: jumps to items by index, built or not.
class SliverListController final {
 public:
  bool isAttached() const { return _list != nullptr; }
  // Brings item `index` to `alignment` of the viewport (0 leading edge, 1 trailing edge) at the
  // next layout, landing exactly even when the items on the way were only estimated.
  void jumpToIndex(int index, double alignment = 0);
  // Where the view would have to be for that, by the extents known now; none while unbound.
  std::optional<double> offsetToReveal(int index, double alignment = 0) const;

 private:
  friend class SliverListElement;
  RenderSliverList* _list = nullptr;
};
using SliverListControllerRef = std::shared_ptr<SliverListController>;

// A lazy list sliver: builds the item at an index only when the viewport's cache area reaches
// it. With itemExtent every item has that extent; otherwise unbuilt items count at
// estimatedExtent until measured.
class SliverList : public RenderObjectWidget {
 public:
  SliverList(IndexedWidgetBuilder builder, int itemCount, std::optional<double> itemExtent = std::nullopt,
             double estimatedExtent = 64, KeyRef key = nullptr)
      : RenderObjectWidget(std::move(key)), builder(std::move(builder)), itemCount(itemCount),
        itemExtent(itemExtent), estimatedExtent(estimatedExtent) {}
  IndexedWidgetBuilder builder;
  int itemCount;
  std::optional<double> itemExtent;
  double estimatedExtent;
  // Per-item estimates for unbuilt items when they differ (rows with gaps between them).
  ExtentTree::Estimate extentEstimation;
  SliverListControllerRef listController;
  // Keeps the list's end in place on screen while it is in view (see RenderSliverList).
  bool anchorAtEnd = false;
  // When the list is rebuilt, a built item whose widget has a key moves (element, state and
  // render object) to the index this answers; without an answer it stays at its index.
  ChildIndexFinder findChildIndex;
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& ro) const override;
};

class SliverListElement : public RenderObjectElement, public RenderSliverBoxChildManager {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, Slot slot) override;
  void update(WidgetRef w) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& v) const override;
  std::unique_ptr<Element> forgetChild(Element& child) override;
  void insertRenderObjectChild(RenderObject& child, const Slot& slot) override;
  void moveRenderObjectChild(RenderObject&, const Slot&, const Slot&) override {}
  void removeRenderObjectChild(RenderObject& child, const Slot& slot) override;

  int childCount() const override;
  bool createChild(int index) override;
  void removeChild(int index) override;
  // Items built since the element was mounted (a measure of laziness).
  int builtCount() const { return _built; }
  size_t liveChildren() const { return _children.size(); }

 protected:
  void performRebuild() override;
  RenderSliverList& list() const { return static_cast<RenderSliverList&>(*_renderObject); }

 private:
  void attachController();
  // Moves the built children to the indexes `findChildIndex` gives their keys.
  void relocateChildren(const SliverList& w);
  SliverListControllerRef _controller;
  std::map<int, std::unique_ptr<Element>> _children;
  int _built = 0;
};

class SliverToBoxAdapter final : public SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverToBoxAdapter>();
  }
};

// A header that stays at the viewport's leading edge once scrolled to, over what follows.
class SliverPinnedHeader final : public SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverPinnedHeader>();
  }
};

class Viewport final : public MultiChildRenderObjectWidget {
 public:
  Viewport(ScrollPosition* offset, std::vector<WidgetRef> slivers, AxisDirection axisDirection = AxisDirection::down,
           double cacheExtent = RenderViewport::kDefaultCacheExtent, KeyRef key = nullptr)
      : MultiChildRenderObjectWidget(std::move(slivers), std::move(key)), offset(offset),
        axisDirection(axisDirection), cacheExtent(cacheExtent) {}
  ScrollPosition* offset;
  AxisDirection axisDirection;
  double cacheExtent;
  bool shrinkWrap = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& ro) const override;
};

// The controller that scrollables without one of their own use below this scope.
class PrimaryScrollController final : public InheritedWidget {
 public:
  PrimaryScrollController(ScrollControllerRef controller, WidgetRef child, KeyRef key = nullptr)
      : InheritedWidget(std::move(child), std::move(key)), controller(std::move(controller)) {}
  ScrollControllerRef controller;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const PrimaryScrollController&>(old).controller != controller;
  }
  static ScrollController* maybeOf(BuildContext& context);
};

class ScrollableState;
using ViewportBuilder = std::function<WidgetRef(BuildContext&, ScrollPosition&)>;

// Owns a scroll position, moves it for drags and wheel steps, and dispatches the position's
// notifications from where it sits in the tree.
class Scrollable final : public StatefulWidget {
 public:
  Scrollable(ViewportBuilder viewportBuilder, ScrollControllerRef controller = nullptr,
             ScrollPhysicsRef physics = nullptr, AxisDirection axisDirection = AxisDirection::down,
             bool primary = false, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), viewportBuilder(std::move(viewportBuilder)),
        controller(std::move(controller)), physics(std::move(physics)), axisDirection(axisDirection),
        primary(primary) {}
  ViewportBuilder viewportBuilder;
  ScrollControllerRef controller;
  ScrollPhysicsRef physics;
  AxisDirection axisDirection;
  // Use the primary controller of the context when no controller is given.
  bool primary;
  // Whether a drag moves the content from where the pointer went down or from where it
  // passed the slop.
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  // Under a page storage, the offset is kept under this key when the scrollable goes and taken
  // back by the next one built with it (when the controller keeps offsets).
  KeyRef storageKey;
  std::unique_ptr<StateBase> createState() const override;

  static ScrollableState* maybeOf(BuildContext& context);
  // Scrolls every enclosing scrollable so that `context`'s render object shows at `alignment`
  // (0 leading edge, 1 trailing edge), as `alignmentPolicy` says. A zero duration jumps.
  static TickerFuture ensureVisible(
      BuildContext& context, double alignment = 0, Duration duration = Duration(0), CurveRef curve = nullptr,
      ScrollPositionAlignmentPolicy alignmentPolicy = ScrollPositionAlignmentPolicy::explicitAlignment);
};

class ScrollableState final : public State<Scrollable>, public ScrollContext {
 public:
  ScrollPosition& position() const { return *_position; }
  void initState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const Widget& old) override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;

  TickerProvider& vsync() override { return *this; }
  AxisDirection axisDirection() const override { return widget().axisDirection; }
  void dispatchScrollNotification(ScrollNotification& n) override;
  void setCanDrag(bool can) override;
  // Wheel step size for one notch (120 units of angle delta).
  static constexpr double kWheelStep = 100;

 private:
  void updatePosition();
  void saveOffset(const ScrollPosition& p) const;
  ScrollController* effectiveController() const;
  // Drags come from an arena recognizer along the axis, so a scrollable inside another (or a
  // control with its own drag) competes for the pointer instead of both moving.
  void configureDrag(DragGestureRecognizer& r);
  bool isDragActivity() const;
  void handleDragDown();
  void handleDragStart();
  void handleDragUpdate(const DragUpdateDetails& d);
  void handleDragEnd(const DragEndDetails& d);
  void handleDragCancel();
  void handleSignal(const PointerEvent& e);
  friend class ScrollNotificationOriginState;
  ScrollControllerRef _fallback;
  ScrollController* _controller = nullptr;
  // Below the behaviour's decorations: notifications start here so a scrollbar placed by the
  // behaviour hears them.
  Element* _notificationContext = nullptr;
  ScrollBehaviorRef _behavior;
  PageStorageBucketRef _bucket;
  std::unique_ptr<ScrollPosition> _position;
  ScrollDrag* _drag = nullptr;
  bool _canDrag = true;
};

// A vertical (or horizontal) scrolling lazy list.
class ListView final : public StatelessWidget {
 public:
  ListView(IndexedWidgetBuilder builder, int itemCount, std::optional<double> itemExtent = std::nullopt,
           double estimatedExtent = 64, ScrollControllerRef controller = nullptr, ScrollPhysicsRef physics = nullptr,
           AxisDirection axisDirection = AxisDirection::down, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), builder(std::move(builder)), itemCount(itemCount), itemExtent(itemExtent),
        estimatedExtent(estimatedExtent), controller(std::move(controller)), physics(std::move(physics)),
        axisDirection(axisDirection) {}
  IndexedWidgetBuilder builder;
  int itemCount;
  std::optional<double> itemExtent;
  double estimatedExtent;
  ScrollControllerRef controller;
  ScrollPhysicsRef physics;
  AxisDirection axisDirection;
  double cacheExtent = RenderViewport::kDefaultCacheExtent;
  // Starts at the bottom (right) and grows toward the top (left): the axis direction flips.
  bool reverse = false;
  SliverListControllerRef listController;
  KeyRef storageKey;  // see Scrollable::storageKey
  WidgetRef build(BuildContext& context) const override;
};

// One box that scrolls when it is longer than the view (a page of fixed content).
class SingleChildScrollView final : public StatelessWidget {
 public:
  explicit SingleChildScrollView(WidgetRef child, ScrollControllerRef controller = nullptr,
                                 ScrollPhysicsRef physics = nullptr, AxisDirection axisDirection = AxisDirection::down,
                                 KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), child(std::move(child)), controller(std::move(controller)),
        physics(std::move(physics)), axisDirection(axisDirection) {}
  WidgetRef child;
  ScrollControllerRef controller;
  ScrollPhysicsRef physics;
  AxisDirection axisDirection;
  // As long as the child along the axis, up to the maximum (then it scrolls).
  bool shrinkWrap = false;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
