#pragma once
#include "toolkit/painting/geometry.h"
#include "toolkit/rendering/object.h"

#include <limits>
#include <map>
#include <optional>

namespace tk {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Min and max width and height a box must fit. Infinite maxima mean unbounded.
struct BoxConstraints final : Constraints {
  double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;
  BoxConstraints() = default;
  BoxConstraints(double minW, double maxW, double minH, double maxH)
      : minWidth(minW), maxWidth(maxW), minHeight(minH), maxHeight(maxH) {}
  static BoxConstraints tight(QSizeF s) { return {s.width(), s.width(), s.height(), s.height()}; }
  static BoxConstraints tightFor(std::optional<double> w, std::optional<double> h);
  static BoxConstraints loose(QSizeF s) { return {0, s.width(), 0, s.height()}; }
  static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

  bool isTight() const override { return hasTightWidth() && hasTightHeight(); }
  bool hasTightWidth() const { return minWidth >= maxWidth; }
  bool hasTightHeight() const { return minHeight >= maxHeight; }
  bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  bool isNormalized() const { return minWidth >= 0 && minWidth <= maxWidth && minHeight >= 0 && minHeight <= maxHeight; }

  double constrainWidth(double w = kInfinity) const { return std::clamp(w, minWidth, maxWidth); }
  double constrainHeight(double h = kInfinity) const { return std::clamp(h, minHeight, maxHeight); }
  QSizeF constrain(QSizeF s) const { return {constrainWidth(s.width()), constrainHeight(s.height())}; }
  QSizeF biggest() const { return {constrainWidth(), constrainHeight()}; }
  QSizeF smallest() const { return {constrainWidth(0), constrainHeight(0)}; }
  BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  BoxConstraints deflate(const EdgeInsets& e) const;
  // These constraints kept within `other`'s.
  BoxConstraints enforce(const BoxConstraints& other) const;
  BoxConstraints tighten(std::optional<double> width, std::optional<double> height) const;
  BoxConstraints widthConstraints() const { return {minWidth, maxWidth, 0, kInfinity}; }
  BoxConstraints heightConstraints() const { return {0, kInfinity, minHeight, maxHeight}; }
  bool operator==(const BoxConstraints& o) const {
    return minWidth == o.minWidth && maxWidth == o.maxWidth && minHeight == o.minHeight && maxHeight == o.maxHeight;
  }
};

struct BoxParentData : ParentData {
  QPointF offset;
};

class RenderBox;

// Hit testing in box coordinates; the helpers keep the transform stack in step.
class BoxHitTestResult {
 public:
  explicit BoxHitTestResult(HitTestResult& result) : _result(result) {}
  HitTestResult& result() { return _result; }
  void add(HitTestTarget* target) { _result.add(target); }
  // The child's origin lies at `offset` in the parent.
  bool addWithPaintOffset(QPointF offset, QPointF position,
                          const std::function<bool(BoxHitTestResult&, QPointF)>& hitTest);
  // `transform` maps child coordinates to the parent's (projective transforms allowed).
  bool addWithPaintTransform(const QTransform& transform, QPointF position,
                             const std::function<bool(BoxHitTestResult&, QPointF)>& hitTest);

 private:
  HitTestResult& _result;
};

enum class HitTestBehavior { deferToChild, opaque, translucent };

// A render object in the box protocol: laid out with box constraints into a size; its
// children sit at offsets kept in their parent data.
class RenderBox : public RenderObject {
 public:
  QSizeF size() const { return _size; }
  bool hasSize() const { return _hasSize; }
  const BoxConstraints& boxConstraints() const { return _constraints; }
  void layoutBox(const BoxConstraints& c, bool parentUsesSize = false) {
    layoutKnowingTightness(c, parentUsesSize, c.isTight());
  }

  // Intrinsic sizes, cached until the next markNeedsLayout.
  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);
  // The size layout would give under these constraints, without laying out.
  QSizeF getDryLayout(const BoxConstraints& c);
  std::optional<double> getDistanceToBaseline(bool onlyReal = false);

  // Adds this box and what it contains to the result when `position` lies inside.
  virtual bool hitTest(BoxHitTestResult& result, QPointF position);
  QRectF paintBounds() const override { return QRectF(QPointF(), _size); }
  void setupParentData(RenderObject& child) override;
  void applyPaintTransform(const RenderObject& child, QTransform& transform) const override;
  QPointF globalToLocal(QPointF p, const RenderObject* ancestor = nullptr) const;
  QPointF localToGlobal(QPointF p, const RenderObject* ancestor = nullptr) const;
  QString debugName() const override { return QStringLiteral("RenderBox"); }

 protected:
  virtual double computeMinIntrinsicWidth(double height) { (void)height; return 0; }
  virtual double computeMaxIntrinsicWidth(double height) { (void)height; return 0; }
  virtual double computeMinIntrinsicHeight(double width) { (void)width; return 0; }
  virtual double computeMaxIntrinsicHeight(double width) { (void)width; return 0; }
  virtual QSizeF computeDryLayout(const BoxConstraints& c) { return c.smallest(); }
  virtual std::optional<double> computeDistanceToActualBaseline() { return std::nullopt; }
  virtual bool hitTestSelf(QPointF position) { (void)position; return false; }
  virtual bool hitTestChildren(BoxHitTestResult& result, QPointF position) {
    (void)result, (void)position;
    return false;
  }
  void performResize() override { setSize(computeDryLayout(_constraints)); }
  void setSize(QSizeF s);
  bool storeConstraints(const Constraints& c) override;
  const Constraints& constraints() const override { return _constraints; }

  bool clearCachedValues() override;

 private:
  BoxConstraints _constraints;
  QSizeF _size;
  bool _hasSize = false;
  // Intrinsic sizes and dry layouts asked of this box, kept until its layout is marked dirty.
  // Most boxes are never asked, so the maps are made on first use.
  struct Caches {
    std::map<std::pair<int, double>, double> intrinsics;
    std::map<std::tuple<double, double, double, double>, QSizeF> dry;
  };
  Caches& caches() {
    if (!_caches) {
      _caches = std::make_unique<Caches>();
      noteCachedValues();
    }
    return *_caches;
  }
  // `which` tells the four intrinsic measures apart in the cache.
  double cachedIntrinsic(int which, double extent, double (RenderBox::*compute)(double));
  std::unique_ptr<Caches> _caches;
};

// Helpers for a box with one child.
class RenderBoxWithChild : public RenderBox, public SingleChildRenderHost {
 public:
  SingleChildRenderHost* singleChildHost() override { return this; }
  void setChildRenderObject(RenderObject* child) override { setChild(static_cast<RenderBox*>(child)); }
  RenderBox* child() const { return _child; }
  void setChild(RenderBox* child);
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override {
    if (_child) visitor(*_child);
  }
  void forEachChild(FunctionRef<void(RenderObject&)> visitor) const override {
    if (_child) visitor(*_child);
  }

 protected:
  enum class Intrinsic { minWidth, maxWidth, minHeight, maxHeight };
  static bool isWidth(Intrinsic k) { return k == Intrinsic::minWidth || k == Intrinsic::maxWidth; }
  // The four intrinsic queries in one place, for boxes that answer them by one rule per axis;
  // `extent` is the other axis' extent. Without an override, a box has no intrinsic size.
  virtual double computeIntrinsic(Intrinsic kind, double extent) { return (void)kind, (void)extent, 0.0; }
  // The child's intrinsic size (0 without a child).
  double childIntrinsic(Intrinsic kind, double extent) const;
  double computeMinIntrinsicWidth(double h) override { return computeIntrinsic(Intrinsic::minWidth, h); }
  double computeMaxIntrinsicWidth(double h) override { return computeIntrinsic(Intrinsic::maxWidth, h); }
  double computeMinIntrinsicHeight(double w) override { return computeIntrinsic(Intrinsic::minHeight, w); }
  double computeMaxIntrinsicHeight(double w) override { return computeIntrinsic(Intrinsic::maxHeight, w); }
  RenderBox* _child = nullptr;
};

// A box sized like its child (or the smallest size without one) that paints and hit-tests it.
class RenderProxyBox : public RenderBoxWithChild {
 public:
  QString debugName() const override { return QStringLiteral("RenderProxyBox"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeIntrinsic(Intrinsic kind, double extent) override { return childIntrinsic(kind, extent); }
  std::optional<double> computeDistanceToActualBaseline() override {
    return _child ? _child->getDistanceToBaseline(true) : std::nullopt;
  }
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject&, QTransform&) const override {}
};

// A proxy box whose own hit is decided by a behaviour.
class RenderProxyBoxWithHitTestBehavior : public RenderProxyBox {
 public:
  HitTestBehavior behavior() const { return _behavior; }
  void setBehavior(HitTestBehavior b) { _behavior = b; }
  bool hitTest(BoxHitTestResult& result, QPointF position) override;

 protected:
  bool hitTestSelf(QPointF) override { return _behavior == HitTestBehavior::opaque; }
  HitTestBehavior _behavior = HitTestBehavior::deferToChild;
};

// A list of box children with parent data of type PD; insertion after a sibling, moves.
struct ContainerBoxParentData : BoxParentData {};

class RenderBoxContainer : public RenderBox, public MultiChildRenderHost {
 public:
  MultiChildRenderHost* multiChildHost() override { return this; }
  void insertChildRenderObject(RenderObject* c, RenderObject* after) override {
    insert(static_cast<RenderBox*>(c), static_cast<RenderBox*>(after));
  }
  void moveChildRenderObject(RenderObject* c, RenderObject* after) override {
    move(static_cast<RenderBox*>(c), static_cast<RenderBox*>(after));
  }
  void removeChildRenderObject(RenderObject* c) override { remove(static_cast<RenderBox*>(c)); }
  const std::vector<RenderBox*>& children() const { return _children; }
  void insert(RenderBox* child, RenderBox* after = nullptr);
  void move(RenderBox* child, RenderBox* after = nullptr);
  void remove(RenderBox* child);
  void removeAll();
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void visitChildren(const std::function<void(RenderObject&)>& visitor) const override {
    for (auto* c : _children) visitor(*c);
  }
  void forEachChild(FunctionRef<void(RenderObject&)> visitor) const override {
    for (auto* c : _children) visitor(*c);
  }

 protected:
  bool defaultHitTestChildren(BoxHitTestResult& result, QPointF position);
  void defaultPaint(PaintingContext& context, QPointF offset);
  std::vector<RenderBox*> _children;
};

}  // namespace tk
