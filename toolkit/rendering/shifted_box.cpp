/*
 * Sizes and places a single child by insets, by alignment or by scaling. The padding and alignment
 * boxes lay the child out, take their own size from it and store an offset in its parent data,
 * which painting and hit testing read later, so layout has to run first. The fitted box stores no
 * offset: it derives a transform from both sizes and the fit each time one is needed. Dry layout
 * repeats the size arithmetic of real layout without placing anything, so the two have to change
 * together.
 */
#include "toolkit/rendering/shifted_box.h"

namespace tk {

QPointF RenderShiftedBox::childOffset() const { return _child ? _child->parentDataAs<BoxParentData>()->offset : QPointF(); }
void RenderShiftedBox::setChildOffset(QPointF o) {
  if (_child) _child->parentDataAs<BoxParentData>()->offset = o;
}

void RenderShiftedBox::paint(PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset + childOffset());
}

bool RenderShiftedBox::hitTestChildren(BoxHitTestResult& result, QPointF position) {
  if (!_child) return false;
  return result.addWithPaintOffset(childOffset(), position,
                                   [this](BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
}

// ---------------------------------------------------------------- padding

void RenderPadding::setPadding(const EdgeInsets& p) {
  if (p == _padding) return;
  _padding = p;
  markNeedsLayout();
}

void RenderPadding::performLayout() {
  const BoxConstraints& c = boxConstraints();
  if (!_child) {
    // With insets of 8 a side this asks for 16 by 16; a maximum width of 10 cuts that to 10.
    setSize(c.constrain(QSizeF(_padding.horizontal(), _padding.vertical())));
    return;
  }
  _child->layoutBox(c.deflate(_padding), true);
  setChildOffset(_padding.topLeft());
  const QSizeF s = _child->size();
  setSize(c.constrain(QSizeF(s.width() + _padding.horizontal(), s.height() + _padding.vertical())));
}

QSizeF RenderPadding::computeDryLayout(const BoxConstraints& c) {
  if (!_child) return c.constrain(QSizeF(_padding.horizontal(), _padding.vertical()));
  const QSizeF s = _child->getDryLayout(c.deflate(_padding));
  return c.constrain(QSizeF(s.width() + _padding.horizontal(), s.height() + _padding.vertical()));
}

double RenderPadding::computeIntrinsic(Intrinsic kind, double extent) {
  // Along an axis the insets add; across it they take from the extent the child gets.
  const double along = isWidth(kind) ? _padding.horizontal() : _padding.vertical();
  const double across = isWidth(kind) ? _padding.vertical() : _padding.horizontal();
  // With insets of 10 on all sides, the height for width 100 is the child's height for width 80,
  // plus 20. The clamp keeps the child from being asked about a negative extent.
  return along + childIntrinsic(kind, std::max(0.0, extent - across));
}
std::optional<double> RenderPadding::computeDistanceToActualBaseline() {
  if (!_child) return std::nullopt;
  auto b = _child->getDistanceToBaseline(true);
  if (!b) return b;
  // The child measures from its own top edge, which lies the top inset below this box's top.
  return *b + _padding.top;
}

// ---------------------------------------------------------------- align

void RenderPositionedBox::setAlignment(Alignment a) {
  if (a == _alignment) return;
  _alignment = a;
  markNeedsLayout();
}
void RenderPositionedBox::setWidthFactor(std::optional<double> f) {
  if (f == _widthFactor) return;
  _widthFactor = f;
  markNeedsLayout();
}
void RenderPositionedBox::setHeightFactor(std::optional<double> f) {
  if (f == _heightFactor) return;
  _heightFactor = f;
  markNeedsLayout();
}

// Shared by real and dry layout. An axis that doesn't shrink asks for infinity, which the
// constraints cut to their maximum. With maximum width 300 and a child 50 wide, no factor gives
// 300 and a factor of 2 gives 100; with unbounded width and no factor the result is 50, unless the
// minimum is larger.
QSizeF RenderPositionedBox::sizeFor(const BoxConstraints& c, std::optional<QSizeF> child) const {
  const bool shrinkW = _widthFactor || !c.hasBoundedWidth();
  const bool shrinkH = _heightFactor || !c.hasBoundedHeight();
  if (!child) return c.constrain(QSizeF(shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity));
  return c.constrain(QSizeF(shrinkW ? child->width() * _widthFactor.value_or(1.0) : kInfinity,
                            shrinkH ? child->height() * _heightFactor.value_or(1.0) : kInfinity));
}

void RenderPositionedBox::performLayout() {
  const BoxConstraints& c = boxConstraints();
  if (!_child) {
    setSize(sizeFor(c, std::nullopt));
    return;
  }
  // Dropping the minimums lets the child be smaller than this box, which leaves room to align it.
  _child->layoutBox(c.loosen(), true);
  setSize(sizeFor(c, _child->size()));
  // Needs the size set just above: a centred child 50 wide in a box of 300 lands at 125.
  setChildOffset(_alignment.alongSize(size() - _child->size()));
}

QSizeF RenderPositionedBox::computeDryLayout(const BoxConstraints& c) {
  if (!_child) return sizeFor(c, std::nullopt);
  return sizeFor(c, _child->getDryLayout(c.loosen()));
}

double RenderPositionedBox::computeMinIntrinsicWidth(double h) {
  // The factor scales the child's answer, as in layout; the height is passed on unchanged.
  return _child ? _child->getMinIntrinsicWidth(h) * _widthFactor.value_or(1.0) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicWidth(double h) {
  return _child ? _child->getMaxIntrinsicWidth(h) * _widthFactor.value_or(1.0) : 0;
}
double RenderPositionedBox::computeMinIntrinsicHeight(double w) {
  return _child ? _child->getMinIntrinsicHeight(w) * _heightFactor.value_or(1.0) : 0;
}
double RenderPositionedBox::computeMaxIntrinsicHeight(double w) {
  return _child ? _child->getMaxIntrinsicHeight(w) * _heightFactor.value_or(1.0) : 0;
}

// ---------------------------------------------------------------- fitted

void RenderFittedBox::setFit(BoxFit f) {
  if (f == _fit) return;
  _fit = f;
  markNeedsPaint();
}
void RenderFittedBox::setAlignment(Alignment a) {
  if (a == _alignment) return;
  _alignment = a;
  // Alignment plays no part in sizing and is read afresh by the transform, so a repaint is enough.
  markNeedsPaint();
}
void RenderFittedBox::setClipBehavior(Clip c) {
  if (c == _clip) return;
  _clip = c;
  markNeedsPaint();
}

namespace {
// For a child of 100 by 50 and a space of 200 by 200 the ratios are 2 and 4: contain gives 200 by
// 100, cover 400 by 200, and scaleDown keeps 100 by 50.
QSizeF fittedSize(BoxFit fit, QSizeF in, QSizeF out) {
  if (in.isEmpty() || out.isEmpty()) return {};
  const double sx = out.width() / in.width(), sy = out.height() / in.height();
  switch (fit) {
    case BoxFit::fill: return out;
    case BoxFit::contain: return in * std::min(sx, sy);
    case BoxFit::cover: return in * std::max(sx, sy);
    case BoxFit::fitWidth: return in * sx;
    case BoxFit::fitHeight: return in * sy;
    case BoxFit::none: return in;
    case BoxFit::scaleDown: return in * std::min(1.0, std::min(sx, sy));
  }
  return in;
}
}  // namespace

// As large as allowed while keeping the child's aspect ratio (scaleDown never grows it).
static QSizeF fittedBoxSize(BoxFit fit, const BoxConstraints& c, QSizeF child) {
  QSizeF s = child;
  if (!child.isEmpty() && (c.hasBoundedWidth() || c.hasBoundedHeight())) {
    // An unbounded axis follows from the child's ratio: 100 by 50 under a maximum width of 300
    // gives a target of 300 by 150.
    const QSizeF target(c.hasBoundedWidth() ? c.maxWidth : child.width() * c.maxHeight / child.height(),
                        c.hasBoundedHeight() ? c.maxHeight : child.height() * c.maxWidth / child.width());
    // Other fits size the box as contain does; they differ once the constraints force another
    // shape on it.
    s = fittedSize(fit == BoxFit::scaleDown ? BoxFit::scaleDown : BoxFit::contain, child, target);
  }
  return c.constrain(s);
}

QSizeF RenderFittedBox::computeDryLayout(const BoxConstraints& c) {
  if (!_child) return c.smallest();
  return fittedBoxSize(_fit, c, _child->getDryLayout(BoxConstraints()));
}

void RenderFittedBox::performLayout() {
  if (!_child) {
    setSize(boxConstraints().smallest());
    return;
  }
  _child->layoutBox(BoxConstraints(), true);
  setSize(fittedBoxSize(_fit, boxConstraints(), _child->size()));
}

QTransform RenderFittedBox::fitTransform() const {
  if (!_child || _child->size().isEmpty()) return {};
  const QSizeF in = _child->size();
  const QSizeF out = fittedSize(_fit, in, size());
  // The difference is negative where the child overflows: 600 wide in a box of 300, centred,
  // starts at -150, cropping both sides alike.
  const QPointF pos = _alignment.alongSize(size() - out);
  // Qt applies the left factor first, so the translation is in this box's units and isn't scaled.
  return QTransform::fromScale(out.width() / in.width(), out.height() / in.height()) *
         QTransform::fromTranslate(pos.x(), pos.y());
}

bool RenderFittedBox::hitTest(BoxHitTestResult& result, QPointF position) {
  // Parts of the child that reach beyond this box can't be hit, even when they are painted
  // unclipped.
  if (!_child || !QRectF(QPointF(), size()).contains(position)) return false;
  if (result.addWithPaintTransform(fitTransform(), position,
                                   [this](BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); })) {
    // Added only after a hit in the child, so areas the child leaves uncovered let the pointer
    // through.
    result.add(this);
    return true;
  }
  return false;
}

void RenderFittedBox::applyPaintTransform(const RenderObject&, QTransform& t) const { t = t * fitTransform(); }

void RenderFittedBox::paint(PaintingContext& context, QPointF offset) {
  if (!_child || size().isEmpty() || _child->size().isEmpty()) return;
  auto paintChild = [this](PaintingContext& c, QPointF o) {
    // The child paints at the offset the inner callback receives, not at the outer one.
    c.pushTransform(needsCompositing(), o, fitTransform(), [this](PaintingContext& c2, QPointF o2) { c2.paintChild(*_child, o2); });
  };
  // The clip goes outside the transform, so its rectangle stays in this box's unscaled
  // coordinates.
  if (_clip != Clip::none)
    context.pushClipRect(needsCompositing(), offset, QRectF(QPointF(), size()), paintChild, _clip);
  else
    paintChild(context, offset);
}

}  // namespace tk
