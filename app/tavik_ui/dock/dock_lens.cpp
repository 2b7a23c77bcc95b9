/*
 * Builds the visible pieces of the dock bar: its surface, the hover highlight, the solid and glass
 * lenses, and the items whose content changes under the lens. Each item hands weak references to
 * the springs down through _LensTint to _RenderLensTint, which listens to them while attached and
 * works out the lens rectangle afresh at each paint, so a moving spring needs neither a rebuild
 * nor a layout. The lens views instead take a finished rectangle and lift from their caller.
 * Rectangles run from the start edge and are mirrored for right-to-left text at the last step.
 */
#include "app/tavik_ui/dock/dock_lens.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/dock/navigation_dock.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/painting/color_matrix.h"
#include "toolkit/painting/shape_border.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/text.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

bool isDark(const ColorScheme& scheme) { return scheme.brightness == tk::Brightness::dark; }

// Uses the same radius as pillDecoration and the lens views; they have to agree for the clipped
// content to follow the outline of the drawn lens.
QPainterPath pill(const QRectF& r) {
  static const tk::RoundedSuperellipseBorder border(tk::BorderRadius::circular(1000));
  return border.getOuterPath(r);
}

// Multiplies the colour's own alpha instead of replacing it: 0.5 on a colour of alpha 0.8 gives
// 0.4.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0) * c.alphaF()));
  return c;
}

// Strict: rectangles that only touch do not overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// A view placed at `rect` of an inner area `width` wide, measured from the start edge.
tk::WidgetRef placeAt(tk::BuildContext& context, const QRectF& rect, double width, tk::WidgetRef child) {
  // Mirrors here so that callers need not: in a width of 360, a rectangle from 8 to 104 is placed
  // at left 256 in right-to-left text.
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  auto p = tk::make<tk::Positioned>(std::move(child));
  p->left = rtl ? width - rect.right() : rect.left();
  p->top = rect.top();
  p->width = rect.width();
  p->height = rect.height();
  return p;
}

tk::BoxDecoration pillDecoration() {
  tk::BoxDecoration d;
  d.shape = tk::BoxShape::superellipse;
  d.borderRadius = tk::BorderRadius::circular(1000);
  return d;
}

}  // namespace

std::vector<tk::BoxShadow> dockShadows(const ColorScheme& scheme) {
  const double k = isDark(scheme) ? 3 : 1;
  return {{withAlpha(scheme.shadow, 0.08 * k), QPointF(0, 8), 24, 0}, {withAlpha(scheme.shadow, 0.04 * k), QPointF(0, 1), 3, 0}};
}

std::vector<tk::BoxShadow> _lensShadows(const ColorScheme& scheme, double lift) {
  // A negative lift gives no shadow. At lift 1 the factor is 0.055, or 0.165 in dark mode.
  const double a = std::clamp(0.055 * lift, 0.0, 1.0) * (isDark(scheme) ? 3 : 1);
  return {{withAlpha(scheme.shadow, a), QPointF(0, 8), 5, 0}};
}

QColor _lensColor(const ColorScheme& scheme, bool glass, double lift) {
  const double a = std::clamp(lift, 0.0, 1.0);
  // With glass the solid lens fades out as it lifts, from 0.85 at rest through 0.425 at half lift
  // to nothing at 1, while _GlassLens grows in its place. The colour keeps the hue and chroma of
  // the secondary colour and changes only its tone.
  if (glass) {
    const Hct secondary = Hct::fromInt(scheme.secondary.rgba());
    QColor c = QColor::fromRgba(Hct::from(secondary.hue(), secondary.chroma(), isDark(scheme) ? 4 : 90).toInt());
    return withAlpha(c, 0.85 * (1 - a));
  }
  // One surface level above the bar's own.
  const QColor below = SurfaceLevelExt::colorOf(isDark(scheme) ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
  return alphaBlend(withAlpha(scheme.onSurface, 0.08 * a), below);
}

// ---- _RenderLensTint

_RenderLensTint::~_RenderLensTint() { _unlisten(); }

// This setter and the four that follow ask for a repaint only, and only on a real change, because
// none of their values enters the layout.
void _RenderLensTint::setPart(_LensPart p) {
  if (p == _part) return;
  _part = p;
  markNeedsPaint();
}

void _RenderLensTint::setIndex(int i) {
  if (i == _index) return;
  _index = i;
  markNeedsPaint();
}

void _RenderLensTint::setTextDirection(tk::TextDirection d) {
  if (d == _direction) return;
  _direction = d;
  markNeedsPaint();
}

void _RenderLensTint::setSlots(const _DockLayout& l) {
  if (l == _slots) return;
  _slots = l;
  markNeedsPaint();
}

void _RenderLensTint::setColor(const QColor& c) {
  if (c == _color) return;
  _color = c;
  markNeedsPaint();
}

// A spring that is gone reads as 0: lens on the first slot, no jelly, no lift, no shift.
double _RenderLensTint::_value(size_t i) const {
  const std::shared_ptr<_Spring> s = _springs[i].lock();
  return s ? s->value() : 0;
}

void _RenderLensTint::setSprings(SpringRef lens, SpringRef jelly, SpringRef lift, SpringRef parallax) {
  const std::array<SpringRef, 4> next{lens, jelly, lift, parallax};
  bool same = true;
  // Compares by ownership, which also works for expired references, where lock() would give null
  // for any two. The stored weak reference keeps its control block alive, so a new spring cannot
  // be mistaken for a dead one.
  for (size_t i = 0; i < next.size(); ++i) same = same && !next[i].owner_before(_springs[i]) && !_springs[i].owner_before(next[i]);
  if (same) return;
  const bool wasListening = _listening;
  // Must run before the references are replaced, since the listener ids belong to the old springs.
  _unlisten();
  _springs = next;
  if (wasListening) _listen();
  markNeedsPaint();
}

// The callbacks capture this object, so they have to be removed before it dies; detach and the
// destructor both do so. An expired spring is skipped here and again in _unlisten, so its unset id
// is not used.
void _RenderLensTint::_listen() {
  if (_listening) return;
  _listening = true;
  for (size_t i = 0; i < _springs.size(); ++i)
    if (auto s = _springs[i].lock()) _ids[i] = s->addListener([this] { markNeedsPaint(); });
}

void _RenderLensTint::_unlisten() {
  if (!_listening) return;
  _listening = false;
  for (size_t i = 0; i < _springs.size(); ++i)
    if (auto s = _springs[i].lock()) s->removeListener(_ids[i]);
}

// Listening lasts as long as the attachment. Springs set earlier, as createRenderObject does, are
// only stored until then.
void _RenderLensTint::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  _listen();
}

void _RenderLensTint::detach() {
  _unlisten();
  RenderProxyBox::detach();
}

// The shift is a fraction of the item's width and changes sign in right-to-left text. At scale
// 1.16 without a shift, a box 88 wide spans -7.04 to 95.04. With nothing to do the result is an
// exact identity, which lets paint drop the transform layer.
QTransform _RenderLensTint::motion(double s) const {
  const double dx = _value(3) * size().width() * (_direction == tk::TextDirection::rtl ? -1 : 1);
  if (s == 1 && dx == 0) return {};
  const QPointF c(size().width() / 2, size().height() / 2);
  // Scale about the centre, then shift.
  return QTransform(s, 0, 0, s, c.x() - s * c.x() + dx, c.y() - s * c.y());
}

QRectF _RenderLensTint::lensBounds() const {
  const double lens = _value(0), jelly = _value(1), lift = _value(2);
  // An index beyond the current layout gives an empty rectangle, which paint treats as a miss;
  // cellStart would read past the end.
  if (_slots.count() == 0 || _index >= _slots.count()) return {};
  // Moves from bar to item coordinates, taking the item's box to be its cell. With four slots of
  // pitch 96 in 360, the lens resting on slot 1 spans 88 to 184 and that cell starts at 92, so the
  // item sees -4 to 92.
  QRectF r = _slots.lensRect(size().height(), lift, lens, jelly).translated(-_slots.cellStart(_index), 0);
  if (_direction == tk::TextDirection::rtl) r = QRectF(size().width() - r.right(), r.top(), r.width(), r.height());
  return r;
}

// Uses scale 1, as hitTest does: the magnification changes what is painted, not where the child
// counts as being.
void _RenderLensTint::applyPaintTransform(const tk::RenderObject&, QTransform& t) const { t = t * motion(1); }

bool _RenderLensTint::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  // Tested before the shift is undone, so content moved outside the box by parallax cannot be hit
  // there.
  if (!_child || !QRectF(QPointF(), size()).contains(position)) return false;
  const bool hit = result.addWithPaintTransform(motion(1), position, [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
  if (hit) result.add(this);
  return hit;
}

void _RenderLensTint::paint(tk::PaintingContext& context, QPointF offset) {
  _paintedInside = false;
  if (!_child) return;
  const double lift = _value(2);
  const QTransform moved = motion(1), magnified = motion(1 + 0.16 * lift);
  const QRectF L = lensBounds(), box(QPointF(), size());
  // A resting lens reaches 4 over its neighbours when slots overlap by 8. Trimming that leaves the
  // edges merely touching, which the strict test does not count, so the neighbours paint as
  // untouched.
  const QRectF narrow = L.adjusted(4, 0, -4, 0);
  // Both positions are tested because magnified content can reach under the lens when the plain
  // content does not.
  const bool misses = L.isEmpty() || (!overlaps(narrow, moved.mapRect(box)) && !overlaps(narrow, magnified.mapRect(box)));
  // Makes a painter for the child under `m`. `slot` is the member that keeps the layer for reuse
  // by the next paint; an identity needs no layer and clears it.
  const auto paintWith = [this](const QTransform& m, tk::ContainerLayerRef& slot) {
    return [this, m, &slot](tk::PaintingContext& c, QPointF o) {
      if (m.isIdentity()) {
        slot = nullptr;
        c.paintChild(*_child, o);
      } else {
        slot = c.pushTransform(needsCompositing(), o, m, [this](tk::PaintingContext& cc, QPointF oo) { cc.paintChild(*_child, oo); }, slot);
      }
    };
  };
  if (misses) {
    // Releases the layers of the tinted part, which are not used while the lens is elsewhere. An
    // item that paints only the inside then draws nothing.
    _outsideClip = _lensClip = _filter = _magnified = nullptr;
    if (_part != _LensPart::inside) paintWith(moved, _plain)(context, offset);
    return;
  }
  if (_part != _LensPart::inside) {
    QPainterPath region;
    // Odd-even filling turns the pill inside the rectangle into a hole, so the plain content shows
    // only outside the lens. The rectangle covers the box both shifted and unshifted, plus 2, to
    // keep the clip off the content's own edges.
    region.setFillRule(Qt::OddEvenFill);
    const QRectF around = moved.mapRect(box).united(box).adjusted(-2, -2, 2, 2);
    region.addRect(around);
    region.addPath(pill(L));
    _outsideClip = context.pushClipPath(needsCompositing(), offset, around, region, paintWith(moved, _plain), tk::Clip::antiAlias, _outsideClip);
  } else {
    _outsideClip = _plain = nullptr;
  }
  if (_part != _LensPart::outside) {
    _paintedInside = true;
    const QColor color = _color;
    // Nested as clip, tint, magnification: the pill itself is not magnified, only the content seen
    // through it. In an item that paints both parts, the child is painted a second time here.
    _lensClip = context.pushClipPath(
        needsCompositing(), offset, L, pill(L),
        [this, color, magnified, paintWith](tk::PaintingContext& c, QPointF o) {
          _filter = c.pushColorFilter(o, tk::ColorMatrix::tint(color), paintWith(magnified, _magnified), _filter);
        },
        tk::Clip::antiAlias, _lensClip);
  } else {
    _lensClip = _filter = _magnified = nullptr;
  }
}

std::unique_ptr<tk::RenderObject> _LensTint::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderLensTint>();
  // Creation and update share one path, so a new property needs setting in one place only.
  updateRenderObject(context, *r);
  return r;
}

void _LensTint::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderLensTint&>(ro);
  r.setPart(part);
  r.setIndex(index);
  r.setTextDirection(tk::Directionality::of(context));
  r.setSlots(slots);
  r.setColor(color);
  r.setSprings(lens, jelly, lift, parallax);
}

// ---- _FloatingBarItem

_FloatingBarItem::_FloatingBarItem(const NavigationDockDestination& destination, bool selected, int index, _LensPart part)
    : glyph(destination.glyph), label(destination.label), selected(selected), index(index), part(part) {}

std::unique_ptr<tk::StateBase> _FloatingBarItem::createState() const { return std::make_unique<_FloatingBarItemState>(); }

tk::WidgetRef _FloatingBarItemState::build(tk::BuildContext& context) {
  const _FloatingBarItem& w = widget();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const QColor content = scheme.onSurfaceVariant;
  QColor tint = scheme.primary;
  if (w.part == _LensPart::inside && LiquidGlassScope::qualityOf(context) == LiquidGlassQuality::standard) {
    // At standard quality the tint itself carries the brightness of the lens content style, which
    // _LensContent otherwise applies with a pane. Channels stop at 1: with a factor of 1.2, 0.5
    // becomes 0.6 and 0.9 becomes 1.
    const double k = LiquidGlassStyle::lensContent(scheme).brightness;
    tint.setRgbF(float(std::min(1.0, tint.redF() * k)), float(std::min(1.0, tint.greenF() * k)), float(std::min(1.0, tint.blueF() * k)),
                 tint.alphaF());
  }
  tk::TextStyle style = w.labelStyle;
  style.color = content;
  auto text = tk::make<tk::Text>(w.label, style);
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      tk::make<GlyphIcon>(w.glyph, 1.0, 28.0, content), tk::make<tk::SizedBox>(std::nullopt, 1.0),
      tk::make<tk::SizedBox>(std::nullopt, w.labelHeight, tk::make<tk::Center>(text))});
  column->mainAxisAlignment = tk::MainAxisAlignment::center;
  auto tinted = tk::make<_LensTint>(tk::make<tk::Padding>(tk::EdgeInsets{2, 0, 2, 1}, column));
  tinted->part = w.part;
  tinted->lens = w.lens;
  tinted->jelly = w.jelly;
  tinted->lift = w.lift;
  tinted->parallax = w.parallax;
  tinted->slots = w.slots;
  tinted->index = w.index;
  tinted->color = tint;
  // The inside copy stops here, without tooltip, focus or semantics, so that a destination is not
  // focused or announced twice.
  if (w.part == _LensPart::inside) return tinted;

  tk::WidgetRef item = tinted;
  if (w.overflows) item = tk::make<Tooltip>(w.label, item);
  tk::BoxDecoration focus = pillDecoration();
  if (_focused) {
    focus.color = withAlpha(scheme.onSurface, 0.10);
    focus.border = focusRingSide(scheme);
  }
  // The box is there with or without focus, so a focus change alters the decoration and not the
  // widget tree.
  item = tk::make<tk::DecoratedBox>(focus, item);
  // Copied so that the callbacks below do not depend on the widget, which a rebuild may replace.
  auto onTap = w.onTap;
  ControlSemanticsData semantics;
  semantics.label = w.label;
  semantics.isButton = true;
  semantics.isSelected = w.selected;
  semantics.isFocusable = true;
  semantics.onTap = onTap;
  auto detector = tk::make<tk::FocusableActionDetector>(item);
  detector->mouseCursor = tk::MouseCursor::click;
  detector->onShowFocusHighlight = [this](bool show) {
    // A highlight change may arrive after the state has left the tree, when setState is not
    // allowed.
    if (mounted() && show != _focused) setState([&] { _focused = show; });
  };
  detector->actions.push_back(tk::Actions::entry<tk::ActivateIntent>(std::make_shared<tk::CallbackAction>([onTap](const tk::Intent&) {
    if (onTap) onTap();
  })));
  return tk::make<ControlSemantics>(semantics, detector);
}

// ---- lens views

tk::WidgetRef _Lens(tk::BuildContext& context, QRectF rect, double width, double lift, bool glass) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  return placeAt(context, rect, width, tk::make<tk::IgnorePointer>(true, tk::ClipRSuperellipse(tk::BorderRadius::circular(1000),
                                                                                  tk::ColoredBox(_lensColor(scheme, glass, lift)))));
}

tk::WidgetRef _GlassLens(tk::BuildContext& context, QRectF rect, double width, double lift) {
  // At rest, or when the lift falls below 0, no glass pane is built at all.
  if (lift <= 0) return tk::make<tk::SizedBox>(0.0, 0.0);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  auto pane = tk::make<LiquidGlass>(LiquidGlassStyle::lens(scheme).scale(lift), tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
  pane->shadows = _lensShadows(scheme, lift);
  return placeAt(context, rect, width, tk::make<tk::IgnorePointer>(true, pane));
}

tk::WidgetRef _HoverHighlight(tk::BuildContext& context, QSizeF inner, double start, double width, double show) {
  const double a = std::clamp(0.08 * show, 0.0, 1.0);
  if (a <= 0) return tk::make<tk::SizedBox>(0.0, 0.0);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // `start` counts from the start edge; placeAt does the mirroring.
  return placeAt(context, QRectF(start, 0, width, inner.height()), inner.width(),
                 tk::make<tk::IgnorePointer>(true, tk::ClipRSuperellipse(tk::BorderRadius::circular(1000),
                                                                          tk::ColoredBox(withAlpha(scheme.onSurface, a)))));
}

tk::WidgetRef _DockSurface(tk::BuildContext& context, bool glass, const LiquidGlassStyle& style, const LiquidGlassGlow& glow,
                           tk::WidgetRef child) {
  if (glass) {
    auto pane = tk::make<LiquidGlass>(style, std::move(child));
    pane->glow = glow;
    return pane;
  }
  // Sets shadows but no fill, so the background has to come from `child`; `style` and `glow` are
  // unused in this case.
  tk::BoxDecoration shadows = pillDecoration();
  shadows.boxShadow = dockShadows(BuildContextExtension::colorScheme(context));
  return tk::make<tk::DecoratedBox>(shadows, std::move(child));
}

tk::WidgetRef _LensContent(tk::BuildContext& context, QRectF rect, double lift, bool ultra, double innerWidth, tk::WidgetRef child) {
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  // The clip path is in left-based coordinates and has to be mirrored here. The pane below gets
  // the unmirrored `rect`, because placeAt mirrors it; passing `clip` would mirror it twice.
  const QRectF clip = rtl ? QRectF(innerWidth - rect.right(), rect.top(), rect.width(), rect.height()) : rect;
  std::vector<tk::WidgetRef> layers{tk::Positioned::fill(std::move(child))};
  if (ultra) {
    auto pane = tk::make<LiquidGlass>(LiquidGlassStyle::lensContent(BuildContextExtension::colorScheme(context)).scale(lift),
                                      tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
    layers.push_back(placeAt(context, rect, innerWidth, pane));
  }
  auto stack = tk::make<tk::Stack>(std::move(layers));
  // The stack has to fill the inner area, since the clip is measured in that area's coordinates
  // and ignores the size it is given.
  stack->fit = tk::StackFit::expand;
  auto clipped = tk::ClipPath([clip](QSizeF) { return pill(clip); }, stack);
  return tk::make<tk::IgnorePointer>(true, tk::make<tk::ExcludeSemantics>(clipped));
}

}  // namespace tavik
