#pragma once
#include "toolkit/rendering/box.h"

namespace tk {

// A box with one child placed at an offset kept in the child's parent data.
class RenderShiftedBox : public RenderBoxWithChild {
 public:
  void paint(PaintingContext& context, QPointF offset) override;

 protected:
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override;
  QPointF childOffset() const;
  void setChildOffset(QPointF o);
};

class RenderPadding final : public RenderShiftedBox {
 public:
  explicit RenderPadding(EdgeInsets p = {}) : _padding(p) {}
  const EdgeInsets& padding() const { return _padding; }
  void setPadding(const EdgeInsets& p);
  QString debugName() const override { return QStringLiteral("RenderPadding"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeIntrinsic(Intrinsic kind, double extent) override;
  std::optional<double> computeDistanceToActualBaseline() override;

 private:
  EdgeInsets _padding;
};

// Align and Center: places the child by an alignment; without bounds (or with a factor) it
// shrink-wraps the child scaled by the factor.
class RenderPositionedBox final : public RenderShiftedBox {
 public:
  explicit RenderPositionedBox(Alignment a = Alignment::center()) : _alignment(a) {}
  void setAlignment(Alignment a);
  void setWidthFactor(std::optional<double> f);
  void setHeightFactor(std::optional<double> f);

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;

 private:
  QSizeF sizeFor(const BoxConstraints& c, std::optional<QSizeF> child) const;
  Alignment _alignment;
  std::optional<double> _widthFactor, _heightFactor;
};

enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// Scales and positions its child (laid out unconstrained) to fit.
class RenderFittedBox final : public RenderProxyBox {
 public:
  void setFit(BoxFit f);
  void setAlignment(Alignment a);
  void setClipBehavior(Clip c);
  bool hitTest(BoxHitTestResult& result, QPointF position) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;

 private:
  QTransform fitTransform() const;
  BoxFit _fit = BoxFit::contain;
  Alignment _alignment = Alignment::center();
  Clip _clip = Clip::none;
};

}  // namespace tk
