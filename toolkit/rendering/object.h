#pragma once
#include "toolkit/compositing/layer.h"
#include "toolkit/foundation/function_ref.h"
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/gestures/pointer_event.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class RenderObject;
class PipelineOwner;
class SingleChildRenderHost;
class MultiChildRenderHost;
class PaintingContext;
class HitTestEntry;
struct SemanticsConfiguration;

// Per-child data a parent stores on its children (offsets, flex factors, stack positions).
struct ParentData {
  TK_POOL_ALLOCATED
  virtual ~ParentData() = default;
};

class Constraints {
 public:
  virtual ~Constraints() = default;
  virtual bool isTight() const = 0;
};

// Receives pointer events routed to it through a hit-test path.
class HitTestTarget {
 public:
  virtual ~HitTestTarget() = default;
  virtual void handleEvent(const PointerEvent& event, const HitTestEntry& entry) = 0;
};

class HitTestEntry {
 public:
  HitTestEntry(HitTestTarget* target, QTransform toLocal) : target(target), transform(toLocal) {}
  HitTestTarget* target;
  // Maps the hit test's root coordinates to the target's local ones.
  QTransform transform;
};

// The path of targets under a point, deepest first, each with its global-to-local transform.
class HitTestResult {
 public:
  const std::vector<HitTestEntry>& path() const { return _path; }
  void add(HitTestTarget* target) { _path.emplace_back(target, currentTransform()); }
  void pushTransform(const QTransform& parentToChild) { _transforms.push_back(currentTransform() * parentToChild); }
  void popTransform() { _transforms.pop_back(); }
  QTransform currentTransform() const { return _transforms.empty() ? QTransform() : _transforms.back(); }

 private:
  std::vector<HitTestEntry> _path;
  std::vector<QTransform> _transforms;
};

// How a live region's changes are told: not at all (not live), after what is being read, or at once.
enum class SemanticsLiveRegion { off, polite, assertive };

// What a region tells accessibility: its texts, role flags, states and actions. Shared by a
// render object's configuration and the nodes of the semantics tree.
struct SemanticsProperties {
  QString label, value, hint;
  // An adjustable node's value text after its increase or decrease action.
  QString increasedValue, decreasedValue;
  bool isButton = false, isEnabled = true, isSelected = false, isFocusable = false;
  // Roles besides a button: an adjustable slider, an editable text field, a section header, the
  // panel that shows one tab's content.
  bool isSlider = false, isTextField = false, isHeader = false, isTabPanel = false;
  // Text field states: holds keyboard focus, refuses edits, hides its characters, spans lines.
  bool isFocused = false, isReadOnly = false, isObscured = false, isMultiline = false;
  // Containers a reader announces: a list and its items (in reading order), a dialog, an alert
  // (a toast or banner, told as it appears).
  bool isList = false, isListItem = false, isDialog = false, isAlert = false;
  // A layer that holds the keyboard (a route over a barrier: a sheet, a dialog, a menu).
  bool isModal = false;
  // A region whose changes are told as they happen, wherever the reader is (a status that updates).
  SemanticsLiveRegion liveRegion = SemanticsLiveRegion::off;
  // States a node may lack altogether (none): checked for checkable rows and boxes, expanded for
  // disclosure headers.
  std::optional<bool> checked, expanded;
  // An adjustable node's number, its bounds and its step (a slider), for readers that read or
  // set the number itself; none for nodes without one.
  struct Range {
    double current = 0, min = 0, max = 0, step = 0;
    bool operator==(const Range&) const = default;
  };
  std::optional<Range> range;
  // Lengths of an editable value in user-perceived characters; no maximum when none.
  std::optional<int> maxValueLength, currentValueLength;
  std::function<void()> onTap, onDismiss, onIncrease, onDecrease;
  std::function<void()> onFocus, onDidGainAccessibilityFocus, onDidLoseAccessibilityFocus;
  std::function<void()> onCopy, onCut, onPaste;
  // Opens the node's context menu (what a right click or Shift+F10 opens).
  std::function<void()> onShowMenu;

  // Equal texts, flags and states, and the same actions present (actions compare by presence):
  // what decides whether a change must be announced.
  bool sameAs(const SemanticsProperties& other) const;
};

// What a render object tells accessibility: filled by describeSemanticsConfiguration.
// The semantics module builds the tree from these.
struct SemanticsConfiguration : SemanticsProperties {
  bool isSemanticBoundary = false;
  bool isHidden = false;
  bool excludeChildren = false;
  // A modal barrier: what was collected before it in its scope lies under it and is left out.
  bool blocksPreviousNodes = false;
  // The barrier of a modal layer: what was collected before it anywhere in the tree (beside its
  // overlay too) is out of reach and left out.
  bool blocksAllPreviousNodes = false;
  // Bounds what a blocking object below leaves out to what lies inside this one (an overlay: a
  // barrier hides the entries below it, not what stands beside the overlay). A semantic boundary
  // bounds it too.
  bool isBlockingScope = false;
  // What the texts below say describes the node above (a row's subtitle): they join its hint,
  // not its label.
  bool textsDescribe = false;
};

// Owns the dirty lists and runs the layout, compositing-bits and paint phases.
class PipelineOwner final {
 public:
  std::function<void()> onNeedVisualUpdate;
  // Called after a repaint boundary repaints, with its layer bounds before and after, in
  // root layer coordinates; the view turns these into the frame's damage.
  std::function<void(const QRectF& damage)> onDamage;

  void setRootNode(RenderObject* root);
  RenderObject* rootNode() const { return _root; }
  void requestVisualUpdate();
  void flushLayout();
  void flushCompositingBits();
  void flushPaint();
  // Hook for the semantics module; collects the objects whose semantics changed.
  void flushSemantics();
  bool debugDoingLayout() const { return _doingLayout; }
  bool needsWork() const { return !_layoutDirty.empty() || !_paintDirty.empty() || !_bitsDirty.empty(); }
  std::function<void(std::vector<RenderObject*>&)> onSemanticsUpdate;

 private:
  friend class RenderObject;
  RenderObject* _root = nullptr;
  std::vector<RenderObject*> _layoutDirty, _bitsDirty, _paintDirty, _semanticsDirty;
  bool _doingLayout = false;
  bool _doingPaint = false;
};

// The base of every node of the render tree: layout with constraints, painting into layers,
// hit testing and semantics. Children are not owned (elements own render objects).
class RenderObject : public HitTestTarget {
 public:
  TK_POOL_ALLOCATED
  RenderObject() = default;
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;
  ~RenderObject() override;

  RenderObject* parent() const { return _parent; }
  int depth() const { return _depth; }
  PipelineOwner* owner() const { return _owner; }
  bool attached() const { return _owner != nullptr; }
  ParentData* parentData() const { return _parentData; }
  template <class T>
  T* parentDataAs() const { return static_cast<T*>(_parentData); }

  virtual void attach(PipelineOwner* owner);
  virtual void detach();
  virtual void visitChildren(const std::function<void(RenderObject&)>& visitor) const { (void)visitor; }
  // The same walk for the pipeline's own passes (attach, depths, compositing bits), which run
  // over every object: the common containers answer it without wrapping the visitor.
  virtual void forEachChild(FunctionRef<void(RenderObject&)> visitor) const {
    visitChildren([visitor](RenderObject& c) { visitor(c); });
  }
  // Gives a child its parent data type.
  virtual void setupParentData(RenderObject& child) { (void)child; }
  // The child-list interface this object offers, if any (a virtual call, not a cross-cast).
  virtual SingleChildRenderHost* singleChildHost() { return nullptr; }
  virtual MultiChildRenderHost* multiChildHost() { return nullptr; }
  void adoptChild(RenderObject& child);
  void dropChild(RenderObject& child);
  void redepthChild(RenderObject& child);

  // ---- layout
  void layout(const Constraints& constraints, bool parentUsesSize = false);
  // Inline for the common case of an object already marked (every parent adopting a child
  // during a build): nothing to do unless it may hold cached measurements.
  void markNeedsLayout() {
    if (_needsLayout && !_mayHaveCachedValues) return;
    markNeedsLayoutSlow();
  }
  void markParentNeedsLayout();
  void markNeedsLayoutForSizedByParentChange();
  bool needsLayout() const { return _needsLayout; }
  virtual bool sizedByParent() const { return false; }
  // Runs `callback` inside layout where it may mutate (build) this object's subtree.
  void invokeLayoutCallback(const std::function<void()>& callback);
  bool isRelayoutBoundary() const { return _relayoutBoundary == this; }

  // ---- paint
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  bool needsCompositing() const { return _needsCompositing; }
  void markNeedsCompositingBitsUpdate();
  void markNeedsPaint() {
    if (!_needsPaint) markNeedsPaintSlow();
  }
  bool needsPaint() const { return _needsPaint; }
  virtual void paint(PaintingContext& context, QPointF offset) { (void)context, (void)offset; }
  // Maps child coordinates into this object's (its paint transform).
  virtual void applyPaintTransform(const RenderObject& child, QTransform& transform) const {
    (void)child, (void)transform;
  }
  QTransform getTransformTo(const RenderObject* ancestor) const;
  // The layer a repaint boundary (or an object pushing a retained layer) keeps across frames.
  const ContainerLayerRef& layer() const { return _layer; }
  void setLayer(ContainerLayerRef l) { _layer = std::move(l); }
  // Repaint boundaries update the properties of their retained layer here.
  virtual ContainerLayerRef updateCompositedLayer(ContainerLayerRef oldLayer);
  virtual QRectF paintBounds() const = 0;
  virtual QRectF semanticBounds() const { return paintBounds(); }

  // ---- semantics (filled in by the semantics module)
  virtual void describeSemanticsConfiguration(SemanticsConfiguration& config) const { (void)config; }
  void markNeedsSemanticsUpdate();

  void handleEvent(const PointerEvent&, const HitTestEntry&) override {}
  virtual QString debugName() const { return QStringLiteral("RenderObject"); }

 protected:
  virtual void performLayout() = 0;
  virtual void performResize() {}
  // Stores the constraints; true when they changed.
  virtual bool storeConstraints(const Constraints& c) = 0;
  virtual const Constraints& constraints() const = 0;
  // Drops cached measurements (intrinsics, dry layouts); true when any were cached, in which
  // case the parent, which may have used them, is laid out again. Asked only of an object that
  // called noteCachedValues() at some point: most objects never cache, and markNeedsLayout runs
  // for every child a parent adopts.
  virtual bool clearCachedValues() { return false; }
  void noteCachedValues() { _mayHaveCachedValues = true; }
  // layout() for a caller that knows whether the constraints are tight: a box's constraints
  // answer without a virtual call.
  void layoutKnowingTightness(const Constraints& constraints, bool parentUsesSize, bool tight);

 private:
  friend class PipelineOwner;
  friend class PaintingContext;
  void layoutWithoutResize();
  void layoutAs(const Constraints& c, bool boundary, bool resizedByParent);
  void markNeedsLayoutSlow();
  void markNeedsPaintSlow();
  void updateCompositingBits();
  void cleanRelayoutBoundary();

  RenderObject* _parent = nullptr;
  PipelineOwner* _owner = nullptr;
  // A new child has no parent data yet: only replacing one takes the call.
  void dropParentData() {
    if (_parentData) releaseParentData();
  }
  void releaseParentData();
  // Small parent data (box offsets, flex factors) lives inside the object: it is read in
  // every layout and paint, and a separate block would cost a cache miss each time.
  static constexpr std::size_t kInlineParentData = 32;
  ParentData* _parentData = nullptr;
  alignas(16) unsigned char _inlineParentData[kInlineParentData];
  int _depth = 0;
  RenderObject* _relayoutBoundary = nullptr;
  ContainerLayerRef _layer;
  bool _needsLayout = true;
  bool _needsPaint = true;
  bool _needsCompositing = false;
  bool _needsCompositingBitsUpdate = false;
  bool _wasRepaintBoundary = false;
  bool _hasConstraints = false;
  bool _mayHaveCachedValues = false;
  // Set by the first adoptChild and never cleared: an object that never had a child has none to
  // visit, so the pipeline's walks (attach, depths, relayout boundaries, compositing bits) skip
  // the virtual child visit for it. A fresh subtree is mounted top down, each child adopted
  // while it is still childless.
  bool _hasAdoptedChild = false;

 public:
  // Used by parents from setupParentData: replaces the parent data by a new T.
  template <class T>
  T& emplaceParentData() {
    dropParentData();
    T* pd;
    if constexpr (sizeof(T) <= kInlineParentData && alignof(T) <= 16) pd = ::new (static_cast<void*>(_inlineParentData)) T();
    else pd = new T();
    _parentData = pd;
    return *pd;
  }
  void setParentData(std::unique_ptr<ParentData> pd) {
    dropParentData();
    _parentData = pd.release();
  }
};

// A render object that takes one child render object (set by the widgets layer).
class SingleChildRenderHost {
 public:
  virtual ~SingleChildRenderHost() = default;
  virtual void setChildRenderObject(RenderObject* child) = 0;
};

// A render object with an ordered list of children; `after` null means first.
class MultiChildRenderHost {
 public:
  virtual ~MultiChildRenderHost() = default;
  virtual void insertChildRenderObject(RenderObject* child, RenderObject* after) = 0;
  virtual void moveChildRenderObject(RenderObject* child, RenderObject* after) = 0;
  virtual void removeChildRenderObject(RenderObject* child) = 0;
};

using PaintingContextCallback = std::function<void(PaintingContext&, QPointF)>;
// What the push methods take: called before they return, so a reference to the callable.
using PaintingContextPainter = FunctionRef<void(PaintingContext&, QPointF)>;

// Paints render objects into a container layer: drawings go to pictures, repaint boundaries
// and compositing effects become child layers.
class PaintingContext final {
 public:
  PaintingContext(ContainerLayer* container, QRectF estimatedBounds);
  ~PaintingContext();
  Canvas& canvas();
  void paintChild(RenderObject& child, QPointF offset);
  void addLayer(LayerRef layer);
  // Paints into `layer` (appended to this context's container) in a child context.
  void pushLayer(ContainerLayerRef layer, PaintingContextPainter painter, QPointF offset,
                 std::optional<QRectF> childPaintBounds = std::nullopt);
  // Each push returns the retained layer it used (or null when it drew on the canvas); pass it
  // back as oldLayer next frame.
  ContainerLayerRef pushClipRect(bool needsCompositing, QPointF offset, const QRectF& clip,
                                 PaintingContextPainter painter, Clip behavior = Clip::hardEdge,
                                 ContainerLayerRef oldLayer = nullptr);
  ContainerLayerRef pushClipRRect(bool needsCompositing, QPointF offset, const QRectF& bounds, const RRect& clip,
                                  PaintingContextPainter painter, Clip behavior = Clip::antiAlias,
                                  ContainerLayerRef oldLayer = nullptr);
  ContainerLayerRef pushClipPath(bool needsCompositing, QPointF offset, const QRectF& bounds,
                                 const QPainterPath& clip, PaintingContextPainter painter,
                                 Clip behavior = Clip::antiAlias, ContainerLayerRef oldLayer = nullptr);
  ContainerLayerRef pushTransform(bool needsCompositing, QPointF offset, const QTransform& transform,
                                  PaintingContextPainter painter, ContainerLayerRef oldLayer = nullptr);
  ContainerLayerRef pushOpacity(QPointF offset, int alpha, PaintingContextPainter painter,
                                ContainerLayerRef oldLayer = nullptr);
  ContainerLayerRef pushColorFilter(QPointF offset, const ColorMatrix& filter,
                                    PaintingContextPainter painter, ContainerLayerRef oldLayer = nullptr);
  void stopRecordingIfNeeded();
  // Repaints a repaint boundary into its retained layer.
  static void repaintCompositedChild(RenderObject& child);
  const QRectF& estimatedBounds() const { return _bounds; }

 private:
  void startRecording();
  void compositeChild(RenderObject& child, QPointF offset);
  ContainerLayer* _container;
  QRectF _bounds;
  std::unique_ptr<RecordingCanvas> _canvas;
  std::shared_ptr<PictureLayer> _current;
};

}  // namespace tk
