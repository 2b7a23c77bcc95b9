// The drawing of the container route: the frame between the closed element and the full page.
#include "app/tavik_ui/routes/open_container.h"

#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/paint.h"
#include "toolkit/rendering/object.h"

#include <cmath>

namespace tavik {

namespace {

// Multiplies both axes of the four corners. The result is built positionally, so the order top
// left, top right, bottom left, bottom right has to match the fields of tk::BorderRadius.
tk::BorderRadius scaled(const tk::BorderRadius& r, double s) {
  auto one = [s](tk::Radius x) { return tk::Radius{x.x * s, x.y * s}; };
  return {one(r.topLeft), one(r.topRight), one(r.bottomLeft), one(r.bottomRight)};
}

// Not clamped: a t outside 0 to 1 runs on past a or b along the same line.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

QRectF centred(QPointF c, double w, double h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); }

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
  return QRectF(QPointF(lerp(a.left(), b.left(), t), lerp(a.top(), b.top(), t)),
                QPointF(lerp(a.right(), b.right(), t), lerp(a.bottom(), b.bottom(), t)));
}

tk::Paint fillOf(QColor c) {
  tk::Paint p;
  p.color = c;
  return p;
}

}  // namespace

// Shifts this frame by the difference between two others, weighted by t. At t = 0 it returns this
// frame as it is; at t = 1 a frame equal to `from` becomes `to`. With a left edge of 10 here and
// in `from`, 14 in `to` and t = 0.5, the result is 12.
_ZoomFrame _ZoomFrame::movedBy(const _ZoomFrame& from, const _ZoomFrame& to, double t) const {
  auto plus = [&](tk::Radius a, tk::Radius f, tk::Radius o) {
    return tk::Radius{a.x + (o.x - f.x) * t, a.y + (o.y - f.y) * t};
  };
  _ZoomFrame out;
  out.rect = QRectF(QPointF(rect.left() + (to.rect.left() - from.rect.left()) * t,
                            rect.top() + (to.rect.top() - from.rect.top()) * t),
                    QPointF(rect.right() + (to.rect.right() - from.rect.right()) * t,
                            rect.bottom() + (to.rect.bottom() - from.rect.bottom()) * t));
  out.radius = {plus(radius.topLeft, from.radius.topLeft, to.radius.topLeft),
                plus(radius.topRight, from.radius.topRight, to.radius.topRight),
                plus(radius.bottomLeft, from.radius.bottomLeft, to.radius.bottomLeft),
                plus(radius.bottomRight, from.radius.bottomRight, to.radius.bottomRight)};
  out.shadowBlur = shadowBlur + (to.shadowBlur - from.shadowBlur) * t;
  out.shadowDrop = shadowDrop + (to.shadowDrop - from.shadowDrop) * t;
  return out;
}

// ---- _ContainerTransition

_ContainerTransition::_ContainerTransition(_OpenContainerRoute* route, QColor color, QColor settledColor,
                                           tk::WidgetRef closed, tk::WidgetRef open)
    : tk::MultiChildRenderObjectWidget({}), route(route), color(color), settledColor(settledColor),
      hasClosed(closed != nullptr) {
  // Always two slots, so the open page keeps its place (and state) when the element comes and goes.
  children = {closed ? std::move(closed) : tk::make<tk::SizedBox>(0.0, 0.0), std::move(open)};
}

// Goes through updateRenderObject so that a new object and a reused one get their properties the
// same way. Listening starts later, in attach, because setRoute subscribes only when attached.
std::unique_ptr<tk::RenderObject> _ContainerTransition::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderContainerTransition>();
  updateRenderObject(context, *r);
  return r;
}

void _ContainerTransition::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderContainerTransition&>(ro);
  r.setRoute(route);
  r.setColor(color);
  r.setSettledColor(settledColor);
  // The shadow is drawn in the light theme alone.
  r.setCastsShadow(Theme::of(context)->colorScheme.brightness == tk::Brightness::light);
  r.setTextDirection(tk::Directionality::maybeOf(context).value_or(tk::TextDirection::ltr));
  r.setHasClosed(hasClosed);
  // A new measurement comes with a rebuild.
  r.markNeedsLayout();
}

// ---- _RenderContainerTransition: properties and listening

_RenderContainerTransition::~_RenderContainerTransition() {
  // The listeners capture this object, so they have to be gone before it is.
  unlisten();
  dropLayers();
}

// Unlistens before the swap and listens after it, since listen reads everything from the new
// route. Beside the pointer only a weak reference is kept, so this object does not prolong the
// route's life.
void _RenderContainerTransition::setRoute(_OpenContainerRoute* route) {
  if (route == _route) return;
  if (_attached) unlisten();
  _route = route;
  _routeAlive = route ? route->weak_from_this() : std::weak_ptr<tk::Route>();
  if (_attached) listen();
  markNeedsPaint();
}

// These setters skip an equal value and otherwise ask for a repaint, not a layout: none of the
// fields they set is read by performLayout.
#define TAVIK_CONTAINER_SETTER(Name, Type, field) \
  void _RenderContainerTransition::Name(Type v) {  \
    if (field == v) return;                        \
    field = v;                                     \
    markNeedsPaint();                              \
  }
TAVIK_CONTAINER_SETTER(setColor, QColor, _color)
TAVIK_CONTAINER_SETTER(setSettledColor, QColor, _settledColor)
TAVIK_CONTAINER_SETTER(setCastsShadow, bool, _castsShadow)
TAVIK_CONTAINER_SETTER(setTextDirection, tk::TextDirection, _textDirection)
#undef TAVIK_CONTAINER_SETTER

void _RenderContainerTransition::setHasClosed(bool b) {
  // Needs layout rather than paint, because the size given to the first slot depends on whether
  // there is a closed element.
  if (b == _hasClosed) return;
  _hasClosed = b;
  markNeedsLayout();
}

void _RenderContainerTransition::attach(tk::PipelineOwner* owner) {
  tk::RenderBoxContainer::attach(owner);
  _attached = true;
  listen();
}

void _RenderContainerTransition::detach() {
  unlisten();
  _attached = false;
  tk::RenderBoxContainer::detach();
}

// A nonzero _valueId means already subscribed, so a second call adds nothing. The animation and
// the drag offset are kept in members so that unlisten removes the ids from the very objects that
// issued them, whatever the route returns by then.
void _RenderContainerTransition::listen() {
  if (!route() || _valueId) return;
  // Starts from the present visibility, so that handleChange reports only a real change to
  // semantics.
  _openVisible = route()->openOpacity() > 0;
  _animation = route()->animation();
  _valueId = _animation->addListener([this] { handleChange(); });
  _statusId = _animation->addStatusListener([this](tk::AnimationStatus s) { handleStatus(s); });
  _dragOffset = route()->dragOffset();
  _offsetId = _dragOffset->addListener([this] { handleChange(); });
}

// May be called repeatedly, as detach and then the destructor do: once the ids are zero it returns
// at once.
void _RenderContainerTransition::unlisten() {
  if (!_valueId) return;
  _animation->removeListener(_valueId);
  _animation->removeStatusListener(_statusId);
  if (_dragOffset) _dragOffset->removeListener(_offsetId);
  _dragOffset.reset();
  _valueId = _statusId = _offsetId = 0;
  _animation.reset();
}

// The cut is taken before the repaint is requested, because frame() needs it from the first
// closing frame on.
void _RenderContainerTransition::handleStatus(tk::AnimationStatus s) {
  if (s == tk::AnimationStatus::reverse) cutOpening();
  handleChange();
}

// A tick of the animation or the drag costs a repaint; semantics are updated only when the open
// page changes between invisible and visible.
void _RenderContainerTransition::handleChange() {
  markNeedsPaint();
  const bool visible = route() && route()->openOpacity() > 0;
  if (visible != _openVisible) {
    _openVisible = visible;
    markNeedsSemanticsUpdate();
  }
}

// Remembers where an unfinished opening was turned back. Opening and closing follow different
// curves, and frame() uses the two stored frames to pass from one to the other without a jump.
void _RenderContainerTransition::cutOpening() {
  _cut.reset();
  // A dismissal has its own frame formula and needs no cut; without a size no frame can be worked
  // out.
  if (!route() || !hasSize() || route()->dismissal()) return;
  const double p = route()->animation()->value();
  // At 0 and 1 both curves give the same frame, so there is nothing to bridge. Excluding 0 also
  // keeps the division by progress in frame() valid.
  if (!(p > 0 && p < 1)) return;
  _cut = Cut{p, closingFrame(p), openingFrame(p)};
}

void _RenderContainerTransition::dropLayers() {
  _clipLayer.reset();
  _openTransformLayer.reset();
  _openOpacityLayer.reset();
  _closedTransformLayer.reset();
  _closedOpacityLayer.reset();
}

int _RenderContainerTransition::retainedLayers() const {
  return bool(_clipLayer) + bool(_openTransformLayer) + bool(_openOpacityLayer) + bool(_closedTransformLayer) +
         bool(_closedOpacityLayer);
}

// ---- layout

void _RenderContainerTransition::performLayout() {
  // Takes all the space offered, whatever the children measure; the zoom happens in paint and
  // leaves layout alone.
  setSize(boxConstraints().biggest());
  if (tk::RenderBox* closed = closedChild()) {
    // The element is laid out at its measured size, not at the size it has in the current frame;
    // closedTransform scales it when painting. Without a measurement it gets an empty size.
    const std::optional<QRectF> r = route() ? route()->closedRect()->value() : std::nullopt;
    closed->layoutBox(tk::BoxConstraints::tight(r ? r->size() : QSizeF()));
  } else if (_children.size() > 1) {
    // The placeholder in the first slot is still laid out, at zero size, so that no child is left
    // without a layout.
    _children[0]->layoutBox(tk::BoxConstraints::tight(QSizeF()));
  }
  if (tk::RenderBox* open = openChild()) open->layoutBox(tk::BoxConstraints::tight(size()));
}

// ---- frames

_RenderContainerTransition::Ends _RenderContainerTransition::ends() const {
  // The two ends of the zoom in this object's coordinates. With no closed rectangle known, both
  // ends are the full page and the frame does not change size.
  Ends e;
  e.open = QRectF(QPointF(), size());
  const std::optional<QRectF> in = route() ? route()->closedRectIn(size()) : std::nullopt;
  e.closed = in.value_or(e.open);
  e.closedRadius = route() ? route()->closedRadius : tk::BorderRadius{};
  // The measured width is the unshrunk one. If the element measured 200 wide and now appears 180
  // wide, a radius of 16 becomes 14.4.
  const std::optional<QRectF> measured = route() ? route()->closedRect()->value() : std::nullopt;
  // The radius shrinks with the receding source page.
  if (measured && measured->width() > 0) e.closedRadius = scaled(e.closedRadius, e.closed.width() / measured->width());
  return e;
}

// Treats the frame as a page-wide sheet whose height grows, then shrinks the whole sheet by s. For
// a closed 100 x 50 and a page of 400 x 800, r is 0.25; at x = 0.5, s is 0.625 and the sheet is
// 500 high, so the frame is 250 x 312.5. closingFrame gives 250 x 425 there: centre and width
// agree, the height does not.
_ZoomFrame _RenderContainerTransition::openingFrame(double x) const {
  const Ends e = ends();
  const QRectF& c = e.closed;
  const QRectF& o = e.open;
  // The formulas below divide by both widths. Written as a negated comparison, the test turns away
  // NaN as well as zero.
  if (!(c.width() > 0) || !(o.width() > 0)) return closingFrame(x);
  const double r = c.width() / o.width();
  const double s = r + (1 - r) * x;
  const QPointF centre = c.center() + (o.center() - c.center()) * x;
  const double h = c.height() / r + (o.height() - c.height() / r) * x;
  _ZoomFrame f;
  f.rect = centred(centre, o.width() * s, h * s);
  // Radius and shadow are first enlarged by 1 / r to sheet units, then shrunk by s. At x = 0, s
  // equals r and the closed values come out exactly: the plain radius, blur 3 and drop -3.
  f.radius = scaled(scaled(e.closedRadius, 1 / r), (1 - x) * s);
  f.shadowBlur = (3 / r + (40 - 3 / r) * x) * s;
  f.shadowDrop = (-3 / r + (10 + 3 / r) * x) * s;
  return f;
}

// Moves the four edges in straight lines. Progress is clamped for the radius only, so an overshoot
// cannot make it negative, while rectangle and shadow run on. Blur goes from 3 to 40 and drop from
// -3 to 10, the same ends as in openingFrame.
_ZoomFrame _RenderContainerTransition::closingFrame(double x) const {
  const Ends e = ends();
  _ZoomFrame f;
  f.rect = lerpRect(e.closed, e.open, x);
  f.radius = scaled(e.closedRadius, 1 - std::clamp(x, 0.0, 1.0));
  f.shadowBlur = 3 + 37 * x;
  f.shadowDrop = -3 + 13 * x;
  return f;
}

// Dereferences the route unchecked, which frame() has tested before calling. The radius keeps its
// default, and the shadow is that of the fully open frame times the drag's scale.
_ZoomFrame _RenderContainerTransition::draggedFrame() const {
  const _OpenContainerRoute::Placement p = route()->draggedTransform(size(), _textDirection);
  _ZoomFrame f;
  f.rect = centred(p.center, size().width() * p.scale, size().height() * p.scale);
  f.shadowBlur = 40 * p.scale;
  f.shadowDrop = 10 * p.scale;
  return f;
}

// The same sheet as in openingFrame, but centre and scale come from the drag, while progress
// drives height, radius and shadow. With a closed 100 x 50 on a 400 x 800 page, x = 0.5 and scale
// 0.8 give 320 x 400; x = 0 and scale 0.25 give the closed 100 x 50.
_ZoomFrame _RenderContainerTransition::dismissalFrame(const _DragDismiss& d) const {
  const Ends e = ends();
  const double x = route()->animation()->value();
  const double w = size().width(), H = size().height();
  const double r = e.closed.width() > 0 && w > 0 ? e.closed.width() / w : 1;
  const double b = d.scale();
  const double ch = e.closed.height() / r;
  _ZoomFrame f;
  f.rect = centred(d.center(), w * b, (ch + (H - ch) * x) * b);
  f.radius = scaled(scaled(e.closedRadius, 1 / r), (1 - x) * b);
  f.shadowBlur = (3 / r + (40 - 3 / r) * x) * b;
  f.shadowDrop = (-3 / r + (10 + 3 / r) * x) * b;
  return f;
}

// Chooses the formula for the moment; no value means the page is at rest and fills the whole area.
// A dismissal goes before a back drag, and both go before the running animation. Paint, hit
// testing and applyPaintTransform all ask here, so they agree on the geometry.
std::optional<_ZoomFrame> _RenderContainerTransition::frame() const {
  if (!route() || !route()->animation() || route()->settled()) return std::nullopt;
  if (const _DragDismiss* d = route()->dismissal()) return dismissalFrame(*d);
  if (route()->dragBackActive()) return draggedFrame();
  const double x = route()->animation()->value();
  if (route()->animation()->status() != tk::AnimationStatus::reverse) return openingFrame(x);
  const _ZoomFrame closing = closingFrame(x);
  if (!_cut) return closing;
  // At the moment of the cut the weight is 1 and the result is the opening frame itself; it falls
  // to 0 as the route closes. With a cut at 0.4 and x now 0.1, a quarter of the difference
  // remains.
  return closing.movedBy(_cut->closing, _cut->opening, x / _cut->progress);
}

// Scales by width alone so that the element keeps its proportions; whatever is taller than the
// frame is cut by the clip in paint.
std::optional<QTransform> _RenderContainerTransition::closedTransform(const QRectF& frame) const {
  const std::optional<QRectF> measured = route() ? route()->closedRect()->value() : std::nullopt;
  if (!measured || !(measured->width() > 0)) return std::nullopt;
  const double s = frame.width() / measured->width();
  return QTransform(s, 0, 0, s, frame.left(), frame.top());
}

// The page counterpart, measured against the full width: a 250 wide frame on a 400 wide page
// scales the content by 0.625. A zero width falls back to scale 1.
QTransform _RenderContainerTransition::childTransform(const QRectF& frame) const {
  const double w = size().width();
  const double s = w > 0 ? frame.width() / w : 1;
  return QTransform(s, 0, 0, s, frame.left(), frame.top());
}

// ---- paint

void _RenderContainerTransition::paint(tk::PaintingContext& context, QPointF offset) {
  const std::optional<_ZoomFrame> f = frame();
  if (!f) {
    // At rest the page is painted without clip, transform or opacity, so the layers kept for reuse
    // are let go.
    dropLayers();
    context.canvas().drawRect(QRectF(offset, size()), fillOf(_settledColor));
    if (tk::RenderBox* open = openChild()) context.paintChild(*open, offset);
    return;
  }
  const double x = route()->animation()->value();
  // Has to come before the clip is pushed, since the shadow lies outside the frame and would be
  // cut away.
  if (_castsShadow) paintShadow(context.canvas(), offset, *f, x);
  QColor fill = _color;
  fill.setAlphaF(float(fill.alphaF() * std::clamp(x, 0.0, 1.0)));
  const bool reverse = route()->animation()->status() == tk::AnimationStatus::reverse;
  const double openA = route()->openOpacity(), closedA = route()->closedOpacity();
  auto inside = [this, f = *f, fill, reverse, openA, closedA](tk::PaintingContext& cx, QPointF o) {
    cx.canvas().drawRect(f.rect.translated(o), fillOf(fill));
    // The arriving one is on top.
    if (reverse) {
      paintOpen(cx, o, f, openA);
      paintClosed(cx, o, f, closedA);
    } else {
      paintClosed(cx, o, f, closedA);
      paintOpen(cx, o, f, openA);
    }
  };
  // Both branches hand the previous layer back and store the returned one in the same member, so a
  // change from rounded to square needs no extra cleanup.
  if (f->radius.isZero())
    _clipLayer = context.pushClipRect(needsCompositing(), offset, f->rect, inside, tk::Clip::antiAlias, _clipLayer);
  else
    _clipLayer = context.pushClipPath(needsCompositing(), offset, f->rect, tk::superellipsePath(tk::RRect(f->rect, f->radius)),
                                      inside, tk::Clip::antiAlias, _clipLayer);
}

void _RenderContainerTransition::paintClosed(tk::PaintingContext& context, QPointF offset, const _ZoomFrame& f,
                                             double a) {
  tk::RenderBox* closed = closedChild();
  const std::optional<QTransform> t = closedTransform(f.rect);
  // With nothing to show, both layers are released rather than kept from an earlier frame.
  if (!closed || !t || a == 0) {
    _closedTransformLayer.reset();
    _closedOpacityLayer.reset();
    return;
  }
  auto transformed = [this, closed, t = *t](tk::PaintingContext& cx, QPointF o) {
    _closedTransformLayer = cx.pushTransform(
        needsCompositing(), o, t, [closed](tk::PaintingContext& c, QPointF p) { c.paintChild(*closed, p); },
        _closedTransformLayer);
  };
  // Full opacity needs no opacity layer. Otherwise the fraction is turned into 0 to 255, so 0.5
  // becomes 128.
  if (a == 1) {
    _closedOpacityLayer.reset();
    transformed(context, offset);
    return;
  }
  _closedOpacityLayer = context.pushOpacity(offset, int(std::round(a * 255)), transformed, _closedOpacityLayer);
}

void _RenderContainerTransition::paintOpen(tk::PaintingContext& context, QPointF offset, const _ZoomFrame& f,
                                           double a) {
  tk::RenderBox* open = openChild();
  if (!open || a == 0) {
    _openTransformLayer.reset();
    _openOpacityLayer.reset();
    return;
  }
  // The backdrop is drawn in frame coordinates, outside the transform but inside the opacity, so
  // it fades together with the page.
  auto page = [this, open, f](tk::PaintingContext& cx, QPointF o) {
    // The page's own backdrop.
    cx.canvas().drawRect(f.rect.translated(o), fillOf(_color));
    _openTransformLayer = cx.pushTransform(
        needsCompositing(), o, childTransform(f.rect), [open](tk::PaintingContext& c, QPointF p) { c.paintChild(*open, p); },
        _openTransformLayer);
  };
  if (a == 1) {
    _openOpacityLayer.reset();
    page(context, offset);
    return;
  }
  _openOpacityLayer = context.pushOpacity(offset, int(std::round(a * 255)), page, _openOpacityLayer);
}

void _RenderContainerTransition::paintShadow(tk::Canvas& canvas, QPointF offset, const _ZoomFrame& f, double x) const {
  if (x <= 0) return;
  const QRectF r = f.rect.translated(offset);
  const QRectF d = r.translated(0, f.shadowDrop);
  // A Gaussian blur has all but vanished three sigmas out, so this margin holds the whole shadow:
  // sigma 40 gives 120 on each side.
  const double grow = 3 * f.shadowBlur;
  // Only outside the frame itself.
  QPainterPath clip;
  // With the odd-even rule a point inside both the large rectangle and the frame shape counts
  // twice and drops out. Without it the shadow would show through a frame whose fill is still
  // translucent.
  clip.setFillRule(Qt::OddEvenFill);
  clip.addRect(d.adjusted(-grow, -grow, grow, grow));
  clip.addPath(tk::superellipsePath(tk::RRect(r, f.radius)));
  canvas.save();
  canvas.clipPath(clip, true);
  QColor black(Qt::black);
  black.setAlphaF(float(std::clamp(0.4 * x, 0.0, 1.0)));
  tk::Paint paint = fillOf(black);
  paint.maskBlurSigma = std::max(0.0, f.shadowBlur);
  canvas.drawPath(tk::superellipsePath(tk::RRect(d, f.radius)), paint);
  canvas.restore();
}

// ---- hits and transforms

bool _RenderContainerTransition::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  // Works on the zoomed frame, so a touch beside it misses. The closed element is never hit; the
  // open page is, unless its opacity is zero.
  const std::optional<_ZoomFrame> f = frame();
  if (f && !f->rect.contains(position)) return false;
  tk::RenderBox* open = openChild();
  if (!open || !route() || route()->openOpacity() == 0) return false;
  if (!f) return open->hitTest(result, position);
  return result.addWithPaintTransform(childTransform(f->rect), position,
                                      [open](tk::BoxHitTestResult& r, QPointF p) { return open->hitTest(r, p); });
}

void _RenderContainerTransition::applyPaintTransform(const tk::RenderObject& child, QTransform& transform) const {
  // While measuring at rest, children report their places as if no zoom were running.
  if (isMeasuringAtRest()) return;
  const std::optional<_ZoomFrame> f = frame();
  if (!f) return;
  if (&child == openChild()) {
    // In Qt the left operand applies first: a point goes through what has been gathered so far,
    // then through the zoom.
    transform = transform * childTransform(f->rect);
  } else if (&child == closedChild()) {
    if (const std::optional<QTransform> t = closedTransform(f->rect)) transform = transform * *t;
  }
}

}  // namespace tavik
