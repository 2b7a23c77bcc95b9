/*
 * Sizes a stack from its non-positioned children, then places every child and paints them, clipped
 * if one sticks out. computeSize serves both dry and real layout, so the two follow the same
 * rules. performLayout handles positioned children after the size is set, because their
 * constraints and offsets are measured from it. It leaves each offset in the child's parent data
 * and sets _overflow, which paint reads to choose between a clip layer and plain painting.
 */
#include "toolkit/rendering/stack.h"

namespace tk {

void RenderStack::setAlignment(Alignment a) {
  if (a == _alignment) return;
  _alignment = a;
  markNeedsLayout();
}
void RenderStack::setFit(StackFit f) {
  if (f == _fit) return;
  _fit = f;
  markNeedsLayout();
}
void RenderStack::setClipBehavior(Clip c) {
  if (c == _clip) return;
  _clip = c;
  // The clip does not enter into sizes, offsets or _overflow, so a repaint is enough.
  markNeedsPaint();
}

void RenderStack::setupParentData(RenderObject& child) {
  if (!dynamic_cast<StackParentData*>(child.parentData())) child.emplaceParentData<StackParentData>();
}

BoxConstraints RenderStack::nonPositionedConstraints(const BoxConstraints& c) const {
  switch (_fit) {
    case StackFit::loose: return c.loosen();
    case StackFit::expand: return BoxConstraints::tight(c.biggest());
    case StackFit::passthrough: return c;
  }
  return c;
}

QSizeF RenderStack::computeSize(const BoxConstraints& c, bool dry) {
  bool any = false;
  double w = c.minWidth, h = c.minHeight;
  const BoxConstraints nc = nonPositionedConstraints(c);
  for (auto* child : _children) {
    if (child->parentDataAs<StackParentData>()->isPositioned()) continue;
    any = true;
    QSizeF s;
    if (dry) {
      s = child->getDryLayout(nc);
    } else {
      child->layoutBox(nc, true);
      s = child->size();
    }
    w = std::max(w, s.width());
    h = std::max(h, s.height());
  }
  // With no non-positioned child to measure, the stack fills its constraints, or takes their
  // smallest size if either axis is unbounded.
  if (!any) return c.biggest().isValid() && c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest();
  return c.constrain(QSizeF(w, h));
}

QSizeF RenderStack::computeDryLayout(const BoxConstraints& c) { return computeSize(c, true); }

void RenderStack::performLayout() {
  setSize(computeSize(boxConstraints(), false));
  _overflow = false;
  const QSizeF sz = size();
  for (auto* child : _children) {
    auto* pd = child->parentDataAs<StackParentData>();
    if (!pd->isPositioned()) {
      pd->offset = _alignment.alongSize(sz - child->size());
      continue;
    }
    BoxConstraints cc;
    // Two opposite edges fix the extent and override width: left 20 and right 30 in a 200 wide
    // stack give 150. Edges that cross give 0, not a negative width.
    if (pd->left && pd->right)
      cc = cc.tighten(std::max(0.0, sz.width() - *pd->right - *pd->left), std::nullopt);
    else if (pd->width)
      cc = cc.tighten(*pd->width, std::nullopt);
    if (pd->top && pd->bottom)
      cc = cc.tighten(std::nullopt, std::max(0.0, sz.height() - *pd->bottom - *pd->top));
    else if (pd->height)
      cc = cc.tighten(std::nullopt, *pd->height);
    child->layoutBox(cc, true);
    const QSizeF cs = child->size();
    const QPointF aligned = _alignment.alongSize(sz - cs);
    // The left edge wins over the right. With only right 30, a 50 wide child in a 200 wide stack
    // lands at 120; with neither edge, the alignment decides this axis.
    const double x = pd->left ? *pd->left : pd->right ? sz.width() - *pd->right - cs.width() : aligned.x();
    const double y = pd->top ? *pd->top : pd->bottom ? sz.height() - *pd->bottom - cs.height() : aligned.y();
    pd->offset = QPointF(x, y);
    // A child that ends exactly on the edge does not count as overflow.
    if (x < 0 || y < 0 || x + cs.width() > sz.width() || y + cs.height() > sz.height()) _overflow = true;
  }
}

void RenderStack::paint(PaintingContext& context, QPointF offset) {
  if (_overflow && _clip != Clip::none) {
    setLayer(context.pushClipRect(needsCompositing(), offset, QRectF(QPointF(), size()),
                                  [this](PaintingContext& c, QPointF o) { defaultPaint(c, o); }, _clip, layer()));
  } else {
    // Lets go of the clip layer of an earlier paint once nothing overflows or clipping is off.
    setLayer(nullptr);
    defaultPaint(context, offset);
  }
}

// The widest or tallest non-positioned child: positioned ones do not size the stack.
double RenderStack::largestUnpositioned(double (RenderBox::*get)(double), double extent) {
  double v = 0;
  for (auto* c : _children)
    if (!c->parentDataAs<StackParentData>()->isPositioned()) v = std::max(v, (c->*get)(extent));
  return v;
}
double RenderStack::computeMinIntrinsicWidth(double h) { return largestUnpositioned(&RenderBox::getMinIntrinsicWidth, h); }
double RenderStack::computeMaxIntrinsicWidth(double h) { return largestUnpositioned(&RenderBox::getMaxIntrinsicWidth, h); }
double RenderStack::computeMinIntrinsicHeight(double w) { return largestUnpositioned(&RenderBox::getMinIntrinsicHeight, w); }
double RenderStack::computeMaxIntrinsicHeight(double w) { return largestUnpositioned(&RenderBox::getMaxIntrinsicHeight, w); }

}  // namespace tk
