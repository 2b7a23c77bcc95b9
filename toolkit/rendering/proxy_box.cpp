/*
 * Implements render boxes that wrap at most one child and change how it is sized, painted or hit
 * tested. Setters compare the new value with the held one, then ask for the work the change calls
 * for: layout, paint, or an update of the compositing bits. Layout and its dry counterpart work
 * from the same constraints, so that a measured size agrees with the real one. The painting
 * effects hand the layer kept from the last paint back to the context or fill it again, then store
 * the result with setLayer, and several paint the child directly when the effect would change
 * nothing.
 */
#include "toolkit/rendering/proxy_box.h"

#include <cmath>

namespace tk {

// ---------------------------------------------------------------- constrained

void RenderConstrainedBox::setAdditionalConstraints(const BoxConstraints& c) {
  if (c == _additional) return;
  _additional = c;
  markNeedsLayout();
}

void RenderConstrainedBox::performLayout() {
  const BoxConstraints c = _additional.enforce(boxConstraints());
  if (_child) {
    // The child's size is read on the next line, so this layout passes true, unlike the offstage
    // one, which ignores that size.
    _child->layoutBox(c, true);
    setSize(_child->size());
  } else {
    setSize(c.constrain(QSizeF(0, 0)));
  }
}

QSizeF RenderConstrainedBox::computeDryLayout(const BoxConstraints& c) {
  const BoxConstraints e = _additional.enforce(c);
  return _child ? _child->getDryLayout(e) : e.constrain(QSizeF(0, 0));
}

double RenderConstrainedBox::computeIntrinsic(Intrinsic kind, double extent) {
  const BoxConstraints& a = _additional;
  if (isWidth(kind)) {
    // A finite tight width settles the answer without asking the child, which saves a walk through
    // the subtree. Otherwise the child's width is fitted to the limits: with a minimum of 80 and
    // no maximum, a child that reports 50 gives 80.
    if (a.hasBoundedWidth() && a.hasTightWidth()) return a.minWidth;
    const double w = childIntrinsic(kind, extent);
    return a.hasBoundedWidth() ? a.constrainWidth(w) : std::max(w, a.minWidth);
  }
  if (a.hasBoundedHeight() && a.hasTightHeight()) return a.minHeight;
  const double h = childIntrinsic(kind, extent);
  return a.hasBoundedHeight() ? a.constrainHeight(h) : std::max(h, a.minHeight);
}

// ---------------------------------------------------------------- intrinsic width

namespace {
// Rounds up to a whole number of steps: 130 with a step of 56 gives ceil(2.32) = 3 steps, so 168.
// A missing, zero or negative step leaves the value as it is, which also keeps the division from
// meeting zero.
double applyStep(double v, std::optional<double> step) {
  if (!step || *step <= 0) return v;
  return std::ceil(v / *step) * *step;
}
}  // namespace

void RenderIntrinsicWidth::setStepWidth(std::optional<double> s) {
  if (s == _stepWidth) return;
  _stepWidth = s;
  markNeedsLayout();
}
void RenderIntrinsicWidth::setStepHeight(std::optional<double> s) {
  if (s == _stepHeight) return;
  _stepHeight = s;
  markNeedsLayout();
}

double RenderIntrinsicWidth::computeMaxIntrinsicWidth(double h) {
  return _child ? applyStep(_child->getMaxIntrinsicWidth(h), _stepWidth) : 0;
}

// Shared by the real and the dry layout, so a change here reaches both. Width must be settled
// before height: the height is measured at r.maxWidth, which by then reflects the width chosen for
// the child. A width that is already tight is kept, and without a height step the height
// constraints pass through as they came.
BoxConstraints RenderIntrinsicWidth::childConstraints(const BoxConstraints& c) {
  BoxConstraints r = c;
  if (!_child) return r;
  if (!r.hasTightWidth()) {
    const double w = _child->getMaxIntrinsicWidth(r.maxHeight);
    r = r.tighten(applyStep(w, _stepWidth), std::nullopt);
  }
  if (_stepHeight) {
    const double h = _child->getMaxIntrinsicHeight(r.maxWidth);
    r = r.tighten(std::nullopt, applyStep(h, _stepHeight));
  }
  return r;
}

void RenderIntrinsicWidth::performLayout() {
  if (!_child) {
    setSize(boxConstraints().smallest());
    return;
  }
  _child->layoutBox(childConstraints(boxConstraints()), true);
  setSize(_child->size());
}

QSizeF RenderIntrinsicWidth::computeDryLayout(const BoxConstraints& c) {
  return _child ? _child->getDryLayout(childConstraints(c)) : c.smallest();
}

// ---------------------------------------------------------------- offstage

void RenderOffstage::setOffstage(bool o) {
  if (o == _offstage) return;
  _offstage = o;
  markNeedsLayoutForSizedByParentChange();
}

void RenderOffstage::performLayout() {
  if (_offstage) {
    setSize(boxConstraints().smallest());
    // While offstage the child is still laid out, under the full incoming constraints, though this
    // box takes the smallest size and neither paints the child nor lets it be hit.
    if (_child) _child->layoutBox(boxConstraints());
  } else {
    RenderProxyBox::performLayout();
  }
}

bool RenderOffstage::hitTest(BoxHitTestResult& result, QPointF position) {
  return !_offstage && RenderProxyBox::hitTest(result, position);
}

void RenderOffstage::paint(PaintingContext& context, QPointF offset) {
  if (!_offstage) RenderProxyBox::paint(context, offset);
}

// ---------------------------------------------------------------- opacity

void RenderOpacity::setOpacity(double o) {
  if (o == _opacity) return;
  // Both values depend on the state before the assignment, so they must be read first. A change of
  // opacity too small to alter the alpha asks for no repaint.
  const bool wasComposited = alwaysNeedsCompositing();
  const int oldAlpha = alpha();
  _opacity = o;
  if (wasComposited != alwaysNeedsCompositing()) markNeedsCompositingBitsUpdate();
  if (oldAlpha != alpha()) markNeedsPaint();
}

void RenderOpacity::paint(PaintingContext& context, QPointF offset) {
  if (!_child) return;
  const int a = alpha();
  // The two ends need no opacity layer: at 0 nothing is drawn, at 255 the child paints straight
  // into the context. In both cases the kept layer is let go.
  if (a == 0) {
    setLayer(nullptr);
    return;
  }
  if (a == 255) {
    setLayer(nullptr);
    context.paintChild(*_child, offset);
    return;
  }
  setLayer(context.pushOpacity(offset, a, [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, layer()));
}

void RenderAnimatedOpacity::setOpacity(AnimationRef<double> o) {
  if (o == _opacity) return;
  // The old subscription ends before its animation is replaced. A new one is taken only while
  // attached; otherwise attach() takes it later.
  _listener.reset();
  _opacity = std::move(o);
  if (attached() && _opacity) _listener = _opacity->listen([this] { update(); });
  update();
}

void RenderAnimatedOpacity::attach(PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  if (_opacity && !_listener) _listener = _opacity->listen([this] { update(); });
  // The animation may have moved while the box was detached and not listening, so its present
  // value is read again here.
  update();
}

void RenderAnimatedOpacity::detach() {
  _listener.reset();
  RenderProxyBox::detach();
}

// Runs on every tick of the animation and works in whole alpha steps, so ticks that land on the
// same step cost no repaint. A value of 0.5 gives 127.5, rounded to 128; values outside 0 to 1 are
// clamped first, and without an animation the child is fully opaque.
void RenderAnimatedOpacity::update() {
  const int a = _opacity ? int(std::lround(std::clamp(_opacity->value(), 0.0, 1.0) * 255)) : 255;
  if (a == _alpha) return;
  const bool was = alwaysNeedsCompositing();
  _alpha = a;
  if (was != alwaysNeedsCompositing()) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderAnimatedOpacity::paint(PaintingContext& context, QPointF offset) {
  if (!_child || _alpha == 0) return;
  if (_alpha == 255) {
    setLayer(nullptr);
    context.paintChild(*_child, offset);
    return;
  }
  setLayer(context.pushOpacity(offset, _alpha, [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, layer()));
}

// ---------------------------------------------------------------- transform

void RenderTransform::setTransform(const QTransform& t) {
  if (t == _transform) return;
  _transform = t;
  markNeedsPaint();
}
void RenderTransform::setOrigin(std::optional<QPointF> o) {
  if (o == _origin) return;
  _origin = o;
  markNeedsPaint();
}
void RenderTransform::setAlignment(std::optional<Alignment> a) {
  if (a == _alignment) return;
  _alignment = a;
  markNeedsPaint();
}

// Applies the transform about a pivot, the origin plus the aligned point of the box. QTransform
// applies the left factor first: the pivot is moved to zero, the transform is applied, and the
// pivot is moved back. With a pivot of (10, 10) and a scale of 2, the point (10, 10) stays put and
// (15, 10) goes to (20, 10). The alignment depends on size(), so the box must be laid out before
// this is called.
QTransform RenderTransform::effectiveTransform() const {
  QPointF o = _origin.value_or(QPointF());
  if (_alignment) o += _alignment->alongSize(size());
  if (o.isNull()) return _transform;
  return QTransform::fromTranslate(-o.x(), -o.y()) * _transform * QTransform::fromTranslate(o.x(), o.y());
}

bool RenderTransform::hitTest(BoxHitTestResult& result, QPointF position) {
  // The transformed child may lie outside this box's own rectangle.
  if (!_child) return false;
  if (!_transformHitTests) return RenderProxyBox::hitTest(result, position);
  return result.addWithPaintTransform(effectiveTransform(), position, [this](BoxHitTestResult& r, QPointF p) {
    if (!_child->hitTest(r, p)) return false;
    // This box joins the result only after the child has been hit, and so comes behind it in the
    // list. A miss on the child is a miss for the box as well.
    return true;
  }) && (result.add(this), true);
}

void RenderTransform::paint(PaintingContext& context, QPointF offset) {
  if (!_child) return;
  const QTransform t = effectiveTransform();
  if (t.isIdentity()) {
    setLayer(nullptr);
    context.paintChild(*_child, offset);
    return;
  }
  if (!t.isInvertible()) return;
  setLayer(context.pushTransform(needsCompositing(), offset, t,
                                 [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, layer()));
}

void RenderTransform::applyPaintTransform(const RenderObject&, QTransform& t) const {
  t = t * effectiveTransform();
}

// ---------------------------------------------------------------- clip

void RenderClip::setBorderRadius(const BorderRadius& r) {
  if (r == _radius) return;
  _radius = r;
  markNeedsPaint();
}
void RenderClip::setClipBehavior(Clip c) {
  if (c == _behavior) return;
  _behavior = c;
  markNeedsPaint();
}
void RenderClip::setClipper(std::function<QPainterPath(QSizeF)> clipper) {
  // Only a path clip draws with its clipper. A clipper is made anew with each build and cannot be
  // compared: the paths it gives at the present size are (a change of size repaints through the
  // layout).
  const bool same =
      _kind != Kind::path || (_clipper && clipper && hasSize() && clipper(size()) == _clipper(size()));
  // Stored even when the two paths match, because the new clipper may give a different path at
  // another size.
  _clipper = std::move(clipper);
  if (!same) markNeedsPaint();
}

// The outline is in the box's own coordinates, starting at zero. A path clip without a clipper
// falls back to the whole rectangle.
QPainterPath RenderClip::clipPath() const {
  const QRectF r(QPointF(), size());
  QPainterPath p;
  switch (_kind) {
    case Kind::rect: p.addRect(r); break;
    case Kind::rrect: return RRect(r, _radius).toPath();
    case Kind::superellipse: return superellipsePath(RRect(r, _radius));
    case Kind::oval: p.addEllipse(r); break;
    case Kind::path: return _clipper ? _clipper(size()) : [&] { QPainterPath q; q.addRect(r); return q; }();
  }
  return p;
}

bool RenderClip::hitTest(BoxHitTestResult& result, QPointF position) {
  // Points cut away by the clip must not reach the child: in a 100 by 100 oval, (2, 2) is inside
  // the box but outside the shape, so it misses. A rectangular clip adds no test here, and with
  // Clip::none the shape is ignored.
  if (_behavior != Clip::none) {
    if (_kind == Kind::rrect) {
      if (!RRect(QRectF(QPointF(), size()), _radius).contains(position)) return false;
    } else if (_kind != Kind::rect && !clipPath().contains(position)) {
      return false;
    }
  }
  return RenderProxyBox::hitTest(result, position);
}

void RenderClip::paint(PaintingContext& context, QPointF offset) {
  if (!_child) return;
  if (_behavior == Clip::none) {
    setLayer(nullptr);
    context.paintChild(*_child, offset);
    return;
  }
  // The clip shapes stay in local coordinates and the offset is passed beside them; adding it to
  // the rectangle too would count it twice.
  const QRectF r(QPointF(), size());
  auto painter = [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); };
  switch (_kind) {
    case Kind::rect: setLayer(context.pushClipRect(needsCompositing(), offset, r, painter, _behavior, layer())); break;
    case Kind::rrect:
      setLayer(context.pushClipRRect(needsCompositing(), offset, r, RRect(r, _radius), painter, _behavior, layer()));
      break;
    default: setLayer(context.pushClipPath(needsCompositing(), offset, r, clipPath(), painter, _behavior, layer())); break;
  }
}

// ---------------------------------------------------------------- decorated

void RenderDecoratedBox::setDecoration(const BoxDecoration& d) {
  if (d == _decoration) return;
  _decoration = d;
  markNeedsPaint();
}
void RenderDecoratedBox::setPosition(DecorationPosition p) {
  if (p == _position) return;
  _position = p;
  markNeedsPaint();
}

QRectF RenderDecoratedBox::paintBounds() const { return _decoration.paintOutsets().inflateRect(QRectF(QPointF(), size())); }

void RenderDecoratedBox::paint(PaintingContext& context, QPointF offset) {
  // Unlike the clip rectangles, this one includes the offset, because the decoration draws
  // directly on the context's canvas.
  const QRectF r(offset, size());
  if (_position == DecorationPosition::background) _decoration.paint(context.canvas(), r);
  RenderProxyBox::paint(context, offset);
  if (_position == DecorationPosition::foreground) _decoration.paint(context.canvas(), r);
}

// ---------------------------------------------------------------- custom paint

RenderCustomPaint::~RenderCustomPaint() { unlisten(); }

// Replaces either painter. The local reference keeps the old one alive until shouldRepaint has
// compared against it. That call is made only when both exist and have the same dynamic type, so
// an implementation can rely on being given its own type; a painter that appears, disappears or
// changes type repaints at once.
void RenderCustomPaint::swap(CustomPainterRef& slot, CustomPainterRef p) {
  CustomPainterRef old = std::move(slot);
  slot = std::move(p);
  // Named operands: typeid of a call's result would make clang warn that the call runs.
  const auto sameType = [](const auto& a, const auto& b) { return typeid(a) == typeid(b); };
  const bool repaint = !old || !slot || !sameType(*old, *slot) || slot->shouldRepaint(*old);
  if (attached()) {
    // Subscriptions follow the painters, so they are renewed even when no repaint is needed.
    // Otherwise the replaced painter's signal would go on driving this box and the new one's would
    // go unheard.
    unlisten();
    listen();
  }
  if (repaint) markNeedsPaint();
}

void RenderCustomPaint::setPainter(CustomPainterRef p) {
  if (p == _painter) return;
  swap(_painter, std::move(p));
}
void RenderCustomPaint::setForegroundPainter(CustomPainterRef p) {
  if (p == _foreground) return;
  swap(_foreground, std::move(p));
}
void RenderCustomPaint::setPreferredSize(QSizeF s) {
  if (s == _preferred) return;
  _preferred = s;
  markNeedsLayout();
}

void RenderCustomPaint::listen() {
  auto repaintOn = [this](const CustomPainterRef& painter) {
    return painter && painter->repaint ? painter->repaint->listen([this] { markNeedsPaint(); }) : ListenerHandle();
  };
  _l1 = repaintOn(_painter);
  _l2 = repaintOn(_foreground);
}
void RenderCustomPaint::unlisten() {
  _l1.reset();
  _l2.reset();
}
void RenderCustomPaint::attach(PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen();
}
void RenderCustomPaint::detach() {
  // Listeners go before the base detaches, so a repaint signal cannot mark a box that has left the
  // tree.
  unlisten();
  RenderProxyBox::detach();
}

void RenderCustomPaint::performLayout() {
  if (_child) {
    RenderProxyBox::performLayout();
  } else {
    setSize(boxConstraints().constrain(_preferred));
  }
}

QSizeF RenderCustomPaint::computeDryLayout(const BoxConstraints& c) {
  return _child ? RenderProxyBox::computeDryLayout(c) : c.constrain(_preferred);
}

// A background painter that gives no answer counts as hit, while in hitTestChildren() a foreground
// painter without an answer lets the test go on to the child. An overlay thus takes hits only by
// saying so.
bool RenderCustomPaint::hitTestSelf(QPointF p) {
  if (_painter) {
    auto h = _painter->hitTest(p);
    return h.value_or(true);
  }
  return false;
}

bool RenderCustomPaint::hitTestChildren(BoxHitTestResult& result, QPointF p) {
  if (_foreground && _foreground->hitTest(p).value_or(false)) return true;
  return RenderProxyBox::hitTestChildren(result, p);
}

void RenderCustomPaint::paint(PaintingContext& context, QPointF offset) {
  auto run = [&](CustomPainter& p) {
    Canvas& c = context.canvas();
    // Restoring to the recorded count also undoes saves the painter left open, so its clip or
    // transform cannot leak into what is drawn next. The painter itself draws from (0, 0),
    // whatever the box's offset.
    const int count = c.saveCount();
    c.save();
    if (offset != QPointF()) c.translate(offset.x(), offset.y());
    p.paint(c, size());
    c.restoreToCount(count);
  };
  if (_painter) run(*_painter);
  RenderProxyBox::paint(context, offset);
  if (_foreground) run(*_foreground);
}

// ---------------------------------------------------------------- boundaries and pointers

QImage RenderRepaintBoundary::toImage(double pixelRatio) const {
  // The cast gives null both for another kind of layer and for no layer at all, as before a first
  // paint; the caller then gets a null image.
  auto* l = dynamic_cast<OffsetLayer*>(layer().get());
  if (!l) return {};
  return l->toImage(QRectF(QPointF(), size()), pixelRatio);
}

bool RenderIgnorePointer::hitTest(BoxHitTestResult& result, QPointF position) {
  // Absorbing takes the hit for this box and never asks the child. Ignoring reports a miss
  // instead, leaving the position to whatever else is tested. When both are set, absorbing wins.
  if (_absorbing) {
    if (!QRectF(QPointF(), size()).contains(position)) return false;
    result.add(this);
    return true;
  }
  return !_ignoring && RenderProxyBox::hitTest(result, position);
}

RenderMouseRegion::RenderMouseRegion() { _behavior = HitTestBehavior::opaque; }

// ---------------------------------------------------------------- filters

void RenderFilter::setColorFilter(std::optional<ColorMatrix> m) {
  if (m == _matrix) return;
  _matrix = m;
  markNeedsPaint();
}
void RenderFilter::setBlurSigma(double s) {
  if (s == _sigma) return;
  _sigma = s;
  markNeedsPaint();
}
QRectF RenderFilter::paintBounds() const {
  // Blur spreads past the box, so the bounds grow by three sigmas on each side: a sigma of 4 turns
  // 100 by 50 into 124 by 74.
  return QRectF(QPointF(), size()).adjusted(-_sigma * 3, -_sigma * 3, _sigma * 3, _sigma * 3);
}
void RenderFilter::paint(PaintingContext& context, QPointF offset) {
  if (!_child) return;
  auto l = std::dynamic_pointer_cast<ImageFilterLayer>(layer());
  if (!l) l = std::make_shared<ImageFilterLayer>();
  l->setFilter(_sigma, _matrix);
  // The offset is carried by the layer, so the child is painted from zero; passing it to pushLayer
  // as well would move the child twice.
  l->setOffset(offset);
  context.pushLayer(l, [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, QPointF());
  setLayer(l);
}

void RenderBackdropFilter::setFilter(double blurSigma, std::optional<ColorMatrix> m) {
  if (blurSigma == _sigma && m == _matrix) return;
  _sigma = blurSigma;
  _matrix = m;
  markNeedsPaint();
}
void RenderBackdropFilter::paint(PaintingContext& context, QPointF offset) {
  auto l = std::dynamic_pointer_cast<BackdropFilterLayer>(layer());
  if (!l) l = std::make_shared<BackdropFilterLayer>();
  l->setFilter(_sigma, _matrix);
  // There is no early return without a child, since the filter works on what lies behind the box
  // and still applies when the box is empty.
  context.pushLayer(l, [this](PaintingContext& c, QPointF o) { if (_child) c.paintChild(*_child, o); }, offset);
  setLayer(l);
}

void RenderShaderMask::setShaderCallback(std::function<ShaderRef(const QRectF&)> cb) {
  // As a path clip's clipper: the callbacks cannot be compared, the shaders they give at the
  // present size can.
  bool same = false;
  if (_shader && cb && hasSize()) {
    const QRectF r(QPointF(), size());
    const ShaderRef before = _shader(r), after = cb(r);
    // Two missing shaders count as equal, and one missing shader as a change. Before the first
    // layout there is no size to compare at, so a repaint is asked for.
    same = before && after ? before->kind() == after->kind() && before->brush() == after->brush() : before == after;
  }
  _shader = std::move(cb);
  if (!same) markNeedsPaint();
}
void RenderShaderMask::setBlendMode(BlendMode m) {
  if (m == _mode) return;
  _mode = m;
  markNeedsPaint();
}
void RenderShaderMask::paint(PaintingContext& context, QPointF offset) {
  if (!_child) return;
  auto l = std::dynamic_pointer_cast<ShaderMaskLayer>(layer());
  if (!l) l = std::make_shared<ShaderMaskLayer>();
  const QRectF rect(offset, size());
  // The shader is made for the box in local coordinates, while the mask rectangle carries the
  // offset that places it.
  l->setMask(_shader ? _shader(QRectF(QPointF(), size())) : nullptr, rect, _mode);
  context.pushLayer(l, [this](PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, offset);
  setLayer(l);
}

}  // namespace tk
