/*
 * Sizes, paints and hit-tests a shaped surface whose fill, border and press effects follow
 * animations handed to it. The widget at the end pushes its fields through setters, which ask for
 * layout, paint or semantics only when a value differs. Layout stores the surface rectangle, and
 * both painting and hit testing read it back. Animation ticks arrive through listeners held only
 * while the object is attached; press ticks pass through handlePress, which also decides whether a
 * compositing layer is needed. A hit test records whether a descendant takes the press, and the
 * pointer-down that follows consults that record.
 */
#include "app/tavik_ui/press/card_surface.h"

#include "toolkit/animation/tween.h"
#include "toolkit/painting/color_matrix.h"
#include "toolkit/widgets/directionality.h"

#include <cmath>

namespace tavik {

// Colours are not premultiplied, so each channel is weighted by its alpha and divided by the
// resulting alpha. Half-opaque white over opaque black gives a = 0.5, b = 0.5, out = 1 and
// channels of 0.5; over a fully transparent colour b is 0 and `over` comes back unchanged.
QColor alphaBlend(const QColor& over, const QColor& under) {
  const double a = over.alphaF();
  if (a <= 0) return under;
  if (a >= 1) return over;
  const double b = under.alphaF() * (1 - a);
  const double out = a + b;
  if (out <= 0) return QColor(0, 0, 0, 0);
  auto mix = [&](double o, double u) { return (o * a + u * b) / out; };
  return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                          float(mix(over.blueF(), under.blueF())), float(out));
}

RenderCardSurface::RenderCardSurface() = default;
RenderCardSurface::~RenderCardSurface() = default;

// ---- setters: each changes only on a different value

void RenderCardSurface::setShape(tk::ShapeBorderRef v) {
  // Shapes are compared by value as well as by pointer, so a rebuild that creates an equal shape
  // does not repaint.
  if (_shape == v || (_shape && v && *_shape == *v)) return;
  _shape = std::move(v);
  markNeedsPaint();
}
void RenderCardSurface::setFill(const QColor& v) {
  if (_fill == v) return;
  _fill = v;
  markNeedsPaint();
}
void RenderCardSurface::setPreviousFill(const QColor& v) {
  if (_previousFill == v) return;
  _previousFill = v;
  markNeedsPaint();
}
void RenderCardSurface::setSide(const tk::BorderSide& v) {
  if (_side == v) return;
  _side = v;
  markNeedsPaint();
}
void RenderCardSurface::setPreviousSide(const tk::BorderSide& v) {
  if (_previousSide == v) return;
  _previousSide = v;
  markNeedsPaint();
}
void RenderCardSurface::setTransition(tk::AnimationRef<double> v) {
  if (_transition == v) return;
  // The old subscription goes before the reference it came from is replaced. A new one is taken
  // only while attached; otherwise listen() takes it on attach.
  _transitionId.reset();
  _transition = std::move(v);
  if (_attached && _transition) _transitionId = _transition->listen([this] { markNeedsPaint(); });
  markNeedsPaint();
}
void RenderCardSurface::setPressed(tk::AnimationRef<double> v) {
  if (_pressed == v) return;
  _pressedId.reset();
  _pressed = std::move(v);
  if (_attached && _pressed) _pressedId = _pressed->listen([this] { handlePress(); });
  // The new animation may already stand at a different value, so the tint state is worked out
  // again at once instead of at its next tick.
  handlePress();
}
void RenderCardSurface::setHover(const QColor& v) {
  if (_hover == v) return;
  _hover = v;
  // The hover colour is on screen only while hovered; at other times the next paint picks it up.
  if (_hovered) markNeedsPaint();
}
void RenderCardSurface::setSparkles(PressSparkles* v) {
  if (_sparkles == v) return;
  _sparklesId.reset();
  _sparkles = v;
  if (_attached && _sparkles) _sparklesId = _sparkles->listen([this] { markNeedsPaint(); });
  markNeedsPaint();
}
void RenderCardSurface::setInkColor(const QColor& v) {
  if (_inkColor == v) return;
  _inkColor = v;
  markNeedsPaint();
}
void RenderCardSurface::setLook(PressLook v) {
  if (_look == v) return;
  _look = v;
  // The look decides whether a press needs a layer, so a change in mid-press has to go through
  // handlePress, which also repaints.
  handlePress();
}
void RenderCardSurface::setBrightness(tk::Brightness v) {
  if (_brightness == v) return;
  _brightness = v;
  markNeedsPaint();
}
void RenderCardSurface::setPadding(const tk::EdgeInsets& v) {
  if (_padding == v) return;
  _padding = v;
  markNeedsLayout();
}
void RenderCardSurface::setMinimum(const tk::BoxConstraints& v) {
  if (_minimum == v) return;
  _minimum = v;
  markNeedsLayout();
}
void RenderCardSurface::setTapTarget(QSizeF v) {
  // Compares the exact numbers; QSizeF's own == is a fuzzy comparison.
  if (_tapTarget.width() == v.width() && _tapTarget.height() == v.height()) return;
  _tapTarget = v;
  markNeedsLayout();
}
void RenderCardSurface::setInteractive(bool v) {
  if (_interactive == v) return;
  _interactive = v;
  // Paint depends on this flag too: the hover colour is blended in only on an interactive surface.
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}
void RenderCardSurface::setSelected(bool v) {
  if (_selected == v) return;
  _selected = v;
  markNeedsSemanticsUpdate();
}
void RenderCardSurface::setChildFills(bool v) {
  if (_childFills == v) return;
  _childFills = v;
  markNeedsLayout();
}
void RenderCardSurface::setClipsChild(bool v) {
  if (_clipsChild == v) return;
  _clipsChild = v;
  markNeedsPaint();
}
void RenderCardSurface::setTextDirection(tk::TextDirection v) {
  if (_textDirection == v) return;
  _textDirection = v;
  markNeedsPaint();
}

// ---- tree

void RenderCardSurface::listen() {
  if (_transition) _transitionId = _transition->listen([this] { markNeedsPaint(); });
  if (_pressed) _pressedId = _pressed->listen([this] { handlePress(); });
  if (_sparkles) _sparklesId = _sparkles->listen([this] { markNeedsPaint(); });
}
void RenderCardSurface::unlisten() {
  _transitionId.reset();
  _pressedId.reset();
  _sparklesId.reset();
}

// Subscribes to whatever the setters stored while detached. From here on the setters subscribe by
// themselves, because `_attached` is set.
void RenderCardSurface::attach(tk::PipelineOwner* owner) {
  RenderShiftedBox::attach(owner);
  listen();
  _attached = true;
}

// Listeners are dropped first, so no tick can mark a detached object for repaint.
void RenderCardSurface::detach() {
  unlisten();
  _attached = false;
  RenderShiftedBox::detach();
}

// ---- layout

tk::BoxConstraints RenderCardSurface::innerConstraints(const tk::BoxConstraints& c) const {
  const tk::BoxConstraints inner = _minimum.enforce(c).deflate(_padding);
  return _childFills ? inner : inner.loosen();
}

// Works from the outside in for constraints and from the inside out for sizes. With loose
// constraints, padding of 10 on each side, an 80x20 child and a 48x48 tap target, the surface is
// 100x40, the box 100x48, the surface origin (0, 4) and the child offset (10, 14). A dry run
// measures the child without laying it out, so both modes share the same arithmetic.
RenderCardSurface::Layout RenderCardSurface::computeLayout(const tk::BoxConstraints& c, bool dry) {
  Layout l;
  const tk::BoxConstraints outer = _minimum.enforce(c);
  const tk::BoxConstraints inner = outer.deflate(_padding);
  const tk::BoxConstraints childConstraints = _childFills ? inner : inner.loosen();
  if (_child) {
    if (dry) {
      l.child = _child->getDryLayout(childConstraints);
    } else {
      _child->layoutBox(childConstraints, true);
      l.child = _child->size();
    }
  }
  // Without a child, l.child is still QSizeF's default of -1 by -1, which this brings up to the
  // smallest allowed content.
  const QSizeF content = inner.constrain(l.child);
  const QSizeF surface =
      outer.constrain(QSizeF(content.width() + _padding.horizontal(), content.height() + _padding.vertical()));
  // The tap target widens the box, not the surface, and the incoming constraints have the last
  // word. An unset target is -1 by -1 and so changes nothing.
  l.box = c.constrain(QSizeF(std::max(surface.width(), _tapTarget.width()), std::max(surface.height(), _tapTarget.height())));
  const QPointF origin((l.box.width() - surface.width()) / 2, (l.box.height() - surface.height()) / 2);
  l.surface = QRectF(origin, surface);
  // The child is centred in the content area, which matters when the minimum makes that area
  // larger than the child.
  l.childOffset = origin + _padding.topLeft() +
                  QPointF((content.width() - l.child.width()) / 2, (content.height() - l.child.height()) / 2);
  return l;
}

void RenderCardSurface::performLayout() {
  const Layout l = computeLayout(boxConstraints(), false);
  setSize(l.box);
  _surface = l.surface;
  setChildOffset(l.childOffset);
}

QSizeF RenderCardSurface::computeDryLayout(const tk::BoxConstraints& c) { return computeLayout(c, true).box; }

std::optional<double> RenderCardSurface::computeDistanceToActualBaseline() {
  if (!_child) return std::nullopt;
  const auto base = _child->getDistanceToBaseline(true);
  if (!base) return std::nullopt;
  // The child's baseline is measured from its own top, so its offset, including padding and
  // tap-target margin, is added.
  return *base + childOffset().y();
}

// Takes the largest of padded child, minimum and tap target along the asked axis. A child of 80
// with 20 of padding, a minimum of 64 and a tap target of 48 gives 100.
double RenderCardSurface::computeIntrinsic(Intrinsic kind, double extent) {
  const bool width = isWidth(kind);
  const double mainPadding = width ? _padding.horizontal() : _padding.vertical();
  const double crossPadding = width ? _padding.vertical() : _padding.horizontal();
  const double mainMinimum = width ? _minimum.minWidth : _minimum.minHeight;
  const double tap = width ? _tapTarget.width() : _tapTarget.height();
  // The child only gets what the padding leaves on the cross axis, and never a negative extent.
  const double child = _child ? childIntrinsic(kind, std::max(0.0, extent - crossPadding)) : 0.0;
  return std::max({child + mainPadding, mainMinimum, tap});
}

// ---- input

namespace {
// Whether a hit entry added by the child takes the press itself.
bool claimsPress(const tk::HitTestEntry& entry) {
  // Nested surfaces are judged by their interactive flag alone, so one without an onActivate still
  // claims the press. Other render objects claim it by offering a semantic tap action.
  if (auto* surface = dynamic_cast<RenderCardSurface*>(entry.target)) return surface->interactive();
  if (auto* object = dynamic_cast<tk::RenderObject*>(entry.target)) {
    tk::SemanticsConfiguration config;
    object->describeSemanticsConfiguration(config);
    return bool(config.onTap);
  }
  return false;
}
}  // namespace

bool RenderCardSurface::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  if (!QRectF(QPointF(), size()).contains(position)) return false;
  // The path may already hold entries from elsewhere in the tree; only those from this index on
  // were added by the child.
  const size_t before = result.result().path().size();
  // The tap-target margin reaches the surface itself, never the child.
  if (_surface.contains(position)) hitTestChildren(result, position);
  const auto& path = result.result().path();
  _childClaimsPress = false;
  for (size_t i = before; i < path.size() && !_childClaimsPress; ++i) _childClaimsPress = claimsPress(path[i]);
  // Added after the child's entries, and also for hits in the margin, so this surface receives
  // events even where the child was not tested.
  result.add(this);
  return true;
}

void RenderCardSurface::handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry&) {
  switch (event.type) {
    case tk::PointerEventType::down:
      // The flag comes from the latest hit test, which therefore has to run before the down event
      // is delivered.
      if (!_childClaimsPress && onPointerDown) onPointerDown(event);
      break;
    case tk::PointerEventType::up:
    case tk::PointerEventType::cancel:
      // Ends are forwarded even when a descendant claimed the down, so the callback must accept an
      // end without a beginning.
      if (onPointerEnd) onPointerEnd(event);
      break;
    default: break;
  }
}

void RenderCardSurface::setHovered(bool v) {
  if (_hovered == v) return;
  _hovered = v;
  // A fully transparent hover colour changes no pixels, so the repaint is skipped, but onHover
  // still hears of the change.
  if (_hover.alpha() > 0) markNeedsPaint();
  if (onHover) onHover(v);
}

// Runs on each press tick. The compositing bits change only when the tint starts or stops, while
// the repaint is asked for each time.
void RenderCardSurface::handlePress() {
  const bool tints = _look == PressLook::tint && pressValue() > 0;
  if (tints != _tinting) {
    _tinting = tints;
    // alwaysNeedsCompositing() returns `_tinting`, so the tree has to ask again whenever it flips.
    markNeedsCompositingBitsUpdate();
  }
  markNeedsPaint();
}

// ---- paint

void RenderCardSurface::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_tinting) {
    _tintLayer = nullptr;
    paintSurface(context, offset);
    return;
  }
  const double p = pressValue();
  auto painter = [this](tk::PaintingContext& c, QPointF o) { paintSurface(c, o); };
  if (_brightness == tk::Brightness::light) {
    // The whole surface and its content fade to 75 % at full press.
    _tintLayer = context.pushOpacity(offset, int(std::lround(255 * (1 - 0.25 * p))), painter, _tintLayer);
  } else {
    // ... or lift 20 % toward white.
    const double x = 0.2 * p;
    // At full press x is 0.2, so the arguments are 0.8 and 51: a channel of 100 becomes 131, while
    // 255 stays 255.
    _tintLayer = context.pushColorFilter(offset, tk::ColorMatrix::scaleRgb(1 - x, 255 * x), painter, _tintLayer);
  }
}

void RenderCardSurface::paintSurface(tk::PaintingContext& context, QPointF offset) {
  const QRectF r = _surface.translated(offset);
  // Without a transition t is 1, which shows the current fill and side and ignores the previous
  // ones.
  const double t = _transition ? _transition->value() : 1.0;
  QColor fill = tk::lerpValue(_previousFill, _fill, t);
  if (_hovered && _interactive && _hover.alpha() > 0) fill = alphaBlend(_hover, fill);
  const double p = pressValue();
  if (p > 0 && _look == PressLook::ink) {
    QColor ink = _inkColor;
    // The press value scales the ink's own alpha: 0.2 at half press gives 0.1. The cap keeps an
    // animation that overshoots 1 from making the ink stronger than its colour.
    ink.setAlphaF(float(ink.alphaF() * std::min(p, 1.0)));
    fill = alphaBlend(ink, fill);
  }
  tk::Canvas& canvas = context.canvas();
  if (_shape && fill.alpha() > 0) _shape->paintInterior(canvas, r, tk::Paint::ofColor(fill), _textDirection);
  if (_shape && _sparkles && !_sparkles->isEmpty()) {
    canvas.save();
    // Sparkles fill a whole rectangle, so the shape's outline has to cut them; save and restore
    // keep that clip off the border and child.
    canvas.clipPath(_shape->getOuterPath(r, _textDirection));
    _sparkles->paint(canvas, r, offset, _inkColor);
    canvas.restore();
  }
  const tk::BorderSide side = tk::lerpValue(_previousSide, _side, t);
  if (_shape && side.width > 0 && side.color.alpha() > 0) {
    // The animated side replaces the one stored in the shape, so this border is rebuilt with the
    // same radius. Other shapes have their outer path stroked.
    if (auto* rounded = dynamic_cast<const tk::RoundedSuperellipseBorder*>(_shape.get())) {
      tk::RoundedSuperellipseBorder(rounded->borderRadius, side).paint(canvas, r, _textDirection);
    } else {
      tk::Paint stroke = tk::Paint::ofColor(side.color);
      stroke.style = tk::PaintingStyle::stroke;
      stroke.strokeWidth = side.width;
      canvas.drawPath(_shape->getOuterPath(r, _textDirection), stroke);
    }
  }
  if (!_child) return;
  if (_clipsChild && _shape) {
    // Built from the untranslated `_surface`, since pushClipPath takes the offset separately; the
    // sparkle clip above works on the canvas and uses the translated rectangle.
    const QPainterPath clip = _shape->getOuterPath(_surface, _textDirection);
    _clipLayer = context.pushClipPath(needsCompositing(), offset, QRectF(QPointF(), size()), clip,
                                      [this](tk::PaintingContext& c, QPointF o) { c.paintChild(*_child, o + childOffset()); },
                                      tk::Clip::antiAlias, _clipLayer);
  } else {
    // Lets go of the layer kept for reuse once the child is no longer clipped.
    _clipLayer = nullptr;
    context.paintChild(*_child, offset + childOffset());
  }
}

void RenderCardSurface::describeSemanticsConfiguration(tk::SemanticsConfiguration& config) const {
  config.isSemanticBoundary = true;
  config.isButton = true;
  config.isEnabled = _interactive;
  config.isSelected = _selected;
  // The tap action exists only on an interactive surface with a handler, so a disabled one is
  // still announced as a button but cannot be activated.
  if (_interactive && onActivate) config.onTap = onActivate;
}

// ---- widget

std::unique_ptr<tk::RenderObject> CardSurface::createRenderObject(tk::BuildContext& context) const {
  auto r = tk::createConfigured<RenderCardSurface>(*this, context);
  return r;
}

void CardSurface::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderCardSurface&>(ro);
  // Each setter filters out equal values, so passing everything on each update costs little. The
  // order of pressed and look does not matter, since both work out the tint again.
  r.setShape(shape);
  r.setFill(fill);
  r.setPreviousFill(previousFill);
  r.setSide(side);
  r.setPreviousSide(previousSide);
  r.setTransition(transition);
  r.setPressed(pressed);
  r.setHover(hover);
  r.setSparkles(sparkles);
  r.setInkColor(inkColor);
  r.setLook(look);
  r.setBrightness(brightness);
  r.setPadding(padding);
  r.setMinimum(minimum);
  r.setTapTarget(tapTarget);
  r.setInteractive(interactive);
  r.setSelected(selected);
  r.setChildFills(childFills);
  r.setClipsChild(clipsChild);
  r.setTextDirection(tk::Directionality::of(context));
  r.onActivate = onActivate;
  // Pointer and hover callbacks are read when they fire, so plain assignment is enough.
  r.onPointerDown = onPointerDown;
  r.onPointerEnd = onPointerEnd;
  r.onHover = onHover;
}

}  // namespace tavik
