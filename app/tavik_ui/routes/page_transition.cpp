/*
 * Draws a page as a card that slides in from the side and, when another page covers it, either
 * shifts aside or recedes under a dark scrim. The widget passes its animations, drag values and
 * flags to the render object, which listens to them while attached and repaints without a new
 * layout. Status alone decides between the resting path and the moving one; the moving geometry
 * comes from cardRect, which painting, hit testing and coordinate transforms share. While an
 * opaque card covers this one, painting is narrowed to the strip still in view. A setter that
 * replaces a listened object must unlisten before the swap and listen after it.
 */
#include "app/tavik_ui/routes/page_transition.h"

#include "app/tavik_ui/hct/color_scheme.h"
#include "app/tavik_ui/routes/card_motion.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/paint.h"
#include "toolkit/rendering/object.h"
#include "toolkit/widgets/media_query.h"

#include <cmath>

namespace tavik {

// One flag shared by all callers, returned by reference so that it can be set as well as read. It
// starts false and keeps its value until a caller changes it.
bool& detail::measuringAtRest() {
  static bool flag = false;
  return flag;
}

namespace {

tk::Paint fillOf(QColor c) {
  tk::Paint p;
  p.color = c;
  return p;
}

// Black at `alpha` drawn over `under`.
QColor underBlack(QColor under, double alpha) {
  // Painting black over a colour only darkens its channels by 1 - a: opaque white under 0.1
  // becomes 0.9 in each channel and stays opaque.
  const double a = std::clamp(alpha, 0.0, 1.0);
  QColor out;
  out.setRgbF(under.redF() * (1 - a), under.greenF() * (1 - a), under.blueF() * (1 - a),
              a + under.alphaF() * (1 - a));
  return out;
}

QColor blackAt(double alpha) {
  QColor c(Qt::black);
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  return c;
}

// The upper tail of the standard normal distribution at 0, ½, 1, 1½ and 2, then zero, as the
// alpha of a 4 % black: a soft edge without a blur.
const std::vector<QColor>& cardShadowColors() {
  // Built once, on first use. The six entries pair with the six stops in paintShadow, so the two
  // lists have to keep the same length.
  static const std::vector<QColor> colors = [] {
    std::vector<QColor> out;
    for (double tail : {0.5, 0.3085, 0.1587, 0.0668, 0.0228, 0.0}) out.push_back(blackAt(0.04 * tail));
    return out;
  }();
  return colors;
}

}  // namespace

// ---- _CardTransition

_CardTransition::_CardTransition(tk::AnimationRef<double> animation, tk::AnimationRef<double> secondaryAnimation,
                                 ObservableDouble overdrag, ObservableDouble coveringOverdrag, tk::BorderRadius radius,
                                 QColor fill, ObservableBool recedes, ObservableBool coveredByOpaque, bool glass,
                                 tk::WidgetRef child)
    : tk::SingleChildRenderObjectWidget(std::move(child)), animation(std::move(animation)),
      secondaryAnimation(std::move(secondaryAnimation)), overdrag(std::move(overdrag)),
      coveringOverdrag(std::move(coveringOverdrag)), radius(radius), fill(fill), recedes(std::move(recedes)),
      coveredByOpaque(std::move(coveredByOpaque)), glass(glass) {}

// The properties are set before attachment, when listen returns at once; attach makes the
// subscriptions.
std::unique_ptr<tk::RenderObject> _CardTransition::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderCardTransition>();
  updateRenderObject(context, *r);
  return r;
}

void _CardTransition::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderCardTransition&>(ro);
  const ColorScheme& scheme = Theme::of(context)->colorScheme;
  r.setAnimation(animation);
  r.setSecondaryAnimation(secondaryAnimation);
  r.setOverdrag(overdrag);
  r.setCoveringOverdrag(coveringOverdrag);
  r.setRadius(radius);
  r.setFill(fill);
  r.setRecedes(recedes);
  r.setCoveredByOpaque(coveredByOpaque);
  r.setGlass(glass);
  r.setSurfaceColor(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme));
  r.setBackdrop(scheme.surfaceContainerLowest);
  r.setLight(scheme.brightness == tk::Brightness::light);
  r.setTextDirection(tk::Directionality::of(context));
  // Needed by dx and uncoveredRegions to round positions to whole device pixels.
  r.setDevicePixelRatio(tk::MediaQuery::devicePixelRatioOf(context));
}

// ---- _RenderCardTransition: properties

_RenderCardTransition::~_RenderCardTransition() { unlisten(); }

// unlisten removes the stored ids from whatever _animation holds, so it must run before the
// assignment; afterwards the old animation would keep a listener that points at this object. The
// setters below follow the same order.
void _RenderCardTransition::setAnimation(tk::AnimationRef<double> a) {
  if (a == _animation) return;
  unlisten();
  _animation = std::move(a);
  listen();
  markNeedsPaint();
}

void _RenderCardTransition::setSecondaryAnimation(tk::AnimationRef<double> a) {
  if (a == _secondary) return;
  unlisten();
  _secondary = std::move(a);
  listen();
  markNeedsPaint();
}

// Compares the observable object, not its number; a new number inside the same object arrives
// through the listener.
void _RenderCardTransition::setOverdrag(ObservableDouble o) {
  if (o == _overdrag) return;
  unlisten();
  _overdrag = std::move(o);
  listen();
  markNeedsPaint();
}

void _RenderCardTransition::setCoveringOverdrag(ObservableDouble o) {
  if (o == _coveringOverdrag) return;
  unlisten();
  _coveringOverdrag = std::move(o);
  listen();
  markNeedsPaint();
}

void _RenderCardTransition::setRecedes(ObservableBool b) {
  if (b == _recedes) return;
  unlisten();
  _recedes = std::move(b);
  listen();
  markNeedsPaint();
}

void _RenderCardTransition::setCoveredByOpaque(ObservableBool b) {
  if (b == _coveredByOpaque) return;
  unlisten();
  _coveredByOpaque = std::move(b);
  listen();
  markNeedsPaint();
}

// For plain values, which have no listener to move: an equal value is ignored, another one asks
// for a repaint.
#define TAVIK_CARD_SETTER(Name, Type, field) \
  void _RenderCardTransition::Name(Type v) {  \
    if (field == v) return;                   \
    field = v;                                \
    markNeedsPaint();                         \
  }
TAVIK_CARD_SETTER(setRadius, const tk::BorderRadius&, _radius)
TAVIK_CARD_SETTER(setFill, QColor, _fill)
TAVIK_CARD_SETTER(setGlass, bool, _glass)
TAVIK_CARD_SETTER(setSurfaceColor, QColor, _surfaceColor)
TAVIK_CARD_SETTER(setBackdrop, QColor, _backdrop)
TAVIK_CARD_SETTER(setLight, bool, _light)
TAVIK_CARD_SETTER(setTextDirection, tk::TextDirection, _textDirection)
TAVIK_CARD_SETTER(setDevicePixelRatio, double, _dpr)
#undef TAVIK_CARD_SETTER

void _RenderCardTransition::attach(tk::PipelineOwner* owner) {
  // _attached has to be set before listen, which does nothing without it.
  tk::RenderProxyBox::attach(owner);
  _attached = true;
  listen();
}

// Also releases the kept layers, so painting after a new attach starts with fresh ones.
void _RenderCardTransition::detach() {
  unlisten();
  _attached = false;
  _clipRectLayer.reset();
  _clipShapeLayer.reset();
  _transformLayer.reset();
  tk::RenderProxyBox::detach();
}

// Does nothing while detached or when a subscription already exists, so the setters may call it
// freely and no listener is added twice.
void _RenderCardTransition::listen() {
  if (!_attached || !_watches.empty() || _aValue || _sValue) return;
  auto repaint = [this] { markNeedsPaint(); };
  // A status change can switch moving() and with it the reported transform, so semantics are
  // refreshed on status and not on each tick.
  auto semantics = [this](tk::AnimationStatus) { markNeedsSemanticsUpdate(); };
  if (_animation) {
    _aValue = _animation->addListener(repaint);
    _aStatus = _animation->addStatusListener(semantics);
  }
  if (_secondary) {
    _sValue = _secondary->addListener(repaint);
    _sStatus = _secondary->addStatusListener(semantics);
  }
  // Missing observables are skipped. A watch holds a raw pointer, so the observable has to outlive
  // it; the setters see to that by calling unlisten before they let the old one go.
  for (tk::Listenable* l : std::initializer_list<tk::Listenable*>{_overdrag.get(), _coveringOverdrag.get(),
                                                                   _recedes.get(), _coveredByOpaque.get()})
    if (l) _watches.push_back({l, l->addListener(repaint)});
}

// Safe to repeat: ids return to zero and the watch list is emptied, which is also the state listen
// requires before it subscribes again.
void _RenderCardTransition::unlisten() {
  if (_animation && _aValue) {
    _animation->removeListener(_aValue);
    _animation->removeStatusListener(_aStatus);
  }
  if (_secondary && _sValue) {
    _secondary->removeListener(_sValue);
    _secondary->removeStatusListener(_sStatus);
  }
  _aValue = _aStatus = _sValue = _sStatus = 0;
  for (const Watch& w : _watches) w.on->removeListener(w.id);
  _watches.clear();
}

// ---- geometry

bool _RenderCardTransition::moving() const {
  // Goes by status, not value: a card whose value has reached 1 still counts as moving until its
  // animation is completed. Without an animation it counts as shown, without a secondary one as
  // uncovered.
  const bool shown = !_animation || _animation->status() == tk::AnimationStatus::completed;
  const bool uncovered = !_secondary || _secondary->status() == tk::AnimationStatus::dismissed;
  return !(shown && uncovered);
}

// Progress of the covering page plus its overdrag. The sum may go past 1, which is why the scrims
// cap it.
double _RenderCardTransition::covered() const {
  return (_secondary ? _secondary->value() : 0) + (_coveringOverdrag ? _coveringOverdrag->value() : 0);
}

// Sideways offset, rounded to device pixels and mirrored for right to left. On a width of 400, a =
// 0.75 puts an arriving card at 100. A shown card that is half covered moves by 0.3 * 400 * 0.5 to
// -60, or stays at 0 if it recedes.
double _RenderCardTransition::dx() const {
  const double w = size().width();
  const double a = _animation ? _animation->value() : 1;
  const double o = _overdrag ? _overdrag->value() : 0;
  const double p = recedesNow() ? 0 : 0.3 * w * covered();
  // std::round takes halves away from zero.
  const double d = std::round(((1 - a - o) * w - p) * _dpr) / _dpr;
  return rtl() ? -d : d;
}

QRectF _RenderCardTransition::cardRect() const {
  QRectF card(QPointF(), size());
  // Receding follows the secondary animation alone, without the overdrag that covered() adds.
  if (recedesNow()) card = recededRect(card, size(), _secondary ? _secondary->value() : 0);
  return card.translated(dx(), 0);
}

// One scale for both axes, taken from the width, so the content keeps its proportions; a zero
// width gives scale 1.
QTransform _RenderCardTransition::childTransform(const QRectF& card) const {
  const double w = size().width();
  const double s = w > 0 ? card.width() / w : 1;
  return QTransform(s, 0, 0, s, card.left(), card.top());
}

// Finds the part still visible beside an opaque covering card, plus the spots that show behind its
// far corners. No value means that everything has to be painted, which is the answer whenever a
// condition for the shortcut fails.
std::optional<_RenderCardTransition::Regions> _RenderCardTransition::uncoveredRegions(const QRectF& card,
                                                                                    double covered) const {
  const double w = size().width(), h = size().height();
  if (!(_coveredByOpaque && _coveredByOpaque->value()) || recedesNow()) return std::nullopt;
  // The shortcut is for a card that has fully arrived; one still moving on its own animation is
  // painted whole.
  if (!_animation || _animation->status() != tk::AnimationStatus::completed) return std::nullopt;
  if (!(covered > 0 && covered < 1) || !(w > 0) || !(h > 0)) return std::nullopt;
  // Where the covering card's leading edge lies.
  const double x = std::round((1 - covered) * w * _dpr) / _dpr;
  if (!(x > 0)) return std::nullopt;
  // The covering card is measured with this card's radius, so the result fits only where the two
  // share one.
  const tk::BorderRadius& r = _radius;
  const tk::Radius startTop = rtl() ? r.topRight : r.topLeft, startBottom = rtl() ? r.bottomRight : r.bottomLeft;
  const tk::Radius endTop = rtl() ? r.topLeft : r.topRight, endBottom = rtl() ? r.bottomLeft : r.bottomRight;
  const double lead = std::max(startTop.x, startBottom.x), trail = std::max(endTop.x, endBottom.x);
  // The strip must reach under the covering card as far as its rounded corners leave gaps, taken
  // as 1.85 radii and at most half the width. With width 400, radius 20, no glass and covered 0.5,
  // x is 200 and e is 38, so the strip runs from 0 to 238.
  const double e = std::min(w / 2, 1.85 * lead) + (_glass ? 56 : 1);
  const double f = trail > 0 ? std::min(w / 2, 1.85 * trail) + 1 : 0;
  // One rectangle at the top and one at the bottom, leaving out a corner that is square. A radius
  // of 20 gives a height of 38.
  auto cornersIn = [&](double from, double to) {
    std::vector<QRectF> out;
    if (endTop.x > 0 && endTop.y > 0) out.emplace_back(QPointF(from, 0), QPointF(to, std::min(h / 2, 1.85 * endTop.y + 1)));
    if (endBottom.x > 0 && endBottom.y > 0)
      out.emplace_back(QPointF(from, h - std::min(h / 2, 1.85 * endBottom.y + 1)), QPointF(to, h));
    return out;
  };
  Regions regions;
  if (!rtl()) {
    const double E = x + e;
    // The strip would span the whole width, so clipping would save nothing.
    if (E >= w) return std::nullopt;
    const double d = w + x - f;  // where the covering card's end corners begin
    // The corner spots get a flat colour, which is right only if this card no longer reaches them.
    // At covered 0.95 with the numbers above, d is 382 and the card ends at 286, so the spots run
    // from 382 to 400.
    if (d < w && card.right() > d) return std::nullopt;
    regions.clip = QRectF(0, 0, std::max(E, 0.0), h);
    if (d < w) regions.corners = cornersIn(d, w);
  } else {
    // The mirror image: the strip starts at g and runs to the right edge. Width 400, x = 200 and e
    // = 38 give 162 to 400.
    const double g = w - x - e;
    if (g <= 0) return std::nullopt;
    const double f2 = f - x;
    if (f2 > 0 && card.left() < f2) return std::nullopt;
    regions.clip = QRectF(QPointF(std::min(w, g), 0), QPointF(w, h));
    if (f2 > 0) regions.corners = cornersIn(0, f2);
  }
  return regions;
}

// True if the strip touches neither the card's rounded ends nor anything beside it, so
// paintTransition can leave out the shape clip and the backdrop. In the half covered example the
// card spans -60 to 340 and its straight part -23 to 303, which contains 0 to 238.
bool _RenderCardTransition::insideCardInterior(const QRectF& clip, const QRectF& card) const {
  const double sa = std::min(card.width() / 2, 1.85 * std::max(_radius.topLeft.x, _radius.bottomLeft.x));
  const double ea = std::min(card.width() / 2, 1.85 * std::max(_radius.topRight.x, _radius.bottomRight.x));
  return clip.left() >= card.left() + sa && clip.right() <= card.right() - ea && clip.top() >= card.top() &&
         clip.bottom() <= card.bottom();
}

// ---- hits

bool _RenderCardTransition::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  if (!_child) return false;
  // At rest the child is hit where it was laid out; while moving, the position goes through the
  // same transform that painting uses.
  if (!moving()) return _child->hitTest(result, position);
  return result.addWithPaintTransform(childTransform(cardRect()), position,
                                      [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
}

void _RenderCardTransition::applyPaintTransform(const tk::RenderObject&, QTransform& transform) const {
  // The child's place is reported as moved only during a transition, and not while measuring at
  // rest.
  if (moving() && !isMeasuringAtRest()) transform = transform * childTransform(cardRect());
}

// ---- paint

void _RenderCardTransition::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_child) return;
  if (!moving()) {
    _clipRectLayer.reset();
    _clipShapeLayer.reset();
    _transformLayer.reset();
    // _fill is the background at rest only; during a transition paintCard uses _surfaceColor. A
    // fully transparent fill draws nothing.
    if (_fill.alpha() > 0) context.canvas().drawRect(QRectF(offset, size()), fillOf(_fill));
    context.paintChild(*_child, offset);
    return;
  }
  const double c = covered();
  const QRectF card = cardRect();
  const std::optional<Regions> regions = uncoveredRegions(card, c);
  if (!regions) {
    // Only the strip clip is dropped here; paintTransition and paintCard look after the other two
    // layers.
    _clipRectLayer.reset();
    paintTransition(context, offset, card, c, std::nullopt, false);
    return;
  }
  const bool inside = insideCardInterior(regions->clip, card);
  if (!regions->corners.empty()) {
    // One rectangle in the colour that the full path would reach in two steps: the backdrop, then
    // a scrim of 0.1 times covered.
    const tk::Paint corner = fillOf(underBlack(_backdrop, 0.1 * std::min(c, 1.0)));
    for (const QRectF& r : regions->corners) context.canvas().drawRect(r.translated(offset), corner);
  }
  const QRectF clip = regions->clip;
  _clipRectLayer = context.pushClipRect(
      needsCompositing(), offset, clip,
      [this, card, c, clip, inside](tk::PaintingContext& cx, QPointF o) { paintTransition(cx, o, card, c, clip, inside); },
      tk::Clip::hardEdge, _clipRectLayer);
}

// Paints from back to front: what lies beside the card, its shadow, the card, then the scrim. The
// scrim has to be last to darken both the card and what shows beside it.
void _RenderCardTransition::paintTransition(tk::PaintingContext& context, QPointF offset, const QRectF& card,
                                            double covered, const std::optional<QRectF>& clip, bool inside) {
  const QRectF bounds(offset, size());
  const bool shown = _animation && _animation->status() == tk::AnimationStatus::completed;
  const bool r = recedesNow();
  // A background is needed only once the card has been shown and is being covered, because that is
  // when its own movement bares an area within its bounds.
  if (covered > 0 && shown && !inside) {
    if (!r)
      paintBesideCard(context.canvas(), bounds, card.translated(offset));
    else
      context.canvas().drawRect(bounds, fillOf(_surfaceColor));
  }
  // Drawn before the shape clip, which would cut it off, and only while the card itself arrives or
  // leaves.
  if (_light && !shown) paintShadow(context.canvas(), card.translated(offset));
  // A receding card that has been shown is left square here, and a strip inside the card's
  // straight part has no corner to cut.
  if (!_radius.isZero() && (!r || !shown) && !inside) {
    _clipShapeLayer = context.pushClipPath(
        needsCompositing(), offset, card, tk::superellipsePath(tk::RRect(card, _radius)),
        [this, card](tk::PaintingContext& cx, QPointF o) { paintCard(cx, o, card); }, tk::Clip::antiAlias,
        _clipShapeLayer);
  } else {
    _clipShapeLayer.reset();
    paintCard(context, offset, card);
  }
  // Darkens by up to 0.15 for a receding card and 0.1 for a shifted one; the cap holds when an
  // overdrag takes covered past 1. With a strip, only that strip is darkened.
  if (covered > 0) {
    const QRectF scrim = clip ? clip->translated(offset) : bounds;
    context.canvas().drawRect(scrim, fillOf(blackAt((r ? 0.15 : 0.1) * std::min(covered, 1.0))));
  }
}

void _RenderCardTransition::paintBesideCard(tk::Canvas& canvas, const QRectF& bounds, const QRectF& card) const {
  const tk::Paint paint = fillOf(_backdrop);
  // Pieces outside the bounds are cut off or skipped. For a card from -60 to 340 in bounds of 0 to
  // 400 the left strip vanishes and the right one runs from 339 to 400.
  auto fill = [&](const QRectF& r) {
    const QRectF c = r.intersected(bounds);
    if (!c.isEmpty()) canvas.drawRect(c, paint);
  };
  // The strips reach one unit under the card, so its antialiased edge blends with the backdrop and
  // not with whatever was there before. Nothing is needed above or below, as a card that does not
  // recede keeps its full height.
  fill(QRectF(QPointF(bounds.left(), bounds.top()), QPointF(card.left() + 1, bounds.bottom())));
  fill(QRectF(QPointF(card.right() - 1, bounds.top()), QPointF(bounds.right(), bounds.bottom())));
  const tk::BorderRadius& r = _radius;
  // The corner boxes fill what the rounded shape leaves open; the card is painted over the rest of
  // them.
  fill(QRectF(QPointF(card.left(), card.top()), QPointF(card.left() + r.topLeft.x + 1, card.top() + r.topLeft.y + 1)));
  fill(QRectF(QPointF(card.right() - r.topRight.x - 1, card.top()), QPointF(card.right(), card.top() + r.topRight.y + 1)));
  fill(QRectF(QPointF(card.left(), card.bottom() - r.bottomLeft.y - 1),
              QPointF(card.left() + r.bottomLeft.x + 1, card.bottom())));
  fill(QRectF(QPointF(card.right() - r.bottomRight.x - 1, card.bottom() - r.bottomRight.y - 1),
              QPointF(card.right(), card.bottom())));
}

void _RenderCardTransition::paintShadow(tk::Canvas& canvas, const QRectF& card) const {
  const tk::Radius top = rtl() ? _radius.topRight : _radius.topLeft;
  const tk::Radius bottom = rtl() ? _radius.bottomRight : _radius.bottomLeft;
  const double t = card.top() + top.y, b = card.bottom() - bottom.y;
  // The shadow runs only along the straight part between the leading corners; if they take up the
  // whole height, none is drawn.
  if (!(t < b)) return;
  constexpr double kWidth = 36;  // three blur radii of 12
  const double edge = rtl() ? card.right() : card.left();
  const double outer = rtl() ? edge + kWidth : edge - kWidth;
  tk::Paint paint;
  // The gradient runs outward from the leading edge. Over a width of 36 the stops lie at 0, 6, 12,
  // 18, 24 and 36, which are the half steps of 12 that the colours were computed for, then zero.
  paint.shader = tk::Shader::linear(QPointF(edge, 0), QPointF(outer, 0), cardShadowColors(),
                                    {0, 1.0 / 6, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1});
  canvas.drawRect(QRectF(QPointF(std::min(edge, outer), t), QPointF(std::max(edge, outer), b)), paint);
}

void _RenderCardTransition::paintCard(tk::PaintingContext& context, QPointF offset, const QRectF& card) {
  context.canvas().drawRect(card.translated(offset), fillOf(_surfaceColor));
  // An exact comparison works because QRectF stores its width apart from its position, so a card
  // that was only shifted still has the full width. Such a card is painted at an offset, without a
  // transform layer; a receded one with another width needs the scale.
  if (card.width() != size().width()) {
    _transformLayer = context.pushTransform(
        needsCompositing(), offset, childTransform(card),
        [this](tk::PaintingContext& cx, QPointF o) { cx.paintChild(*_child, o); }, _transformLayer);
    return;
  }
  _transformLayer.reset();
  context.paintChild(*_child, offset + card.topLeft());
}

}  // namespace tavik
