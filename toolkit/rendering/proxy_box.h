#pragma once
#include "toolkit/animation/animation.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/rendering/box.h"
#include "toolkit/rendering/mouse_tracker_annotation.h"

namespace tk {

// Applies extra constraints (SizedBox, ConstrainedBox) within the incoming ones.
class RenderConstrainedBox : public RenderProxyBox {
 public:
  explicit RenderConstrainedBox(BoxConstraints additional = {}) : _additional(additional) {}
  const BoxConstraints& additionalConstraints() const { return _additional; }
  void setAdditionalConstraints(const BoxConstraints& c);
  QString debugName() const override { return QStringLiteral("RenderConstrainedBox"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeIntrinsic(Intrinsic kind, double extent) override;

 private:
  BoxConstraints _additional;
};

// Sizes the child to its max intrinsic width (optionally stepped), then like a proxy.
class RenderIntrinsicWidth final : public RenderProxyBox {
 public:
  void setStepWidth(std::optional<double> s);
  void setStepHeight(std::optional<double> s);

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override { return computeMaxIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) override;

 private:
  BoxConstraints childConstraints(const BoxConstraints& c);
  std::optional<double> _stepWidth, _stepHeight;
};

// Lays out the child but neither paints nor hit-tests it while offstage; takes no space then.
class RenderOffstage final : public RenderProxyBox {
 public:
  bool offstage() const { return _offstage; }
  void setOffstage(bool o);
  bool hitTest(BoxHitTestResult& result, QPointF position) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c.isHidden = _offstage; }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override { return _offstage ? c.smallest() : RenderProxyBox::computeDryLayout(c); }

 private:
  bool _offstage = true;
};

class RenderOpacity final : public RenderProxyBox {
 public:
  explicit RenderOpacity(double opacity = 1.0) : _opacity(opacity) {}
  double opacity() const { return _opacity; }
  void setOpacity(double o);
  bool alwaysNeedsCompositing() const override { return _child && alpha() > 0 && alpha() < 255; }
  void paint(PaintingContext& context, QPointF offset) override;
  int alpha() const { return int(std::lround(std::clamp(_opacity, 0.0, 1.0) * 255)); }

 private:
  double _opacity;
};

// Opacity driven by an animation; repaints (without relayout) as it ticks.
class RenderAnimatedOpacity final : public RenderProxyBox {
 public:
  explicit RenderAnimatedOpacity(AnimationRef<double> opacity) : _opacity(std::move(opacity)) {}
  void setOpacity(AnimationRef<double> o);
  void attach(PipelineOwner* owner) override;
  void detach() override;
  bool alwaysNeedsCompositing() const override { return _child && _alpha > 0 && _alpha < 255; }
  void paint(PaintingContext& context, QPointF offset) override;

 private:
  void update();
  AnimationRef<double> _opacity;
  ListenerHandle _listener;
  int _alpha = 255;
};

// Applies a full 3x3 (projective) transform to the child's painting and hit testing.
class RenderTransform final : public RenderProxyBox {
 public:
  void setTransform(const QTransform& t);
  // Transform origin (absolute, in local coordinates) and alignment (relative to the size).
  void setOrigin(std::optional<QPointF> o);
  void setAlignment(std::optional<Alignment> a);
  void setTransformHitTests(bool v) { _transformHitTests = v; }
  QTransform effectiveTransform() const;
  bool hitTest(BoxHitTestResult& result, QPointF position) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;

 private:
  QTransform _transform;
  std::optional<QPointF> _origin;
  std::optional<Alignment> _alignment;
  bool _transformHitTests = true;
};

// Clips its child to a rectangle, rounded rectangle, superellipse or custom path.
class RenderClip final : public RenderProxyBox {
 public:
  enum class Kind { rect, rrect, superellipse, oval, path };
  explicit RenderClip(Kind kind, Clip behavior = Clip::antiAlias) : _kind(kind), _behavior(behavior) {}
  void setBorderRadius(const BorderRadius& r);
  void setClipBehavior(Clip c);
  // Builds the clip path from the size (path kind); replace to reclip.
  void setClipper(std::function<QPainterPath(QSizeF)> clipper);
  bool hitTest(BoxHitTestResult& result, QPointF position) override;
  void paint(PaintingContext& context, QPointF offset) override;

 private:
  QPainterPath clipPath() const;
  Kind _kind;
  Clip _behavior;
  BorderRadius _radius;
  std::function<QPainterPath(QSizeF)> _clipper;
};

enum class DecorationPosition { background, foreground };

class RenderDecoratedBox final : public RenderProxyBox {
 public:
  explicit RenderDecoratedBox(BoxDecoration d = {}, DecorationPosition p = DecorationPosition::background)
      : _decoration(std::move(d)), _position(p) {}
  const BoxDecoration& decoration() const { return _decoration; }
  void setDecoration(const BoxDecoration& d);
  void setPosition(DecorationPosition p);
  void paint(PaintingContext& context, QPointF offset) override;
  QRectF paintBounds() const override;

 protected:
  bool hitTestSelf(QPointF p) override { return _decoration.hitTest(size(), p); }

 private:
  BoxDecoration _decoration;
  DecorationPosition _position;
};

// Paints with a delegate before (painter) and after (foregroundPainter) the child.
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, QSizeF size) = 0;
  // Whether a replacement painter draws differently from `old`.
  virtual bool shouldRepaint(const CustomPainter& old) const = 0;
  virtual std::optional<bool> hitTest(QPointF position) const { (void)position; return std::nullopt; }
  // Repaints whenever this fires (an animation), without a rebuild.
  Listenable* repaint = nullptr;
};

using CustomPainterRef = std::shared_ptr<CustomPainter>;

class RenderCustomPaint final : public RenderProxyBox {
 public:
  ~RenderCustomPaint() override;
  void setPainter(CustomPainterRef p);
  void setForegroundPainter(CustomPainterRef p);
  void setPreferredSize(QSizeF s);
  void setIsComplex(bool v) { _isComplex = v; }
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void paint(PaintingContext& context, QPointF offset) override;

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  bool hitTestSelf(QPointF p) override;
  bool hitTestChildren(BoxHitTestResult& result, QPointF p) override;

 private:
  void swap(CustomPainterRef& slot, CustomPainterRef p);
  void listen();
  void unlisten();
  CustomPainterRef _painter, _foreground;
  ListenerHandle _l1, _l2;
  QSizeF _preferred;
  bool _isComplex = false;
};

// Its own layer: repaints of the subtree stop here, and the subtree can be captured.
class RenderRepaintBoundary final : public RenderProxyBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  // Renders the current layer to an image at `pixelRatio`.
  QImage toImage(double pixelRatio = 1.0) const;
};

class RenderIgnorePointer final : public RenderProxyBox {
 public:
  void setIgnoring(bool v) { _ignoring = v; }
  // Absorbing stops the event here (hit but not passed to children); ignoring lets it through.
  void setAbsorbing(bool v) { _absorbing = v; }
  bool hitTest(BoxHitTestResult& result, QPointF position) override;

 private:
  bool _ignoring = true;
  bool _absorbing = false;
};

// Reports pointer entry, exit and hover, and asks for a cursor while the pointer is over it.
class RenderMouseRegion final : public RenderProxyBoxWithHitTestBehavior, public MouseTrackerAnnotation {
 public:
  RenderMouseRegion();
  std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
  MouseCursor cursor = MouseCursor::defer;
  void setOpaque(bool o) { setBehavior(o ? HitTestBehavior::opaque : HitTestBehavior::translucent); }

  MouseCursor mouseCursor() const override { return cursor; }
  void onMouseEnter(const PointerEvent& e) override {
    if (onEnter) onEnter(e);
  }
  void onMouseHover(const PointerEvent& e) override {
    if (onHover) onHover(e);
  }
  void onMouseExit(const PointerEvent& e) override {
    if (onExit) onExit(e);
  }
  bool validForMouseTracker() const override { return attached(); }
};

// Paints its child through a colour filter or a blur.
class RenderFilter final : public RenderProxyBox {
 public:
  void setColorFilter(std::optional<ColorMatrix> m);
  void setBlurSigma(double s);
  bool alwaysNeedsCompositing() const override { return _child != nullptr; }
  void paint(PaintingContext& context, QPointF offset) override;
  QRectF paintBounds() const override;

 private:
  std::optional<ColorMatrix> _matrix;
  double _sigma = 0;
};

// Filters what lies behind it (blur, colour matrix) before painting the child.
class RenderBackdropFilter final : public RenderProxyBox {
 public:
  void setFilter(double blurSigma, std::optional<ColorMatrix> m = std::nullopt);
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& context, QPointF offset) override;

 private:
  double _sigma = 0;
  std::optional<ColorMatrix> _matrix;
};

// Blends a shader (made for the box's rectangle) over the child.
class RenderShaderMask final : public RenderProxyBox {
 public:
  void setShaderCallback(std::function<ShaderRef(const QRectF&)> cb);
  void setBlendMode(BlendMode m);
  bool alwaysNeedsCompositing() const override { return _child != nullptr; }
  void paint(PaintingContext& context, QPointF offset) override;

 private:
  std::function<ShaderRef(const QRectF&)> _shader;
  BlendMode _mode = BlendMode::modulate;
};

}  // namespace tk
