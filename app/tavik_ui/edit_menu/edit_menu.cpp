/*
 * Lays text cells out as a bar beside a selection rectangle and, when they do not all fit, morphs
 * the bar into a card that lists every entry. The builders are nested: a change of entries or
 * anchor redoes the placement, while an animation tick rebuilds just the frame from the stored
 * one. The placement therefore has to be computed before a frame or paneRect() reads it. Entries
 * and anchor are shared with the caller, who can change them while the menu is open.
 */
#include "app/tavik_ui/edit_menu/edit_menu.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

#include <cmath>
#include <numeric>

namespace tavik {

using namespace EditMenuMetrics;

namespace {

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// The two spring curves, made once.
const tk::CurveRef& unfoldCurve() {
  // The 0.45 is kUnfold in seconds (450 ms), as the 0.405 of the next curve is kOpening. The
  // numbers are written separately, so a new duration has to go in both places.
  static const tk::CurveRef c = std::make_shared<SpringCurve>(tk::SpringDescription{1, 300, 30}, 0.45);
  return c;
}
const tk::CurveRef& openCurve() {
  static const tk::CurveRef c = std::make_shared<SpringCurve>(tk::SpringDescription{1, 522.9, 38.87}, 0.405);
  return c;
}

// The pressed colour of the menu's cells, rows and "more" button; nothing otherwise.
tk::WidgetStateProperty<std::optional<QColor>> pressOverlay(bool dark) {
  return tk::WidgetStateProperty<std::optional<QColor>>::resolveWith([dark](const tk::WidgetStates& s) -> std::optional<QColor> {
    if (!s.contains(tk::WidgetState::pressed)) return std::nullopt;
    // fromRgba keeps the top byte as alpha, about 25% for 0x40 and 40% for 0x66; the QColor
    // constructor for the same integer would make the colour opaque.
    return QColor::fromRgba(dark ? 0x40CCCCCC : 0x66BCBCBC);
  });
}

// A 1 × 18 line centred on the cell's leading edge, taking no width.
class CellDivider final : public tk::CustomPainter {
 public:
  CellDivider(QColor color, bool rtl) : color(color), rtl(rtl) {}
  QColor color;
  bool rtl;
  void paint(tk::Canvas& canvas, QSizeF size) override {
    const double x = rtl ? size.width() : 0;
    canvas.drawRect(QRectF(x - 0.5, (size.height() - kDividerHeight) / 2, 1, kDividerHeight), tk::Paint::ofColor(color));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const CellDivider&>(old);
    return o.color != color || o.rtl != rtl;
  }
};

// Does not clamp `t`: a curve that runs past 1 carries the result past `b`.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

// Takes cells from the front and stops at the first that does not fit. With four cells of 100 and
// 358 available, 8 + 400 is too wide, so the count starts from 8 + 36 = 44 and reaches 344 with
// three cells; a fourth would make 444.
int editMenuFittingCells(const std::vector<double>& widths, double available) {
  const double all = std::accumulate(widths.begin(), widths.end(), 0.0);
  if (2 * kBarPadding + all <= available) return int(widths.size());
  int n = 0;
  double used = 2 * kBarPadding + kMoreSize;
  while (n < int(widths.size()) && used + widths[size_t(n)] <= available) used += widths[size_t(n++)];
  // A first cell too wide for the bar still counts; placeEditMenu then caps the bar's width.
  return std::max(n, 1);
}

// Offered 390 × 844 with a safe top of 47, a bottom padding of 34 and a keyboard of 336, the
// bounds run from 16 to 374 across and from 47 to 508 down. An anchor from y 400 to 420 is centred
// below the middle, 277.5, so the bar goes above it, at 400 - 15 - 44 = 341.
EditMenuPlacement placeEditMenu(const std::vector<double>& widths, QSizeF offered, double safeTop, double safeBottom,
                                double keyboard, QRectF anchor) {
  EditMenuPlacement p;
  const double top = safeTop, right = std::max(offered.width() - kScreenMargin, kScreenMargin);
  const double bottom = std::max(offered.height() - std::max(safeBottom, keyboard), top);
  const double available = right - kScreenMargin;
  const int count = int(widths.size());
  p.fitting = editMenuFittingCells(widths, available);
  p.allFit = p.fitting == count;

  double barWidth = 2 * kBarPadding + std::accumulate(widths.begin(), widths.end(), 0.0);
  if (!p.allFit)
    barWidth = std::min(std::accumulate(widths.begin(), widths.begin() + p.fitting, 0.0) + 2 * kBarPadding + kMoreSize, available);

  const double aboveTop = anchor.top() - kGap - kBarHeight, belowTop = anchor.bottom() + kGap;
  // In the lower half the bar goes below only if it fits there and not above; in the upper half a
  // failed fit above is enough to keep it below.
  const bool aboveFits = aboveTop >= top, belowFits = belowTop + kBarHeight <= bottom;
  // The side that faces the middle of the bounds; kept when neither fits.
  if (anchor.center().y() >= (top + bottom) / 2) p.below = !aboveFits && belowFits;
  else p.below = belowFits || !aboveFits;

  // std::clamp needs a low bound no greater than the high one, hence the max in each upper limit.
  // A bar with too little room is held at the top or the left margin.
  const double barTop = std::clamp(p.below ? belowTop : aboveTop, top, std::max(top, bottom - kBarHeight));
  const double barLeft = std::clamp(anchor.center().x() - barWidth / 2, kScreenMargin, std::max(kScreenMargin, right - barWidth));
  p.bar = QRectF(barLeft, barTop, barWidth, kBarHeight);

  const double cardHeight = std::min(count * kCardItemHeight + 2 * kCardPadding, bottom - top);
  const double cardWidth = std::min(available, kCardMaxWidth);
  const double cardLeft = std::clamp(anchor.center().x() - cardWidth / 2, kScreenMargin, std::max(kScreenMargin, right - cardWidth));
  // The card starts level with the bar and moves up as far as its height demands: with the bar at
  // 341, a bottom of 508 and four rows, 4 * 42 + 16 = 184, it starts at 508 - 184 = 324.
  const double cardTop = std::max(top, std::min(barTop, std::max(top, bottom - cardHeight)));
  p.card = QRectF(cardLeft, cardTop, cardWidth, cardHeight);

  // Covers bar and card from the start when the menu can unfold, so the captured area stays the
  // same throughout the morph.
  p.glass = (p.allFit ? p.bar : p.bar.united(p.card)).adjusted(-kGlassMargin, -kGlassMargin, kGlassMargin, kGlassMargin);
  return p;
}

// ---- route

EditMenuRoute::EditMenuRoute(std::shared_ptr<EditMenuItems> items, std::shared_ptr<tk::ValueNotifier<QRectF>> anchorRect, bool elevated)
    : tk::PopupRoute(nullptr, QStringLiteral("edit menu")), items(std::move(items)), anchorRect(std::move(anchorRect)), elevated(elevated) {
  transitionDuration = kOpening;
  reverseTransitionDuration = kClosing;
  requestFocus = false;  // the text keeps it
  barrierDismissible = false;
}

LiquidGlassStyle EditMenuRoute::glassStyle(bool dark) {
  LiquidGlassStyle s;
  s.tint = QColor::fromRgba(dark ? 0x85454545 : 0x85FFFFFF);
  s.shade = dark ? -0.33 : 0;
  s.haze = 0.71;
  s.hazeBlur = 15.6;
  s.refraction = 60;
  s.bezel = 20;
  s.saturation = dark ? 1.8 : 1.97;
  s.brightness = dark ? 1.55 : 0.98;
  s.edgeLight = 0.28;
  s.edgeWidth = 1.2;
  s.sheen = 0.17;
  s.sheenWidth = 1.0;
  s.sheenOffset = 0.38;
  s.innerShadow = dark ? 0 : 0.25;
  s.innerShadowFar = 0.75;
  return s;
}

// The check keeps a repeated press, or one while another route is on top, from popping a route
// that is not this menu.
void EditMenuRoute::_dismiss() {
  if (_navigator && _navigator->currentRoute() == this) _navigator->pop();
}

std::vector<tk::OverlayEntryRef> EditMenuRoute::createOverlayEntries() {
  auto entries = tk::PopupRoute::createOverlayEntries();
  // No barrier: the menu's own listener closes it on a press outside, which reaches the text.
  if (!entries.empty()) entries.front()->builder = [](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tk::SizedBox>(0.0, 0.0); };
  return entries;
}

tk::WidgetRef EditMenuRoute::buildPage(tk::BuildContext&, tk::AnimationRef<double> animation, tk::AnimationRef<double>) {
  tk::WidgetRef page = tk::make<_EditMenu>(this, std::move(animation));
  if (elevated) page = tk::make<ElevatedSurfaceTheme>(page);
  return page;
}

// ---- menu

std::unique_ptr<tk::StateBase> _EditMenu::createState() const { return std::make_unique<_EditMenuState>(); }

// The order matters: the curved animations wrap the controller, and the merged listenables take
// raw pointers to objects that the members set before them keep alive.
void _EditMenuState::initState() {
  _unfold = std::make_shared<tk::AnimationController>(*this, EditMenuRoute::kUnfold);
  _unfolded = tk::curved(_unfold, unfoldCurve());
  _opened = tk::curved(widget().animation, openCurve(), tk::Curves::easeIn);
  // Held here: the route may be gone before its page, and with it the route's own references.
  _items = widget().route->items;
  _anchorRect = widget().route->anchorRect;
  _menuChanged = tk::Listenable::merge({_anchorRect.get(), _items.get()});
  _frameChanged = tk::Listenable::merge({_opened.get(), _unfolded.get()});
  _itemsListener = _items->addListener([this] { _foldOnNewItems(); });
}

// The callback holds `this`, and the shared entries can outlive the state, so it has to be removed
// here.
void _EditMenuState::dispose() { _items->removeListener(_itemsListener); }

// Blends position and size separately: halfway from a 344 × 44 bar to a 250 × 184 card the pane is
// 297 × 114.
QRectF _EditMenuState::paneRect() const {
  const double u = unfolded();
  const QRectF& b = _placement.bar;
  const QRectF& c = _placement.card;
  return QRectF(lerp(b.left(), c.left(), u), lerp(b.top(), c.top(), u), lerp(b.width(), c.width(), u), lerp(b.height(), c.height(), u));
}

// Both the placement and _buildBar measure through this, and _buildBar draws its labels in the
// same style; a style changed in one place only would leave cells that do not match their text.
std::vector<double> _EditMenuState::_cellWidths(tk::BuildContext& context, const std::vector<PopupMenuItem>& items) {
  const tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  std::vector<double> widths;
  widths.reserve(items.size());
  for (const PopupMenuItem& item : items) widths.push_back(std::ceil(EmojiText::widthOf(context, item.label, style)) + kCellExtra);
  return widths;
}

tk::WidgetRef _EditMenuState::build(tk::BuildContext& context) {
  EditMenuRoute* route = widget().route;
  auto outside = tk::make<tk::Listener>(tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
  // Translucent hit testing lets the listener see an event without keeping it from what lies
  // below.
  outside->behavior = tk::HitTestBehavior::translucent;
  auto dismiss = [route](const tk::PointerEvent&) { route->_dismiss(); };
  outside->onPointerDown = dismiss;
  outside->onPointerPanZoomStart = dismiss;
  outside->onPointerSignal = dismiss;

  const bool dark = BuildContextExtension::colorScheme(context).brightness == tk::Brightness::dark;
  // The LayoutBuilder sits inside the listening builder, so a new anchor or entry list reruns the
  // placement even under unchanged constraints.
  auto menu = tk::make<tk::AnimatedBuilder>(_menuChanged, [this](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    return tk::make<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& constraints) { return _buildMenu(c, constraints); });
  });
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
      tk::Positioned::fill(outside), tk::Positioned::fill(tk::make<SurfaceScope>(dark ? SurfaceLevel::block : SurfaceLevel::card, menu))});
  stack->fit = tk::StackFit::expand;
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

tk::WidgetRef _EditMenuState::_buildMenu(tk::BuildContext& context, const tk::BoxConstraints& constraints) {
  const tk::EdgeInsets padding = tk::MediaQuery::paddingOf(context), insets = tk::MediaQuery::viewInsetsOf(context);
  // Stored before the frame builder is made, since _buildFrame and both faces read it. Animation
  // ticks rerun only that inner builder.
  _placement = placeEditMenu(_cellWidths(context, _items->value()), QSizeF(constraints.maxWidth, constraints.maxHeight),
                             padding.top, padding.bottom, insets.bottom, _anchorRect->value());
  return tk::make<tk::AnimatedBuilder>(_frameChanged, [this](tk::BuildContext& c, const tk::WidgetRef&) -> tk::WidgetRef { return _buildFrame(c); });
}

tk::WidgetRef _EditMenuState::_buildFrame(tk::BuildContext& context) {
  const double u = unfolded(), o = opened();
  const QRectF pane = paneRect();
  const double scale = kStartScale + (1 - kStartScale) * o;
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  const double radius = kBarRadius + (kCardRadius - kBarRadius) * u;

  // Both faces show during the morph, each at its own size from the pane's top-start corner.
  const tk::Alignment start = rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft();
  std::vector<tk::WidgetRef> faces;
  // Each face keeps its full size and is pinned to the start corner, so its text does not reflow
  // while the pane changes size; the clip below trims what sticks out. The opacity is clamped in
  // case the curve leaves the range 0 to 1.
  auto face = [&](tk::WidgetRef content, QSizeF size, double opacity) {
    auto sized = tk::make<tk::SizedBox>(size.width(), size.height(), std::move(content));
    auto placed = tk::make<tk::Positioned>(tk::make<tk::Opacity>(std::clamp(opacity, 0.0, 1.0), sized));
    (rtl ? placed->right : placed->left) = 0.0;
    placed->top = 0;
    faces.push_back(placed);
  };
  // At rest just one face is built; in between, the two cross-fade with opacities that add up to
  // 1.
  if (u < 1) face(_buildBar(context), _placement.bar.size(), 1 - u);
  if (u > 0) face(_buildCard(context), _placement.card.size(), u);
  auto faceStack = tk::make<tk::Stack>(std::move(faces), start);
  faceStack->clipBehavior = tk::Clip::none;
  tk::WidgetRef content = tk::make<tk::ClipShape>(tk::RenderClip::Kind::superellipse, faceStack, tk::BorderRadius::circular(radius));

  tk::WidgetRef background;
  if (LiquidGlassScope::of(context)) {
    // The hold area in the pane's own unscaled coordinates.
    const QPointF origin(pane.center().x(), _placement.below ? pane.top() : pane.bottom());
    // Inverts the Transform below, whose fixed point is `origin`, then moves to the pane's corner.
    // At scale 0.5 with a pane from x 100 to 300 the origin is 200, and a glass edge at 96 becomes
    // 200 + (96 - 200) / 0.5 - 100 = -108.
    auto unscale = [&](QPointF p) { return origin + (p - origin) / scale - pane.topLeft(); };
    auto glass = tk::make<LiquidGlass>(EditMenuRoute::glassStyle(dark), content);
    glass->borderRadius = AppRadius::all(radius);
    glass->shadows = {tk::BoxShadow{withAlpha(scheme.shadow, 0.04), QPointF(0, 2), 8, 0}};
    glass->steadyFrost = true;
    glass->hold = QRectF(unscale(_placement.glass.topLeft()), unscale(_placement.glass.bottomRight()));
    background = glass;
  } else {
    auto surface = tk::make<Surface>(content);
    surface->color = SurfaceLevelExt::colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    surface->shape = AppShape::all(radius);
    surface->elevation = 3;
    surface->shadowColor = withAlpha(scheme.shadow, 0.6);
    surface->absorbsHits = true;
    background = surface;
  }
  // Grows out of the edge next to the selection: the top when the bar lies below it, otherwise the
  // bottom. `origin` above has to name the same point.
  auto scaled = tk::make<tk::Transform>(QTransform::fromScale(scale, scale), tk::make<LiquidGlassFade>(_opened, background),
                                        _placement.below ? tk::Alignment::topCenter() : tk::Alignment::bottomCenter());
  auto placed = tk::make<tk::Positioned>(scaled);
  placed->left = pane.left();
  placed->top = pane.top();
  placed->width = pane.width();
  placed->height = pane.height();
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

tk::WidgetRef _EditMenuState::_buildBar(tk::BuildContext& context) {
  const auto& items = _items->value();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  const std::vector<double> widths = _cellWidths(context, items);
  tk::TextStyle label = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  label.color = scheme.onSurface;

  std::vector<tk::WidgetRef> cells;
  // The placement can be older than the entries, since a replaced list may rebuild a frame before
  // the next layout, so the index is checked against both.
  for (int i = 0; i < _placement.fitting && i < int(items.size()); ++i) {
    // A copy, because setValue replaces the vector and would leave a reference in the callbacks
    // dangling.
    const std::function<void()> action = items[size_t(i)].onTap;
    auto text = tk::make<tk::Text>(items[size_t(i)].label, label);
    text->maxLines = 1;
    auto press = tk::make<PressRegion>(tk::make<tk::SizedBox>(tk::kInfinity, kCellPressHeight, tk::make<tk::Center>(text)));
    // An entry without an action gets an empty callback. Nothing here pops the route after a tap;
    // that is left to the action.
    press->onPressed = action ? action : std::function<void()>([] {});
    press->shape = AppShape::all(1000);
    press->overlay = pressOverlay(dark);
    press->canFocus = false;
    tk::WidgetRef cell = tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kCellPadding, 0), tk::make<tk::Center>(press));
    // The press area is 32 high in a 44 high cell and 2 in from each side. This outer detector
    // takes taps on the strip around it, 6 above and below, and stays out of semantics so that the
    // cell is not offered twice.
    auto tap = tk::make<tk::GestureDetector>(cell);
    tap->behavior = tk::HitTestBehavior::opaque;
    tap->excludeFromSemantics = true;
    tap->onTap = [action] {
      if (action) action();
    };
    cell = tap;
    // Painted over the cell rather than laid out between cells, so the widths still add up to what
    // the placement counted.
    if (i > 0) {
      auto divided = tk::make<tk::CustomPaint>(nullptr, cell);
      divided->foregroundPainter = std::make_shared<CellDivider>(withAlpha(scheme.onSurface, 0.14), rtl);
      cell = divided;
    }
    cells.push_back(tk::make<tk::SizedBox>(widths[size_t(i)], kBarHeight, cell));
  }
  if (_placement.fitting < int(items.size())) {
    cells.push_back(tk::make<tk::Expanded>(tk::make<tk::SizedBox>(std::nullopt, std::nullopt)));
    auto glyph = tk::make<GlyphIcon>(DisclosureIndicator::chevron(), std::nullopt, kMoreGlyph, scheme.onSurface);
    auto more = tk::make<PressRegion>(tk::make<tk::SizedBox>(kMoreSize, kMoreSize, tk::make<tk::Center>(glyph)));
    more->onPressed = [this] { _unfold->forward(); };
    more->shape = AppShape::all(1000);
    more->color = withAlpha(scheme.onSurface, 0.05);
    more->overlay = pressOverlay(dark);
    more->canFocus = false;
    tk::SemanticsProperties words;
    words.label = UiLocalizations::of(context).more();
    words.isButton = true;
    words.onTap = [this] { _unfold->forward(); };
    // One labelled node stands for the whole button. Its onTap repeats the unfolding because the
    // child's own semantics are excluded.
    auto labelled = tk::make<tk::Semantics>(words, more);
    labelled->container = true;
    labelled->excludeChildren = true;
    cells.push_back(labelled);
  }
  auto row = tk::make<tk::Row>(std::move(cells));
  row->textDirection = rtl ? tk::TextDirection::rtl : tk::TextDirection::ltr;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kBarPadding, 0), row);
}

tk::WidgetRef _EditMenuState::_buildCard(tk::BuildContext& context) {
  const auto& items = _items->value();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool dark = scheme.brightness == tk::Brightness::dark;
  tk::TextStyle label = AppTextStyleExt::of(AppTextStyle::body, context);
  label.color = scheme.onSurface;
  std::vector<tk::WidgetRef> rows;
  for (const PopupMenuItem& item : items) {
    std::vector<tk::WidgetRef> parts;
    if (item.glyph) {
      parts.push_back(tk::make<GlyphIcon>(*item.glyph, std::nullopt, kGlyphSize, scheme.onSurface));
      parts.push_back(tk::make<tk::SizedBox>(kGlyphGap, std::nullopt));
    }
    auto text = tk::make<tk::Text>(item.label, label);
    text->maxLines = 1;
    text->overflow = tk::TextOverflow::ellipsis;
    // The label takes what is left and ends in an ellipsis: in a 250 wide card that is 250 - 16 -
    // 24 = 210, or 178 after a glyph of 20 and its gap of 12.
    parts.push_back(tk::make<tk::Expanded>(text));
    auto line = tk::make<tk::Row>(std::move(parts));
    line->crossAxisAlignment = tk::CrossAxisAlignment::center;
    auto press = tk::make<PressRegion>(tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kCardItemPadding, 0), line));
    const std::function<void()> action = item.onTap;
    press->onPressed = action ? action : std::function<void()>([] {});
    press->shape = AppShape::all(16);
    press->overlay = pressOverlay(dark);
    press->canFocus = false;
    // The height has to match the one placeEditMenu multiplies by the entry count, or the rows and
    // the card would differ in size.
    rows.push_back(tk::make<tk::SizedBox>(tk::kInfinity, kCardItemHeight, press));
  }
  auto column = tk::make<tk::Column>(std::move(rows));
  column->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Padding>(tk::EdgeInsets::all(kCardPadding), column);
}

}  // namespace tavik
