/*
 * Draws a popup growing out of its anchor and shrinking back into it, and draws the cards that
 * unfold inside a menu. The popup_morph functions are pure geometry: seconds and rectangles go in,
 * and body, droplet, radius and opacities come out. RenderPopupMorph turns the animation value
 * into seconds, asks opening() or returning() for the shapes and paints them in layers: glass,
 * shadows, colour, anchor snapshot, then content. When the animation turns to reverse it records
 * where it stood, and the close is computed from that record rather than by playing the opening
 * backwards. RenderPopupMenuCard works separately, from a progress value and the row it grows
 * from.
 */
#include "app/tavik_ui/popups/popup_morph.h"

#include "app/tavik_ui/glass/glass_layers.h"
#include "app/tavik_ui/goo/goo_outline.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/animation/tween.h"
#include "toolkit/compositing/layer.h"

#include <cmath>

namespace tavik {

LiquidGlassRim popupRimOf(const ColorScheme& scheme) {
  if (scheme.brightness == tk::Brightness::dark) return {0.27, 0.1, 0.02, 0.22};
  return {0.25, 0.15, 0.09, 0.16};
}

namespace popup_morph {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }
QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
QSizeF lerp(QSizeF a, QSizeF b, double t) { return a + (b - a) * t; }
// Zero maps to 0, so a card centred level with its anchor gets no vertical kick in either
// direction.
double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
QRectF centred(QPointF c, double w, double h) { return QRectF(c.x() - w / 2, c.y() - h / 2, w, h); }
double shortest(const QRectF& r) { return std::min(r.width(), r.height()); }
double longest(const QRectF& r) { return std::max(r.width(), r.height()); }

const tk::Cubic kEaseIn(0.42, 0, 1, 1), kEaseOut(0, 0, 0.58, 1), kEaseInOut(0.42, 0, 0.58, 1), kEase(0.25, 0.1, 0.25, 1);

}  // namespace

// Progress of the opening after `seconds`, from 0 toward 1. The spring is built once and sampled
// by time, so any frame can be recomputed later; returning() relies on that. The result isn't
// clamped here, so users that need an opacity or a mix clamp it themselves.
double openAt(double seconds) {
  static const tk::SpringSimulation spring(tk::SpringDescription{1, 400, 30.16}, 0, 1, 0);
  return spring.x(seconds);
}

// Runs the other way, from 1 down to 0: the share of extra corner rounding that is still left.
double cornersAt(double seconds) {
  static const tk::SpringSimulation spring(tk::SpringDescription{1, 324, 27}, 1, 0, 0);
  return spring.x(seconds);
}

double dropletAt(double seconds) {
  static const tk::SpringSimulation spring(dropletSpring(), 0, 1, 0);
  return spring.x(seconds);
}

// A bump that starts at 0, reaches exactly 1 at `seconds` == `peak` and then dies away; a larger
// `k` makes it narrower. With k = 3.3 it is back to about 0.36 at twice the peak time. The early
// return also keeps pow() from a negative base with a fractional exponent, which would give NaN.
double pulse(double seconds, double peak, double k) {
  if (seconds <= 0) return 0;
  const double u = seconds / peak;
  return std::pow(u, k) * std::exp((1 - u) * k);
}

// A bare anchor has its droplet padded around it: a 20×20 glyph gives a 44×32 droplet.
QRectF dropAnchorOf(const QRectF& anchor, bool bare) { return bare ? anchor.adjusted(-12, -6, 12, 6) : anchor; }

// How far a rectangle exceeds a square of its shorter side; at least one of the two is zero. 44×32
// gives (12, 0). Adding this to a square body gives it the anchor's elongation.
QSizeF beyondRound(const QRectF& r) {
  return QSizeF(std::max(r.width() - r.height(), 0.0), std::max(r.height() - r.width(), 0.0));
}

// Undoes the padding of dropAnchorOf() at the droplet's current size, so the snapshot keeps its
// proportions. With a 20×20 anchor in a 44×32 droplet, a droplet shrunk to 22×16 holds a 10×10
// glyph. A zero-sized droplet anchor falls back to a factor of 1 instead of dividing by zero.
QRectF glyphIn(const QRectF& r, const QRectF& anchor, const QRectF& dropAnchor) {
  const double sx = dropAnchor.width() > 0 ? anchor.width() / dropAnchor.width() : 1;
  const double sy = dropAnchor.height() > 0 ? anchor.height() / dropAnchor.height() : 1;
  return centred(r.center(), r.width() * sx, r.height() * sy);
}

// The shapes `x` seconds into the opening, from anchor droplet `D` to card `R`. The droplet is set
// only with `snapshot`; without it there is a body alone and no kick.
Opening opening(const QRectF& D, const QRectF& R, double x, bool snapshot) {
  Opening out;
  const double s = shortest(D);
  const double a = openAt(x);
  out.a = a;
  // The body starts as a small square 0.41 of the anchor's shorter side. For D = 44×32 and R =
  // 200×300 the factor starts at 13.12 / 200, and since `e` starts at the card's width, both sides
  // come to 13.12 before the excess is added. At a = 1 the factor is 1 and `e` is the card's
  // height.
  const double c = lerp(R.width() > 0 ? 0.41 * s / R.width() : 1, 1, a);
  const double e = lerp(R.width(), R.height(), a);
  double kick = 0;
  if (snapshot) {
    const double dy = R.center().y() - D.center().y();
    // Throws the body further toward the card early on, more so for a distant card: centres 150
    // apart give 23 + 18.6 = 41.6 at the pulse's peak. The first part is capped, the second grows
    // with the distance.
    kick = sign(dy) * (std::min(std::abs(dy) / 30, 1.0) * 23 + std::abs(dy) * 0.124) * pulse(x, 0.098, 3.3);
  }
  const QSizeF excess = beyondRound(D) * std::clamp(1 - a, 0.0, 1.0);
  const QPointF centre = lerp(D.center(), R.center(), a) + QPointF(0, kick);
  out.body = centred(centre, std::max(R.width() * c + excess.width(), 0.0), std::max(e * c + excess.height(), 0.0));
  // Half of `e` makes the first body fully round. The second term holds that for the first 0.07 s,
  // then falls until a plain 24 remains for the finished card.
  out.radius = std::max(std::min(e / 2, 0.48 * R.width() * cornersAt(std::max(x - 0.07, 0.0)) + 24) * c, 0.0);
  if (snapshot) {
    const double margin = 0.125 * longest(D) + 36;
    const QRectF inner = R.adjusted(margin, margin, -margin, -margin);
    // The droplet heads a quarter of the way to the card's centre, held inside the card by the
    // margin. A card too small for the margin uses its centre; the test must precede the clamps,
    // since std::clamp needs its lower bound not to exceed its upper one.
    QPointF target = D.center() + (R.center() - D.center()) / 4;
    if (inner.width() <= 0 || inner.height() <= 0) target = R.center();
    else target = QPointF(std::clamp(target.x(), inner.left(), inner.right()), std::clamp(target.y(), inner.top(), inner.bottom()));
    const QSizeF size = D.size() * lerp(1, 0.25, a);
    out.drop = centred(lerp(D.center(), target, a), size.width(), size.height());
  }
  return out;
}

// The shapes `x` seconds into the close, from card `A` back to droplet `D`. `frame` is the opening
// time at which the close began, or none when the popup was fully open. At x = 0 the body, radius
// and droplet equal those of that opening frame, so an interrupted opening turns round without a
// jump.
Return returning(const QRectF& D, const QRectF& A, std::optional<double> frame, double x) {
  Return out;
  QRectF C = A, drop0;
  double E = 24, N = 1;
  if (frame) {
    // Asking for the snapshot variant guarantees a droplet, which the dereference below depends
    // on.
    const Opening q = opening(D, A, *frame, true);
    C = q.body;
    E = q.radius;
    drop0 = *q.drop;
    N = std::clamp(q.a, 0.0, 1.0);
  } else {
    const QSizeF size = D.size() * 0.25;
    drop0 = centred(D.center() + (C.center() - D.center()) / 4, size.width(), size.height());
  }
  out.from = C;
  out.fromOpacity = N;
  // Between 0.4 and 0.5 s this removes what is left of the spring and of both kicks, so from 0.5 s
  // on g is exactly 1 and both shapes are centred on the anchor.
  const double settle = kEaseIn.transform(std::clamp((x - 0.4) / 0.1, 0.0, 1.0));
  const double g = (dropletAt(x) - 1) * (1 - settle) + 1;
  out.droplet = g;
  const double dy = C.center().y() - D.center().y();
  // The body is kicked toward the card and the droplet, later, away from it, as the latter is
  // subtracted below. Centres 100 apart give peaks of 21 and, through the cap, 19.
  const double bodyKick = std::min(std::abs(dy) * 0.21, 22.0) * pulse(x, 0.072, 2.4) * sign(dy) * (1 - settle);
  const double dropKick = std::min(std::abs(dy) * 0.25, 19.0) * pulse(x, 0.176, 4.9) * sign(dy) * (1 - settle);
  const double longC = std::max(C.width(), C.height());
  // Measured against the card's longer side, unlike opening(), which uses its width. The height
  // mixes toward the width at the same time, so the body ends square before the anchor's excess is
  // added.
  const double v = lerp(1, longC > 0 ? 0.41 * shortest(D) / longC : 1, g);
  const QSizeF excess = beyondRound(D) * std::clamp(g, 0.0, 1.0);
  out.body = centred(lerp(C.center(), D.center(), g) + QPointF(0, bodyKick), std::max(C.width() * v + excess.width(), 0.0),
                     std::max(lerp(C.height(), C.width(), g) * v + excess.height(), 0.0));
  out.radius = std::max(lerp(E, C.width() / 2, g) * v, 0.0);
  const QSizeF dropSize = lerp(drop0.size(), D.size(), g);
  out.drop = centred(lerp(drop0.center(), D.center(), g) - QPointF(0, dropKick), dropSize.width(), dropSize.height());
  const double u = std::clamp(x / 0.5, 0.0, 1.0);
  // Runs from 0.3 s to 0.45 s. The bridge grows in over the first 0.05 s and is gone once the
  // merge is complete.
  out.merge = kEaseInOut.transform(std::clamp((u - 0.6) / 0.3, 0.0, 1.0));
  out.bridge = std::min(x / 0.05, 1.0) * kBridge * (1 - out.merge);
  // Starts from the opacity the content had reached when the close began and is gone after 0.1 s.
  out.content = N * (1 - kEaseOut.transform(std::clamp(x / 0.1, 0.0, 1.0)));
  out.glass = std::clamp(1 - g, 0.0, 1.0);
  out.sourceOpacity = lerp(0.2, 1, kEase.transform(std::clamp(x / 0.47, 0.0, 1.0)));
  return out;
}

}  // namespace popup_morph

namespace {

using namespace popup_morph;

QColor scaledAlpha(QColor c, double f) {
  c.setAlphaF(std::clamp(c.alphaF() * f, 0.0, 1.0));
  return c;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) { return tk::lerpValue(a, b, std::clamp(t, 0.0, 1.0)); }

// Turns a blur radius into a Gaussian sigma: 20 gives about 12.05. Zero stays zero, so an
// unblurred shadow keeps its hard edge.
double sigmaOf(const tk::BoxShadow& s) { return s.blurRadius > 0 ? s.blurRadius * 0.57735 + 0.5 : 0; }

// Shadows of an outline: clipped to outside it, so none shows through a translucent card.
void paintShadows(tk::Canvas& canvas, const QPainterPath& outline, const QRectF& rect, double radius,
                  const std::vector<tk::BoxShadow>& shadows, double strength) {
  if (shadows.empty() || strength <= 0) return;
  // The clip must reach as far as the widest shadow: three sigmas, past which a Gaussian is barely
  // visible, plus the shadow's offset.
  double extent = 0;
  for (const auto& s : shadows) extent = std::max(extent, 3 * sigmaOf(s) + std::hypot(s.offset.x(), s.offset.y()));
  QPainterPath around;
  around.addRect(outline.boundingRect().adjusted(-extent, -extent, extent, extent));
  around.addPath(outline);
  // With the even-odd rule the outline, lying inside the rectangle, becomes a hole, which leaves
  // just the area around it.
  around.setFillRule(Qt::OddEvenFill);
  canvas.save();
  canvas.clipPath(around, true);
  for (const auto& s : shadows) {
    tk::Paint p = tk::Paint::ofColor(scaledAlpha(s.color, strength));
    p.maskBlurSigma = sigmaOf(s);
    // The shadow is cast by the body's rounded rectangle alone, while the hole above follows the
    // whole outline, droplet and bridge included.
    canvas.drawPath(glassOutlinePath(rect.translated(s.offset), radius), p);
  }
  canvas.restore();
}

// Maps `content`'s centre onto `rect`'s centre, scaled by `scale`.
QTransform contentTransform(const QRectF& rect, double scale, const QRectF& content) {
  // QTransform applies the last call first: the content's centre moves to the origin, is scaled
  // there and then moves to the rectangle's centre. Reordering the calls would shift the result.
  QTransform t;
  t.translate(rect.center().x(), rect.center().y());
  t.scale(scale, scale);
  t.translate(-content.center().x(), -content.center().y());
  return t;
}

int alphaOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); }

}  // namespace

// ---- RenderPopupMorph

RenderPopupMorph::RenderPopupMorph() : _pane([this] { markNeedsPaint(); }) {}

// The listeners capture `this`, so they must be gone before the object is.
RenderPopupMorph::~RenderPopupMorph() {
  unlisten();
  _pane.dispose();
}

void RenderPopupMorph::setAnchor(const QRectF& r) {
  if (r == _anchor) return;
  _anchor = r;
  markNeedsPaint();
}

// Listener ids belong to the object that issued them, so unlisten() has to run while the old
// animation is still in place. It drops the listeners on the platter and the image too, and
// listen() puts them all back. While detached nothing is added; attach() does that later.
void RenderPopupMorph::setAnimation(tk::AnimationRef<double> a) {
  if (a == _animation) return;
  unlisten();
  _animation = std::move(a);
  if (attached()) listen();
  markNeedsPaint();
}

void RenderPopupMorph::setPlatter(std::shared_ptr<tk::ValueNotifier<bool>> p) {
  if (p == _platter) return;
  unlisten();
  _platter = std::move(p);
  if (attached()) listen();
  markNeedsPaint();
}

void RenderPopupMorph::setSourceImage(std::shared_ptr<tk::ValueNotifier<QImage>> i) {
  if (i == _image) return;
  unlisten();
  _image = std::move(i);
  if (attached()) listen();
  markNeedsPaint();
}

void RenderPopupMorph::setSourceColor(const QColor& c) {
  if (c == _sourceColor) return;
  _sourceColor = c;
  markNeedsPaint();
}

void RenderPopupMorph::setSurfaceColor(const QColor& c) {
  if (c == _surfaceColor) return;
  _surfaceColor = c;
  markNeedsPaint();
}

void RenderPopupMorph::setShadows(const std::vector<tk::BoxShadow>& s) {
  if (s == _shadows) return;
  _shadows = s;
  markNeedsPaint();
}

void RenderPopupMorph::setGlass(std::optional<PopupGlassSet> g) {
  if (g == _glass) return;
  _glass = std::move(g);
  markNeedsPaint();
}

void RenderPopupMorph::attach(tk::PipelineOwner* owner) {
  tk::RenderProxyBox::attach(owner);
  listen();
}

void RenderPopupMorph::detach() {
  unlisten();
  tk::RenderProxyBox::detach();
}

// The flag makes listen() and unlisten() pair up however often they are called, so no listener is
// added twice or removed with a stale id.
void RenderPopupMorph::listen() {
  if (_listening) return;
  _listening = true;
  if (_animation) {
    _tick = _animation->addListener([this] { markNeedsPaint(); });
    _status = _animation->addStatusListener([this](tk::AnimationStatus s) { statusChanged(s); });
  }
  if (_platter) _platterId = _platter->addListener([this] { markNeedsPaint(); });
  if (_image) _imageId = _image->addListener([this] { markNeedsPaint(); });
}

void RenderPopupMorph::unlisten() {
  if (!_listening) return;
  _listening = false;
  if (_animation) {
    _animation->removeListener(_tick);
    _animation->removeStatusListener(_status);
  }
  if (_platter) _platter->removeListener(_platterId);
  if (_image) _image->removeListener(_imageId);
}

// Records the state at the moment the close begins: the animation value, the opening frame and,
// with a submenu open, the rectangle of its top card. paint() works from these until the close
// ends. Finding the card needs this box's layout, hence the size check.
void RenderPopupMorph::statusChanged(tk::AnimationStatus s) {
  if (s != tk::AnimationStatus::reverse) return;
  _closingValue = _animation->value();
  _closingFrame = frame();
  _closingCard.reset();
  if (hasSize() && _surface && _surface->topCardIn) _closingCard = _surface->topCardIn(*this);
  markNeedsPaint();
}

// The anchor is given in the parent's coordinates; subtracting this box's offset there puts it in
// the coordinates that painting uses.
QRectF RenderPopupMorph::localAnchor() const {
  const auto* pd = dynamic_cast<const tk::BoxParentData*>(parentData());
  return _anchor.translated(pd ? -pd->offset : QPointF());
}

// The platter flag and the seconds into the opening, or none once the animation is at its end or
// when there is no animation. A missing platter notifier counts as true.
std::optional<std::pair<bool, double>> RenderPopupMorph::frame() const {
  const double value = _animation ? _animation->value() : 1;
  if (value >= 1) return std::nullopt;
  return std::pair{_platter ? _platter->value() : true, value * kOpenSeconds};
}

void RenderPopupMorph::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_child) return;
  if (!_animation || _animation->status() != tk::AnimationStatus::reverse) return paintFrame(context, offset, frame());
  // Progress of the close relative to where it began: started at 0.5, a value of 0.25 gives 0.5. A
  // close that starts at 0 counts as finished, which also avoids dividing by zero.
  const double p = _closingValue <= 0 ? 1 : std::clamp(1 - _animation->value() / _closingValue, 0.0, 1.0);
  if (_image) return paintReturn(context, offset, p * kDismissSeconds);
  // Without a snapshot: shrink toward the anchor and fade out, as the popup stood at the start.
  const double t = tk::Curves::easeOut->transform(p);
  const QRectF box(QPointF(), size());
  const QPointF c = localAnchor().center();
  // The point of the popup nearest the anchor's centre stays put while the rest shrinks to 0.8
  // around it.
  const QPointF about(std::clamp(c.x(), box.left(), box.right()), std::clamp(c.y(), box.top(), box.bottom()));
  const double s = 1 + (0.8 - 1) * t;
  QTransform scale;
  scale.translate(about.x(), about.y());
  scale.scale(s, s);
  scale.translate(-about.x(), -about.y());
  const auto recorded = _closingFrame;
  context.pushTransform(needsCompositing(), offset, scale, [&](tk::PaintingContext& ctx, QPointF o) {
    // The layer returned is kept and handed in again at the next paint.
    _fadeLayer = LiquidGlassFade::push(ctx, o, alphaOf(1 - t), [&](tk::PaintingContext& c2, QPointF o2) { paintFrame(c2, o2, recorded); },
                                       _fadeLayer);
  });
}

// Wraps the child from the inside out: transform, blur, opacity. The blur sits outside the
// transform, so its strength doesn't shrink with the content. Blurs under 0.1 and full opacity
// skip their layers.
void RenderPopupMorph::paintContent(tk::PaintingContext& context, QPointF offset, const QTransform& transform, double opacity,
                                    double blur) {
  auto inner = [&](tk::PaintingContext& ctx, QPointF o) {
    auto moved = [&](tk::PaintingContext& c2, QPointF o2) {
      c2.pushTransform(needsCompositing(), o2, transform, [&](tk::PaintingContext& c3, QPointF o3) { c3.paintChild(*_child, o3); });
    };
    if (blur < 0.1) return moved(ctx, o);
    auto layer = std::make_shared<tk::ImageFilterLayer>();
    layer->setFilter(blur);
    // The layer carries the offset itself, so its content is painted from the origin; passing `o`
    // on would count it twice.
    layer->setOffset(o);
    ctx.pushLayer(layer, moved, QPointF());
  };
  if (opacity >= 1) return inner(context, offset);
  context.pushOpacity(offset, alphaOf(opacity), inner);
}

void RenderPopupMorph::paintSource(tk::Canvas& canvas, const QRectF& rect, double opacity, double blur) const {
  const QImage img = image();
  if (img.isNull() || alphaOf(opacity) == 0) return;
  tk::Paint p = tk::Paint::ofColor(QColor(0, 0, 0, alphaOf(opacity)));
  if (blur > 0) {
    tk::Paint layer;
    layer.imageBlurSigma = blur;
    // The layer is three sigmas larger than the image on each side, so the blurred edge isn't cut
    // off.
    canvas.saveLayer(rect.adjusted(-3 * blur, -3 * blur, 3 * blur, 3 * blur), layer);
    canvas.drawImageRect(img, QRectF(QPointF(), img.size()), rect, p);
    canvas.restore();
  } else {
    canvas.drawImageRect(img, QRectF(QPointF(), img.size()), rect, p);
  }
}

void RenderPopupMorph::paintGlass(tk::PaintingContext& context, QPointF offset, double fade,
                                  const tk::PaintingContextCallback& painter) {
  if (fade >= 1) return painter(context, offset);
  _glassFade = LiquidGlassFade::push(context, offset, alphaOf(fade), painter, _glassFade);
}

// Paints one moment of the opening, or the plain child when there is no frame. The fading close
// without a snapshot also comes here, with its recorded frame.
void RenderPopupMorph::paintFrame(tk::PaintingContext& context, QPointF offset, const std::optional<std::pair<bool, double>>& frame) {
  const QRectF box(QPointF(), size());
  if (!frame || box.isEmpty()) {
    _pane.clear();
    context.paintChild(*_child, offset);
    return;
  }
  const double x = frame->second;
  const QRectF D = dropAnchor();
  // The popup stays invisible until the anchor's snapshot exists.
  if (_image && _image->value().isNull()) {
    _pane.clear();
    return;
  }
  const Opening g = opening(D, box, x, _image != nullptr);
  // Scaled by width alone: early on the body is much squatter than the card, and the clip at the
  // end cuts off what overhangs.
  const QTransform content = contentTransform(g.body, box.width() > 0 ? g.body.width() / box.width() : 1, box);
  // With the platter off, just the scaled content is painted, with no glass, shadow, fill or clip.
  if (!frame->first) {
    _pane.clear();
    return paintContent(context, offset, content, 1, 0);
  }
  const double k = std::clamp(g.a, 0.0, 1.0);
  // A negative depth means the droplet still sticks out of the body and the two need a joint
  // outline. Without a droplet the depth is 8, which counts as swallowed at full rim strength. So
  // `g.drop` is set wherever `swallowed` is false, and the dereferences below depend on that.
  const double depth = g.drop ? gooPairDepth(g.body, *g.drop, g.radius, kBridge) : 8;
  const bool swallowed = depth >= 0;
  const QPainterPath outline = swallowed ? glassOutlinePath(g.body, g.radius)
                                         : gooPairOutline(g.body, *g.drop, _glass && _glass->standardQuality, g.radius, kBridge);
  std::optional<LiquidGlassRim> rim;
  // The rim appears only once the droplet is inside, then strengthens with depth and progress:
  // depth 4 at k = 0.5 gives a quarter of it.
  if (_glass && swallowed) rim = _glass->rim.scale(k * std::min(depth / 8, 1.0));
  if (_glass) {
    const QRectF bounds = swallowed ? g.body : outline.boundingRect();
    LiquidGlassShape shape = LiquidGlassCorners::circular(g.radius);
    if (!swallowed) {
      LiquidGlassGoo goo;
      // The shape is given relative to the top left of `bounds`, which is itself passed to the
      // pane in painting coordinates.
      goo.path = outline.translated(-bounds.topLeft());
      goo.members = {g.body.translated(-bounds.topLeft()), g.drop->translated(-bounds.topLeft())};
      goo.joins = {kBridge};
      goo.cornerRadius = std::max(g.radius, 0.001);
      shape = goo;
    }
    LiquidGlassStyle style = LiquidGlassStyle::lerp(_glass->regular, _glass->menu, k);
    // The blur is the menu's from the first frame; the rest of the style mixes in with progress.
    style.blur = _glass->menu.blur;
    const QRectF area = box.united(D);
    // The held area covers card and anchor plus a tenth of the card's longer side, 30 for 200×300.
    // It depends on neither the time nor the moving shapes, so it stays the same throughout the
    // opening.
    const double grow = 0.1 * std::max(box.width(), box.height());
    GlassPaneOptions o;
    o.hold = area.adjusted(-grow, -grow, grow, grow).translated(offset);
    o.rim = rim;
    // A bare anchor has its glass faded in over 0.1 s; others have it at full strength at once.
    paintGlass(context, offset, _bare ? std::min(x / 0.1, 1.0) : 1.0, [&](tk::PaintingContext& ctx, QPointF o2) {
      _pane.paint(ctx, bounds.translated(o2), shape, style, o);
    });
  } else {
    _pane.clear();
  }
  // Fetched after the glass, since pushing a layer can leave the context with a different canvas.
  tk::Canvas& canvas = context.canvas();
  const QPainterPath shifted = outline.translated(offset);
  paintShadows(canvas, shifted, g.body.translated(offset), g.radius, _shadows, k);
  // Over glass the anchor's colour is a tint that fades out; without glass the fill itself turns
  // from the anchor's colour into the surface's.
  canvas.drawPath(shifted, tk::Paint::ofColor(_glass ? scaledAlpha(_sourceColor, 1 - k) : lerpColor(_sourceColor, _surfaceColor, k)));
  if (rim) rim->paintLine(canvas, g.body.translated(offset), g.radius);
  if (g.drop) {
    // The snapshot dissolves in the first quarter of the progress: at k = 0.125 it is at half
    // opacity with a blur of 2.
    const double h = std::min(k / 0.25, 1.0);
    paintSource(canvas, glyphIn(*g.drop, localAnchor(), D).translated(offset), 1 - h, 4 * h);
  }
  if (k <= 0) return;
  const double lift = 1.9 * pulse(x, 0.069, 2.1);
  // The two blurs add as squares, as successive Gaussian blurs do: 2 from k = 0.5 and a lift of
  // 1.9 make about 2.76.
  const double blur = std::sqrt(std::pow((1 - k) * 4, 2) + lift * lift);
  context.pushClipPath(needsCompositing(), offset, box, outline,
                       [&](tk::PaintingContext& ctx, QPointF o) { paintContent(ctx, o, content, k, blur); });
}

// Paints the close `x` seconds in, with body and droplet always outlined as a pair. The caller
// makes sure that there is an image notifier; while its image is null nothing is painted.
void RenderPopupMorph::paintReturn(tk::PaintingContext& context, QPointF offset, double x) {
  if (image().isNull()) {
    _pane.clear();
    return;
  }
  const QRectF box(QPointF(), size());
  const QRectF D = dropAnchor();
  // With a submenu open the close starts from its card, the one on top, rather than from the whole
  // popup.
  const QRectF A = _closingCard.value_or(box);
  if (A.isEmpty()) {
    _pane.clear();
    return;
  }
  const std::optional<double> frameTime = _closingFrame ? std::optional<double>(_closingFrame->second) : std::nullopt;
  const Return r = returning(D, A, frameTime, x);
  const QPainterPath outline = gooPairOutline(r.body, r.drop, _glass && _glass->standardQuality, r.radius, r.bridge);
  if (_glass) {
    const QRectF bounds = outline.boundingRect();
    LiquidGlassGoo goo;
    goo.path = outline.translated(-bounds.topLeft());
    goo.members = {r.body.translated(-bounds.topLeft()), r.drop.translated(-bounds.topLeft())};
    goo.joins = {r.bridge};
    goo.cornerRadius = std::max(r.radius, 0.001);
    LiquidGlassStyle style = LiquidGlassStyle::lerp(_glass->regular, _glass->menu, r.glass);
    // The blur follows the merge, not the glass amount, so it stays the menu's for the first 0.3
    // s.
    style.blur = _glass->menu.blur + (_glass->regular.blur - _glass->menu.blur) * r.merge;
    const double dl = std::max(D.width(), D.height());
    // Built from the recorded start and the anchor, not from the moving shapes, so it is constant
    // during one close. The anchor's margin of its own longer side leaves room for the droplet's
    // kick.
    QRectF area = box.united(r.from).united(D.adjusted(-dl, -dl, dl, dl));
    const double grow = 0.1 * std::max(box.width(), box.height());
    GlassPaneOptions o;
    o.hold = area.adjusted(-grow, -grow, grow, grow).translated(offset);
    if (r.merge > 0) o.holdFrost = _glass->regular.blur;
    const double frameSeconds = frameTime.value_or(0.1);
    // Glass on a bare anchor never exceeds the strength it had reached while opening: a close
    // begun at 0.04 s starts at 0.4. A popup that was fully open has no frame time, and 0.1 stands
    // for full strength. The merge then fades it out.
    const double fade = _bare ? std::min(std::min(frameSeconds / 0.1, 1.0), 1 - r.merge) : 1.0;
    paintGlass(context, offset, fade, [&](tk::PaintingContext& ctx, QPointF o2) {
      _pane.paint(ctx, bounds.translated(o2), goo, style, o);
    });
  } else {
    _pane.clear();
  }
  tk::Canvas& canvas = context.canvas();
  const QPainterPath shifted = outline.translated(offset);
  // Without glass, a close from fully open starts with no shadow here; it builds up as the content
  // fades and then goes with the body.
  paintShadows(canvas, shifted, r.body.translated(offset), r.radius, _shadows, _glass ? r.glass : (1 - r.content) * r.glass);
  canvas.drawPath(shifted, tk::Paint::ofColor(_glass ? scaledAlpha(_sourceColor, 1 - r.glass)
                                                     : lerpColor(_surfaceColor, _sourceColor, r.droplet)));
  paintSource(canvas, glyphIn(r.drop, localAnchor(), D).translated(offset), r.sourceOpacity, 0);
  if (r.content <= 0 || box.isEmpty()) return;
  // Both directions are respected here, unlike in the opening: a 200×300 card in a 100×100 body is
  // scaled by a third, so it fits whole. `A` was checked for emptiness above, so neither division
  // is by zero.
  const double scale = std::min(r.body.width() / A.width(), r.body.height() / A.height());
  paintContent(context, offset, contentTransform(r.body, scale, A), r.content, (1 - r.content) * 8);
}

std::unique_ptr<tk::RenderObject> PopupMorph::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<RenderPopupMorph>(*this, context);
}

// Unchanged values passed to the setters defined above return early, so a rebuild with the same
// configuration asks for no repaint through them.
void PopupMorph::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderPopupMorph&>(ro);
  r.setAnchor(anchor);
  r.setAnimation(animation);
  r.setPlatter(platter);
  r.setSurface(surface);
  r.setSourceColor(sourceColor);
  r.setSourceImage(sourceImage);
  r.setBareSource(bareSource);
  r.setSurfaceColor(surfaceColor);
  r.setShadows(shadows);
  r.setGlass(glass);
}

// ---- RenderPopupMenuCard

RenderPopupMenuCard::RenderPopupMenuCard() : _pane([this] { markNeedsPaint(); }) {}
RenderPopupMenuCard::~RenderPopupMenuCard() { _pane.dispose(); }

void RenderPopupMenuCard::setProgress(double p) {
  if (p == _progress) return;
  _progress = p;
  markNeedsPaint();
}
void RenderPopupMenuCard::setOrigin(std::optional<std::pair<double, double>> o) {
  if (o == _origin) return;
  _origin = o;
  markNeedsPaint();
}
void RenderPopupMenuCard::setShadows(const std::vector<tk::BoxShadow>& s) {
  if (s == _shadows) return;
  _shadows = s;
  markNeedsPaint();
}
void RenderPopupMenuCard::setFill(const QColor& c) {
  if (c == _fill) return;
  _fill = c;
  markNeedsPaint();
}
void RenderPopupMenuCard::setDim(const QColor& c) {
  if (c == _dim) return;
  _dim = c;
  markNeedsPaint();
}
// Only gaining or losing glass updates the compositing bits; a change of style needs just a
// repaint.
void RenderPopupMenuCard::setGlass(std::optional<LiquidGlassStyle> g) {
  if (g == _glass) return;
  const bool was = _glass.has_value();
  _glass = std::move(g);
  if (was != _glass.has_value()) markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}
void RenderPopupMenuCard::setRim(std::optional<LiquidGlassRim> r) {
  if (r == _rim) return;
  _rim = r;
  markNeedsPaint();
}
void RenderPopupMenuCard::setBare(bool b) {
  if (b == _bare) return;
  _bare = b;
  markNeedsPaint();
}

// The part of the card unfolded so far, between its origin row, inset by 8 on both sides, and the
// whole card. For a 200×300 card and a row of height 44 at top 100, progress 0.5 gives left 4, top
// 50, right 196 and bottom 222. Without an origin the whole card shows. The progress isn't
// clamped, so sides that cross yield an empty rectangle.
QRectF RenderPopupMenuCard::visibleRect() const {
  const QRectF whole(QPointF(), hasSize() ? size() : QSizeF());
  if (!_origin) return whole;
  const auto [height, top] = *_origin;
  const QRectF row(QPointF(8, top), QPointF(whole.width() - 8, top + height));
  auto mix = [p = _progress](double a, double b) { return a + (b - a) * p; };
  const double l = mix(row.left(), whole.left()), t = mix(row.top(), whole.top());
  const double r = mix(row.right(), whole.right()), b = mix(row.bottom(), whole.bottom());
  if (r <= l || b <= t) return QRectF(l, t, 0, 0);
  return QRectF(QPointF(l, t), QPointF(r, b));
}

// Goes from the row's 16 to the card's 24, so 20 at half progress; the lower bound covers progress
// values far below zero.
double RenderPopupMenuCard::radius() const {
  if (!_origin) return 24;
  return std::max(16 + (24 - 16) * _progress, 0.0);
}

// The box has its full size from the start, so presses on the part not yet unfolded must be turned
// away here.
bool RenderPopupMenuCard::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  if (!visibleRect().contains(position)) return false;
  return tk::RenderProxyBox::hitTest(result, position);
}

// Paints the card in one of three ways: without glass, shadows and an opaque or translucent fill;
// with glass, a pane that takes the shadows and rim; with glass and `_bare`, no background at all.
// The clipped child follows in each case.
void RenderPopupMenuCard::paint(tk::PaintingContext& context, QPointF offset) {
  const QRectF rect = visibleRect();
  if (!_child || rect.isEmpty()) {
    _pane.clear();
    _clip.reset();
    return;
  }
  const double r = radius();
  const QRectF at = rect.translated(offset);
  const QPainterPath outline = glassOutlinePath(at, r);
  if (!_glass) {
    _pane.clear();
    tk::Canvas& canvas = context.canvas();
    for (const auto& s : _shadows) {
      tk::Paint p = tk::Paint::ofColor(s.color);
      p.maskBlurSigma = sigmaOf(s);
      canvas.drawPath(glassOutlinePath(at.translated(s.offset), r), p);
    }
    canvas.drawPath(outline, tk::Paint::ofColor(_fill));
  } else if (!_bare) {
    GlassPaneOptions o;
    o.shadows = _shadows;
    // The full card is held while the visible part grows inside it.
    o.hold = QRectF(offset, size());
    o.rim = _rim;
    _pane.paint(context, at, LiquidGlassCorners::circular(r), *_glass, o);
    if (_rim) _rim->paintLine(context.canvas(), at, r);
  } else {
    _pane.clear();
  }
  // The clip path is in local coordinates because the offset is passed separately, unlike
  // `outline`, which already includes it.
  _clip = context.pushClipPath(needsCompositing(), offset, QRectF(QPointF(), size()), glassOutlinePath(rect, r),
                               [this](tk::PaintingContext& ctx, QPointF o) { ctx.paintChild(*_child, o); }, tk::Clip::antiAlias,
                               _clip);
  // Drawn after the child, so that it darkens or tints the rows as well as the background.
  if (_dim.alpha() > 0) context.canvas().drawPath(outline, tk::Paint::ofColor(_dim));
}

std::unique_ptr<tk::RenderObject> PopupMenuCard::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<RenderPopupMenuCard>(*this, context);
}

void PopupMenuCard::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderPopupMenuCard&>(ro);
  r.setProgress(progress);
  r.setOrigin(origin);
  r.setShadows(shadows);
  r.setFill(fill);
  r.setDim(dim);
  r.setGlass(glass);
  r.setRim(rim);
  r.setBare(bare);
}

}  // namespace tavik
