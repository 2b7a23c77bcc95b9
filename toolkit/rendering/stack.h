/*
 * Declares a box container that overlays its children, and the per-child data that steers it.
 * StackParentData decides whether a child helps to size the stack or is placed against its edges.
 * Setters ask for a new layout or paint when a value changes, and layout passes its overflow
 * result to painting through _overflow.
 */
#pragma once
#include "toolkit/rendering/box.h"

namespace tk {

struct StackParentData : BoxParentData {
  std::optional<double> left, top, right, bottom, width, height;
  // One set field is enough, even a width alone: the child then stops sizing the stack, and an
  // axis without an edge still follows the alignment.
  bool isPositioned() const { return left || top || right || bottom || width || height; }
};

enum class StackFit { loose, expand, passthrough };

// Children on top of each other: unpositioned ones aligned, positioned ones pinned to edges.
class RenderStack final : public RenderBoxContainer {
 public:
  void setAlignment(Alignment a);
  void setFit(StackFit f);
  void setClipBehavior(Clip c);
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderStack"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override {
    return defaultHitTestChildren(result, position);
  }
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;

 private:
  QSizeF computeSize(const BoxConstraints& c, bool dry);
  BoxConstraints nonPositionedConstraints(const BoxConstraints& c) const;
  double largestUnpositioned(double (RenderBox::*get)(double), double extent);
  Alignment _alignment = Alignment::topLeft();
  StackFit _fit = StackFit::loose;
  Clip _clip = Clip::hardEdge;
  bool _overflow = false;
};

}  // namespace tk
