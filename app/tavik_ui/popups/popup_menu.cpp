/*
 * Builds a menu as a stack of cards, one for each open submenu level, and turns taps, keys and
 * sliding or held presses into actions. `_steps` records which rows were opened; a build turns it
 * into levels and draws the top submenu card at the progress of `_unfold`, from 0 (folded into its
 * row) to 1. The build also refills the row keys and `_rowActions`, which match a pointer to a
 * row. Presses carried in by the route and presses made on the menu itself share the same slide,
 * end and cancel methods.
 */
#include "app/tavik_ui/popups/popup_menu.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/rows/separators.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/emoji_text.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/media_query.h"

#include <unordered_map>
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

#include <numbers>

namespace tavik {

using namespace std::chrono_literals;

namespace {

constexpr double kRowPadding = 12, kCardPadding = 8, kRowRadius = 16;
// A section's divider band, and the space above and below its title.
constexpr double kSectionDivider = 17, kTitleAbove = 8, kTitleBelow = 2;

double lerp(double a, double b, double t) { return a + (b - a) * t; }
// Progress of t through the stretch from begin to end, held at 0 before it and 1 after it:
// span(0.225, 0.05, 0.4) is 0.175 / 0.35 = 0.5. The two ends must differ.
double span(double t, double begin, double end) { return std::clamp((t - begin) / (end - begin), 0.0, 1.0); }

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

bool isDark(const ColorScheme& s) { return s.brightness == tk::Brightness::dark; }

tk::ShapeBorderRef rowShape() {
  static const auto shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(kRowRadius));
  return shape;
}

}  // namespace

const ov::Glyph& PopupMenu::checkMark() {
  static const ov::Glyph glyph = [] {
    ov::GlyphPolyline line;
    line.role = ov::GlyphRole::line;
    line.vertices = {ov::GlyphVertex{4.8, 12.5, 0}, ov::GlyphVertex{9.6, 17.3, 0}, ov::GlyphVertex{19.4, 6.7, 0}};
    ov::Glyph g;
    g.shapes = {ov::GlyphShape(line)};
    return g;
  }();
  return glyph;
}

std::unique_ptr<tk::StateBase> PopupMenu::createState() const { return std::make_unique<PopupMenuState>(); }

void PopupMenuState::initState() {
  // Unbounded, because the unfolding spring may run past 1; code that needs a fraction clamps the
  // value itself. It rests at 1, so a menu without submenus counts as fully open.
  _unfold = tk::AnimationController::unbounded(*this, 1.0);
  _unfold->addListener([this] {
    if (mounted()) setState([] {});
  });
}

// This can run again whenever an inherited widget changes, so the scope is compared each time
// while the reveal is scheduled just once.
void PopupMenuState::didChangeDependencies() {
  attachToScope();
  if (_revealScheduled) return;
  _revealScheduled = true;
  // The first checked row shows a little above the middle of a scrolling menu.
  const ViewGuard::Token alive = _guard.token();
  // The row has no context to scroll to until the first frame is built. A lazy root does not use
  // `_revealKey`, so nothing happens here for it; its scroll controller starts at the right offset
  // instead.
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    if (!alive || !mounted()) return;
    if (auto* row = _revealKey->currentContext(); row && tk::Scrollable::maybeOf(*row)) tk::Scrollable::ensureVisible(*row, 6.0 / 13);
  });
}

// Compares each shared object of the scope with the one in use, and on a change unhooks from the
// old before hooking into the new. Outside a popup route all three become null, which detaches the
// menu.
void PopupMenuState::attachToScope() {
  const PopupScope* scope = PopupScope::maybeOf(context());
  auto platter = scope ? scope->platter : nullptr;
  if (platter != _platter) {
    if (_platter) _platter->removeListener(_platterId);
    _platter = platter;
    if (_platter) _platterId = _platter->addListener([this] {
      if (mounted()) setState([] {});
    });
  }
  auto surface = scope ? scope->surface : nullptr;
  if (surface != _surface) {
    // The callback captures this state, so the old surface must not keep it.
    if (_surface) _surface->topCardIn = nullptr;
    _surface = surface;
    if (_surface) _surface->topCardIn = [this](const tk::RenderBox& box) { return topCardIn(box); };
  }
  auto press = scope ? scope->press : nullptr;
  if (press == _press) return;
  if (_press) *_press = CarriedPress{};
  _press = press;
  if (!_press) return;
  // The CarriedPress is shared and can outlive this state, so its handlers check the token before
  // they touch any member.
  const ViewGuard::Token alive = _guard.token();
  _press->slide = [this, alive](QPointF at) {
    if (alive) slidePress(at);
  };
  _press->release = [this, alive](QPointF at) {
    if (alive) endPress(at);
  };
  _press->cancel = [this, alive] {
    if (alive) cancelPress();
  };
}

void PopupMenuState::dispose() {
  // Closed first, so that a hold timer, spring completion or press handler that still fires finds
  // its token dead and does nothing.
  _guard.close();
  if (_press) *_press = CarriedPress{};
  if (_surface) _surface->topCardIn = nullptr;
  if (_platter) _platter->removeListener(_platterId);
  _hold.cancel();
  _unfold->stop();
}

// Rebuilds the list of open cards from the root down, following `_steps`. The levels hold pointers
// into the widget's items and into `_steps`, so use them up before either changes.
std::vector<PopupMenuState::Level> PopupMenuState::levels() const {
  std::vector<Level> out{Level{&widget().items, nullptr, nullptr, 0, PopupMenu::kMinWidth, PopupMenu::kMinWidth,
                               PopupMenu::kMaxWidth}};
  for (const Step& step : _steps) {
    const Level& parent = out.back();
    // A stale step (its row gone or childless) ends the list; it stays but is ignored.
    if (step.index < 0 || size_t(step.index) >= parent.items->size()) break;
    const PopupMenuItem& item = (*parent.items)[size_t(step.index)];
    if (item.children.empty()) break;
    const double c = std::max(step.width, parent.nextMinWidth);
    // The card starts 8 above its row, which its own padding of 8 makes up for: a row at y 100
    // gives a top of 92 and a header at 100 again. A step width of 216, if the parent's minimum is
    // no larger, gives a card that starts at 216 and widens to at least 241.92.
    out.push_back(Level{&item.children, &item, &step, std::max(step.y - 8, 0.0), c, 1.12 * c, std::max(1.12 * c, PopupMenu::kMaxWidth)});
  }
  return out;
}

// Names a row by its indexes from the root: row 2 of the submenu opened from row 4 is {4, 2}. This
// tells equal indexes on different levels apart in `_toggled`.
std::vector<int> PopupMenuState::pathTo(size_t level, int index) const {
  std::vector<int> path;
  for (size_t i = 0; i < level && i < _steps.size(); ++i) path.push_back(_steps[i].index);
  path.push_back(index);
  return path;
}

bool PopupMenuState::isChecked(const PopupMenuItem& item, const std::vector<int>& path) const {
  // `_toggled` holds flips, not states: a row given as checked whose path is in the set shows as
  // unchecked.
  return item.checked.value_or(false) != _toggled.contains(path);
}

// Children win over onTap, and a row with neither gets a null action, which buildRow takes to mean
// disabled. The callback is copied, so the returned action does not depend on the item staying
// alive.
std::function<void()> PopupMenuState::actionOf(const PopupMenuItem& item, const std::vector<int>& path) {
  if (!item.children.empty()) {
    const int index = path.back();
    // open() appends to the current steps, so a bare index is right only for a row of the top
    // card.
    return [this, index] { open(index); };
  }
  if (!item.onTap) return nullptr;
  auto tap = item.onTap;
  if (item.toggles) return [this, path, tap] { toggle(path, tap); };
  return [this, tap] { select(tap); };
}

// Draws a row, or with `header` the opened row repeated at the top of its submenu. A null action
// dims it to 0.3 and marks it disabled for semantics. `arrow` is in whole turns, so 0.25 turns the
// chevron by 90 degrees.
tk::WidgetRef PopupMenuState::buildRow(tk::BuildContext& context, const PopupMenuItem& item, const std::vector<int>& path,
                                       bool highlighted, bool header, std::function<void()> action, double arrow, size_t level) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const bool enabled = bool(action);
  const double dim = enabled ? 1.0 : 0.3;
  const QColor ink = withAlpha(item.destructive ? scheme.error : scheme.onSurface, dim);
  const QColor quiet = withAlpha(scheme.onSurfaceVariant, dim);
  tk::TextStyle labelStyle = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  labelStyle.color = ink;

  auto label = tk::make<tk::Text>(item.label, labelStyle);
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  tk::WidgetRef line = label;
  if (item.value) {
    tk::TextStyle valueStyle = TextStyleExtension::toTabular(labelStyle);
    valueStyle.color = quiet;
    auto value = tk::make<tk::Text>(*item.value, valueStyle);
    value->maxLines = 1;
    // The label gives way first.
    line = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Flexible>(label), tk::make<tk::SizedBox>(8.0, std::nullopt), value});
  }
  std::vector<tk::WidgetRef> texts{line};
  if (item.subtitle) {
    tk::TextStyle sub = AppTextStyleExt::of(AppTextStyle::footnote, context);
    sub.color = quiet;
    auto t = tk::make<tk::Text>(*item.subtitle, sub);
    t->maxLines = 2;
    t->overflow = tk::TextOverflow::ellipsis;
    texts.push_back(t);
  }
  auto column = tk::make<tk::Column>(texts);
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;

  const tk::TextDirection dir = tk::Directionality::of(context);
  std::vector<tk::WidgetRef> cells;
  if (item.glyph) {
    cells.push_back(tk::make<GlyphIcon>(*item.glyph, std::nullopt, 20.0, ink));
    cells.push_back(tk::make<tk::SizedBox>(12.0, std::nullopt));
  }
  cells.push_back(tk::make<tk::Expanded>(column));
  tk::WidgetRef trailing;
  // A row with children shows its chevron even when it is also checked, as there is one trailing
  // place.
  if (!item.children.empty()) {
    tk::WidgetRef chevron = tk::make<GlyphIcon>(DisclosureIndicator::chevron(), std::nullopt, 16.0, ink);
    if (arrow != 0) chevron = tk::Transform::rotate(arrow * 2 * std::numbers::pi, chevron);
    trailing = chevron;
  } else if (isChecked(item, path)) {
    trailing = tk::make<GlyphIcon>(PopupMenu::checkMark(), std::nullopt, 16.0, ink);
  }
  if (trailing) {
    cells.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    cells.push_back(trailing);
  }
  auto row = tk::make<tk::Row>(cells);
  row->textDirection = dir;
  const bool ltr = dir == tk::TextDirection::ltr;
  const double end = trailing ? 8 : kRowPadding;
  // EdgeInsets takes physical sides, so the narrower trailing side has to be swapped by hand for
  // right-to-left text.
  auto padded = tk::make<tk::Padding>(tk::EdgeInsets{ltr ? kRowPadding : end, kRowPadding, ltr ? end : kRowPadding, kRowPadding}, row);

  tk::BoxDecoration fill;
  if (highlighted) fill.color = isDark(scheme) ? QColor::fromRgba(0x40CCCCCC) : QColor::fromRgba(0x66BCBCBC);
  fill.borderRadius = tk::BorderRadius::circular(kRowRadius);
  auto region = tk::make<PressRegion>(tk::make<tk::DecoratedBox>(fill, padded));
  region->onPressed = action;
  region->shape = rowShape();
  region->stateOverlay = StateOverlay{true, false};
  if (item.destructive) region->hoverColor = withAlpha(scheme.error, 0.1);
  region->canFocus = true;
  // Headers use -1, which no item index can equal. The key is made once per level and index and
  // then reused, which keeps the row's state over rebuilds and lets rowAt() and open() find its
  // box.
  const int index = header ? -1 : path.back();
  auto& keys = _rowKeys[level];
  auto key = keys[index] ? keys[index] : (keys[index] = tk::makeGlobalKey());
  // The row is a button node of its own; a checkable one tells its current check state.
  tk::SemanticsProperties said;
  said.isButton = true;
  said.isEnabled = enabled;
  said.onTap = action;
  if (item.checked) said.checked = isChecked(item, path);
  auto node = tk::make<tk::Semantics>(said, region);
  node->container = true;
  return tk::make<tk::KeyedSubtree>(node, key);
}

// Builds card i of the stack. Only the last card is live; those under it are scaled, dimmed and
// fold the top card when tapped.
tk::WidgetRef PopupMenuState::buildLevel(tk::BuildContext& context, const std::vector<Level>& all, size_t i) {
  const Level& level = all[i];
  const size_t depth = all.size() - 1;
  const bool covered = i < depth, top = i == depth, submenu = level.step != nullptr;
  // `a` may overshoot and goes to the card's own unfolding; `b` is the clamped form for colours,
  // widths and depths that must stay between 0 and 1.
  const double a = _unfold->value(), b = std::clamp(a, 0.0, 1.0);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);

  std::vector<tk::WidgetRef> rows;
  if (submenu) {
    const double arrow = covered ? 0.25 : 0.25 * b;
    auto header = buildRow(context, *level.item, pathTo(i - 1, level.step->index), top && _pressed == -1, true,
                           top ? std::function<void()>([this] { toggleTop(); }) : nullptr, arrow, i);
    // The second value says whether holding a press on the row fires it. While the card folds, a
    // held header would reverse the fold, so only a release does that.
    if (top) _rowActions[-1] = {[this] { toggleTop(); }, !_folding};
    rows.push_back(header);
    rows.push_back(tk::make<Divider>());
  }
  // A lazy root has no row with children, so it cannot end up covered by a submenu.
  const bool lazy = i == 0 && isLazy();
  tk::WidgetRef content;
  if (lazy) {
    content = buildLazyRoot(context);
  } else {
    bool revealed = false;
    std::vector<tk::WidgetRef> body;
    for (size_t j = 0; j < level.items->size(); ++j) {
      const PopupMenuItem& item = (*level.items)[j];
      const std::vector<int> path = pathTo(i, int(j));
      if (item.section) {
        if (j > 0) body.push_back(tk::make<Divider>(kSectionDivider));
        if (item.section->title) {
          tk::TextStyle s = AppTextStyleExt::of(AppTextStyle::footnote, context);
          s.color = scheme.onSurfaceVariant;
          auto t = tk::make<tk::Text>(*item.section->title, s);
          t->maxLines = 1;
          t->overflow = tk::TextOverflow::ellipsis;
          tk::SemanticsProperties header;
          header.isHeader = true;
          auto padded = tk::make<tk::Padding>(tk::EdgeInsets{12, kTitleAbove, 12, kTitleBelow}, t);
          auto title = tk::make<tk::Semantics>(header, padded);
          title->container = true;
          body.push_back(title);
        }
      }
      std::function<void()> action = top ? actionOf(item, path) : nullptr;
      // `_rowActions` is keyed by index without a level, so only the top card may fill it; a
      // covered card would overwrite entries of the same index.
      if (top) _rowActions[int(j)] = {action, !item.children.empty()};
      // A covered row still gets its action, or it would be drawn disabled; the IgnorePointer
      // around its card keeps taps away.
      tk::WidgetRef row = top ? buildRow(context, item, path, _pressed == int(j), false, action, 0, i)
                              : buildRow(context, item, path, false, false, actionOf(item, path), 0, i);
      // A global key may appear only once in the tree, so the first checked row takes it and later
      // ones go without.
      if (i == 0 && item.checked == true && !revealed) {
        row = tk::make<tk::KeyedSubtree>(row, _revealKey);
        revealed = true;
      }
      // The row that opened the next card shows as that card's header instead.
      if (covered && _steps[i].index == int(j)) row = tk::make<tk::Opacity>(0.0, row);
      body.push_back(row);
    }
    tk::WidgetRef bodyColumn;
    {
      auto col = tk::make<tk::Column>(body);
      col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      col->mainAxisSize = tk::MainAxisSize::min;
      bodyColumn = col;
      // A new submenu's rows fade in while it unfolds.
      if (submenu && top) bodyColumn = tk::make<tk::Opacity>(span(a, 0.05, 0.4), tk::make<tk::IgnorePointer>(_folding, bodyColumn));
    }
    rows.push_back(bodyColumn);
    auto column = tk::make<tk::Column>(rows);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // IntrinsicWidth makes the column as wide as its widest row, within the card's limits, so that
    // the stretched rows have a width to fill.
    content = tk::make<tk::Padding>(tk::EdgeInsets::all(kCardPadding), tk::make<tk::IntrinsicWidth>(column));
    {
      auto scroll = tk::make<tk::SingleChildScrollView>(content, nullptr, std::make_shared<tk::ClampingScrollPhysics>());
      scroll->shrinkWrap = true;
      content = scroll;
    }
  }
  // The width limits finish growing at 0.3 of the unfolding: at b = 0.15 they are halfway between
  // the starting and final values.
  const double w = submenu && top ? std::min(b / 0.3, 1.0) : 1.0;
  tk::BoxConstraints limits{lerp(level.minWidth, level.nextMinWidth, w), lerp(level.minWidth, level.maxWidth, w), 0,
                            tk::kInfinity};
  if (i == 0) limits.maxHeight = rootHeightCap(context);
  // Without clip or elevation: the card around it draws the fill, shadows and clip.
  tk::WidgetRef surface = tk::make<Surface>(tk::make<tk::ConstrainedBox>(limits, content));
  if (covered) surface = tk::make<tk::IgnorePointer>(true, surface);
  while (_cardKeys.size() <= i) _cardKeys.push_back(tk::makeGlobalKey());
  const bool platter = _platter && _platter->value();
  // How deep the card lies, in cards. With three cards and b = 0.5 the middle one gets 0.5 and the
  // root 1.5. The value runs on without a jump when another card opens at b = 0 or the top one is
  // removed there.
  const double c = covered ? double(depth - i) - 1 + b : 0;
  auto card = tk::make<PopupMenuCard>(surface, _cardKeys[i]);
  if (submenu && top) {
    card->progress = a;
    card->origin = std::pair{level.step->height, level.step->y - level.top};
  }
  // A covered card loses a third of its shadow per level down to a sixth, so a depth of 1.5 leaves
  // 0.5; a new submenu's shadow grows with its unfolding.
  const double strength = covered ? std::max(1 - c / 3, 1.0 / 6) : submenu ? b : 1.0;
  card->shadows = menuShadows(scheme, strength);
  card->fill = SurfaceLevelExt::colorOf(isDark(scheme) ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  // Each level adds 0.2 of the surface colour, up to 0.4 from the second level on.
  card->dim = withAlpha(scheme.surface, std::min(0.2 * c, 0.4));
  if (LiquidGlassScope::of(context)) {
    const double g = submenu && top ? span(a, 0, 0.35) : 1.0;
    card->glass = LiquidGlassStyle::menu(scheme).scale(g);
    card->rim = popupRimOf(scheme).scale(g);
  }
  card->bare = platter;
  tk::WidgetRef placed = tk::make<tk::RepaintBoundary>(card);
  // Only the top card shows while the morph draws the platter.
  if (covered && platter) placed = tk::make<tk::Opacity>(0.0, placed);
  if (covered) {
    // Shrinks toward the row that opened the next card, and dims.
    const double s = std::max(1 - 0.05 * c, 0.0);
    const double rowOffset = _steps[i].y - level.top;
    auto scaled = tk::make<tk::Transform>(QTransform::fromScale(s, s), placed, std::nullopt);
    // About the top-right corner moved down by the row offset.
    scaled->origin = QPointF(0, rowOffset);
    scaled->alignment = tk::Alignment::topRight();
    // The card's content ignores pointers, so the opaque detector gets the tap. It folds one
    // level, whichever covered card was hit. Focus and semantics are shut out so that only the top
    // card can be reached by keys or assistive tools.
    auto tap = tk::make<tk::GestureDetector>(scaled);
    tap->onTap = [this] { fold(); };
    tap->behavior = tk::HitTestBehavior::opaque;
    placed = tk::make<tk::ExcludeSemantics>(tk::make<tk::ExcludeFocus>(tap));
  }
  return tk::make<tk::Padding>(tk::EdgeInsets::only(0, level.top, 0, 0), placed);
}

double PopupMenuState::rowExtent(tk::BuildContext& context) const {
  // The 24 is kRowPadding above and below one line of label text, the line height following the
  // user's text scale.
  return 24 + tk::MediaQuery::textScalerOf(context).scale(AppTextStyleExt::metrics(AppTextStyle::subheadline).lineHeight);
}

// Caps the root so that half of the next row shows, a hint that the menu scrolls. With nine plain
// rows of 44 and seven visible, the cap is 16 + 308 + 22 = 346. A menu that fits has no cap, which
// also means items[visible] exists below.
double PopupMenuState::rootHeightCap(tk::BuildContext& context) const {
  const auto& items = widget().items;
  const size_t visible = size_t(std::max(widget().maxVisibleItems.value_or(7), 0));
  if (items.size() <= visible) return tk::kInfinity;
  const double row = rowExtent(context);
  const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(context);
  const double footnote = scaler.scale(AppTextStyleExt::metrics(AppTextStyle::footnote).lineHeight);
  // What stands above row j: the section's divider (none above the first row) and its title.
  auto above = [&](size_t j) {
    const PopupMenuItem& item = items[j];
    if (!item.section) return 0.0;
    return (j > 0 ? kSectionDivider : 0.0) + (item.section->title ? kTitleAbove + footnote + kTitleBelow : 0.0);
  };
  double height = 2 * kCardPadding;
  for (size_t j = 0; j < visible; ++j) height += above(j) + row + (items[j].subtitle ? footnote : 0.0);
  return height + above(visible) + row / 2;
}

// The lazy list gives every row the same extent, so subtitles, sections and submenus rule it out,
// as does a menu without a set maxVisibleItems.
bool PopupMenuState::isLazy() const {
  if (!widget().maxVisibleItems) return false;
  for (const PopupMenuItem& item : widget().items)
    if (!item.children.empty() || item.subtitle || item.section) return false;
  return true;
}

namespace {

// Text widths by (text, style, scale, bold), for the whole process; emptied once it holds more
// than 1023 entries so it cannot grow without bound.
struct WidthKey {
  QString text;
  tk::TextStyle style;
  double scale;
  bool bold;
  bool operator==(const WidthKey& o) const { return text == o.text && style == o.style && scale == o.scale && bold == o.bold; }
};

struct WidthKeyHash {
  size_t operator()(const WidthKey& k) const {
    // Hashes just part of the style. Styles that differ elsewhere may share a bucket, and
    // operator== then compares them in full.
    return qHash(k.text) ^ (std::hash<double>{}(k.scale) << 1) ^ (std::hash<double>{}(k.style.fontSize.value_or(0)) << 2) ^
           size_t(k.style.fontWeight.value_or(0)) ^ size_t(k.bold);
  }
};

std::unordered_map<WidthKey, double, WidthKeyHash>& widthCache() {
  static std::unordered_map<WidthKey, double, WidthKeyHash> cache;  // UI thread only
  return cache;
}

}  // namespace

size_t PopupMenu::textWidthCacheSize() { return widthCache().size(); }

double PopupMenu::textWidth(tk::BuildContext& context, const QString& text, const tk::TextStyle& style) {
  auto& cache = widthCache();
  // Checked before the lookup, so a call that finds 1024 entries empties the cache and measures
  // again, even for a text that was in it.
  if (cache.size() > 1023) cache.clear();
  WidthKey key{text, style, tk::MediaQuery::textScalerOf(context).factor, tk::MediaQuery::boldTextOf(context)};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const double w = EmojiText::widthOf(context, text, style);
  cache.emplace(std::move(key), w);
  return w;
}

// Rows of this list are built as they scroll into view, so the list cannot learn its width from
// them; it is worked out here from the texts and the fixed parts that buildRow adds.
tk::WidgetRef PopupMenuState::buildLazyRoot(tk::BuildContext& context) {
  const auto& items = widget().items;
  const int count = int(items.size());
  const int visible = *widget().maxVisibleItems;
  const double extent = rowExtent(context);
  const tk::TextStyle label = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  const tk::TextStyle value = TextStyleExtension::toTabular(label);
  // The widest row, measured only until one reaches the card's widest.
  double widest = 0;
  for (const PopupMenuItem& item : items) {
    // For a checked row with a glyph and a label 100 wide this gives 20 + 32 + 100, and 24 more
    // below for the mark and its gap, 176 in all. That is buildRow's 12 + 20 + 12 + 100 + 8 + 16 +
    // 8, so the sums must change together.
    double w = (item.checked ? 20 : 24) + (item.glyph ? 32 : 0) + PopupMenu::textWidth(context, item.label, label);
    if (item.value) w += PopupMenu::textWidth(context, *item.value, value) + 8;
    if (item.checked == true) w += 24;
    widest = std::max(widest, w);
    if (widest >= 264) break;
  }
  // Twenty rows with seven visible take 7.5 extents, three rows take 3. With the card padding
  // added, the longer case equals the cap from rootHeightCap().
  const double height = std::min(double(count), visible + 0.5) * extent;
  // Made once, so later rebuilds keep the place the user scrolled to.
  if (!_lazyScroll) {
    int checked = -1;
    for (int j = 0; j < count && checked < 0; ++j)
      if (items[size_t(j)].checked == true) checked = j;
    // With 20 rows, 7 visible and row 10 checked, the list starts 10 - 3 = 7 rows down. The clamp
    // stops it from starting before the first row or past the last.
    const double start = checked < 0 ? 0 : std::clamp((checked - visible / 2) * extent, 0.0, std::max(0.0, count * extent - height));
    _lazyScroll = std::make_shared<tk::ScrollController>(start);
  }
  auto list = tk::make<tk::ListView>(
      [this](tk::BuildContext& c, int j) -> tk::WidgetRef {
        const PopupMenuItem& item = widget().items[size_t(j)];
        const std::vector<int> path{j};
        std::function<void()> action = actionOf(item, path);
        // The list may call this after build() has returned, as rows scroll in, so each row
        // records its action when it is built.
        _rowActions[j] = {action, false};
        return buildRow(c, item, path, _pressed == j, false, action, 0, 0);
      },
      count, extent, extent, _lazyScroll, std::make_shared<tk::ClampingScrollPhysics>());
  return tk::make<tk::Padding>(tk::EdgeInsets::all(kCardPadding), tk::make<tk::SizedBox>(widest, height, list));
}

// Gives the drawn rectangle of the top card in the coordinates of `box`, or nothing while no
// submenu is open or the card is not laid out.
std::optional<QRectF> PopupMenuState::topCardIn(const tk::RenderBox& box) const {
  if (_steps.empty() || _cardKeys.empty()) return std::nullopt;
  // `_cardKeys` keeps the keys of folded cards and may lag behind a step just added, so the
  // smaller count decides which card is on top.
  const size_t top = std::min(_cardKeys.size(), levels().size()) - 1;
  auto* ctx = _cardKeys[top]->currentContext();
  auto* card = ctx ? dynamic_cast<RenderPopupMenuCard*>(ctx->findRenderObject()) : nullptr;
  if (!card || !card->attached() || !card->hasSize() || !box.attached()) return std::nullopt;
  const QRectF r = card->visibleRect();
  return QRectF(box.globalToLocal(card->localToGlobal(r.topLeft())), box.globalToLocal(card->localToGlobal(r.bottomRight())));
}

// Clears the actions before the cards are built, because buildLevel() fills them again; entries of
// a card that was on top before would otherwise remain.
tk::WidgetRef PopupMenuState::build(tk::BuildContext& context) {
  _rowActions.clear();
  const auto all = levels();
  // Each card keeps its own row keys, so a row never moves from one card into another.
  _rowKeys.resize(all.size());
  std::vector<tk::WidgetRef> cards;
  for (size_t i = 0; i < all.size(); ++i) cards.push_back(buildLevel(context, all, i));
  auto stack = tk::make<tk::Stack>(cards, tk::Alignment::topRight(), _stackKey);
  stack->clipBehavior = tk::Clip::hardEdge;
  auto pressing = tk::make<tk::RawGestureDetector>(
      std::vector<tk::GestureRecognizerFactory>{tk::recognizerFactory<MenuRowPressRecognizer>([this](MenuRowPressRecognizer& r) {
        r.start = [this](QPointF at) { return startPress(at); };
        r.slide = [this](QPointF at) { slidePress(at); };
        r.end = [this](QPointF at) { endPress(at); };
        r.cancel = [this] { cancelPress(); };
      })},
      stack);
  pressing->excludeFromSemantics = true;
  // Arrows move between rows; a back request folds a submenu, and closes the popup at the root.
  auto keys2 = tk::make<tk::Focus>(pressing);
  keys2->canRequestFocus = false;
  keys2->skipTraversal = true;
  keys2->onKeyEvent = [](tk::FocusNode&, const tk::KeyEvent& e) {
    if (e.type == tk::KeyEvent::Type::up || e.modifiers != Qt::NoModifier) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_Down) return tk::FocusManager::instance().nextFocus(), tk::KeyEventResult::handled;
    if (e.key == Qt::Key_Up) return tk::FocusManager::instance().previousFocus(), tk::KeyEventResult::handled;
    return tk::KeyEventResult::ignored;
  };
  return tk::make<tk::PopScope>(keys2, _steps.empty(), [this](bool didPop, const tk::RouteResult&) {
    if (!didPop) fold();
  });
}

// ---- submenus

void PopupMenuState::open(int index) {
  Step step{index, 0, 0, 160};
  auto& top = _rowKeys.at(_rowKeys.size() - 1);
  auto key = top.count(index) ? top[index] : nullptr;
  auto* row = key && key->currentContext() ? dynamic_cast<tk::RenderBox*>(key->currentContext()->findRenderObject()) : nullptr;
  auto* menu = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  if (row && menu && row->hasSize()) {
    step.y = menu->globalToLocal(row->localToGlobal(QPointF())).y();
    step.height = row->size().height();
    step.width = row->size().width() + 16;
  }
  PopupUnfoldNotification n;
  n.dispatch(&context());
  _hold.cancel();
  setState([&] {
    _folding = false;
    _steps.push_back(step);
    _pressed.reset();
    // Set to 0 along with the new step, so that the card's first frame is folded and not fully
    // open.
    _unfold->setValue(0);
  });
  auto sim = std::make_shared<tk::SpringSimulation>(durationSpring(PopupMenu::kUnfold, 0.15), 0.0, 1.0, 0.0);
  const ViewGuard::Token alive = _guard.token();
  _unfold->animateWith(sim).then([this, alive] {
    // Ends exactly on 1 after the spring has settled. A fold begun in the meantime sets
    // `_folding`, and the card must then not jump open.
    if (alive && !_folding) _unfold->setValue(1);
  });
}

// Starts closing the top submenu and tells whether it did; with no submenu open, or one already
// folding, it returns false. The step stays until the spring ends, since levels() needs it to draw
// the shrinking card.
bool PopupMenuState::fold() {
  if (_steps.empty() || _folding) return false;
  _folding = true;
  // Takes over the current value and velocity, so a card caught halfway through opening turns back
  // without a jump.
  auto sim = std::make_shared<tk::SpringSimulation>(durationSpring(PopupMenu::kFold), _unfold->value(), 0.0, _unfold->velocity());
  const ViewGuard::Token alive = _guard.token();
  _unfold->animateWith(sim).then([this, alive] {
    if (!alive || !_folding) return;
    setState([&] {
      _folding = false;
      const int index = _steps.back().index;
      _steps.pop_back();
      if (_pressed == -1) _pressed = index;  // the finger rests on the row that had opened it
      // The card below is now the top one and draws itself at this value; left near 0, a parent
      // submenu would appear folded.
      _unfold->setValue(1);
    });
  });
  return true;
}

// Folds the top card, or opens it again when it is already folding.
void PopupMenuState::toggleTop() {
  if (!_folding) {
    fold();
    return;
  }
  // Cleared before the new spring starts, so the completion of the interrupted fold returns
  // without removing the step.
  _folding = false;
  auto sim = std::make_shared<tk::SpringSimulation>(durationSpring(PopupMenu::kUnfold, 0.15), _unfold->value(), 1.0,
                                                    _unfold->velocity());
  const ViewGuard::Token alive = _guard.token();
  _unfold->animateWith(sim).then([this, alive] {
    if (alive && !_folding) _unfold->setValue(1);
  });
}

// ---- picking

void PopupMenuState::select(std::function<void()> action) {
  // The scope as it stands now: a rebuild above the menu may have replaced the one it attached to
  // without notifying (its notifiers unchanged).
  const PopupScope* scope = context().getInheritedWidgetOfExactType<PopupScope>();
  // Copied out before the pop, which may take the scope and this state with it; nothing after the
  // pop reads a member. Without a scope the action runs right after the pop.
  auto run = scope ? scope->runPicked : nullptr;
  tk::Navigator::of(context()).pop();
  if (run) run(std::move(action));
  else if (action) action();
}

void PopupMenuState::toggle(const std::vector<int>& path, const std::function<void()>& action) {
  setState([&] {
    // erase() returns 0 when the path was not in the set, so a first pick adds the flip and a
    // second removes it. The menu stays open.
    if (!_toggled.erase(path)) _toggled.insert(path);
  });
  if (action) action();
}

// ---- the carried press

std::optional<std::pair<int, std::function<void()>>> PopupMenuState::rowAt(QPointF global) const {
  if (_rowKeys.empty()) return std::nullopt;
  for (const auto& [index, key] : _rowKeys.back()) {
    auto* box = key->currentContext() ? dynamic_cast<tk::RenderBox*>(key->currentContext()->findRenderObject()) : nullptr;
    if (!box || !box->hasSize()) continue;
    if (QRectF(QPointF(), box->size()).contains(box->globalToLocal(global))) {
      auto it = _rowActions.find(index);
      return std::make_pair(index, it == _rowActions.end() ? std::function<void()>() : it->second.first);
    }
  }
  return std::nullopt;
}

// Marks the row as pressed and, if it may be held, starts the timer that fires it without a
// release. A row without an action clears the mark. Resetting `_holdFired` lets a press that has
// opened one submenu slide on and pick a row there.
void PopupMenuState::hold(int index, std::function<void()> action, bool holdable) {
  _hold.cancel();
  _holdFired = false;
  setState([&] { _pressed = action ? std::optional<int>(index) : std::nullopt; });
  if (!action || !holdable) return;
  const ViewGuard::Token alive = _guard.token();
  _hold.start(PopupMenu::kHold, [this, alive, index, action] {
    if (!alive || _pressed != index) return;
    // Runs before `_pressed` is set, because open() clears it.
    action();
    setState([&] {
      _pressed = -1;  // now on the header of the card just opened, or of the level just folded to
      _holdFired = true;
    });
  });
}

void PopupMenuState::slidePress(QPointF global) {
  auto row = rowAt(global);
  // A disabled row counts as no row while sliding.
  if (row && !row->second) row.reset();
  const std::optional<int> index = row ? std::optional<int>(row->first) : std::nullopt;
  // Moves within one row stop here; otherwise each would restart the hold timer, and a slightly
  // moving finger could never complete it.
  if (index == _pressed) return;
  if (!row) {
    _hold.cancel();
    setState([&] { _pressed.reset(); });
    return;
  }
  auto it = _rowActions.find(row->first);
  hold(row->first, row->second, it != _rowActions.end() && it->second.second);
}

void PopupMenuState::endPress(QPointF global) {
  // Read before cancelPress(), which clears the flag. Once a hold has fired, releasing on that
  // same header must not fire it a second time.
  const bool fired = _holdFired;
  auto row = rowAt(global);
  cancelPress();
  if (fired || !row || !row->second) return;
  row->second();
}

// Returns whether the point is on a row, even a disabled one; false makes the recognizer leave the
// pointer alone.
bool PopupMenuState::startPress(QPointF global) {
  auto row = rowAt(global);
  if (!row) return false;
  auto it = _rowActions.find(row->first);
  hold(row->first, row->second, it != _rowActions.end() && it->second.second);
  return true;
}

void PopupMenuState::cancelPress() {
  _hold.cancel();
  _holdFired = false;
  if (_pressed) setState([&] { _pressed.reset(); });
}

// ---- MenuRowPressRecognizer

bool MenuRowPressRecognizer::isPointerAllowed(const tk::PointerEvent& down) const {
  if (_pointer || down.buttons != tk::kPrimaryButton || !tk::OneSequenceGestureRecognizer::isPointerAllowed(down)) return false;
  // Starting has an effect, as it highlights the row and may start the hold timer, so it comes
  // after every check that could still refuse the pointer.
  return start && start(down.position);
}

void MenuRowPressRecognizer::addAllowedPointer(const tk::PointerEvent& down) {
  tk::OneSequenceGestureRecognizer::addAllowedPointer(down);
  _pointer = down.pointer;
  _up.reset();
  _accepted = false;
}

void MenuRowPressRecognizer::handleEvent(const tk::PointerEvent& e) {
  if (!_pointer || e.pointer != *_pointer) return;
  switch (e.type) {
    case tk::PointerEventType::move:
      // Slides before the gesture is won and does not claim it, so another recognizer can still
      // win, which ends the press through rejectGesture().
      if (slide) slide(e.position);
      break;
    case tk::PointerEventType::up:
      // Stored before resolve(), because acceptGesture() finishes the press only if it finds the
      // release position.
      _up = e.position;
      if (_accepted) finish();
      else resolve(tk::GestureDisposition::accepted);  // finishes on acceptance
      stopTrackingPointer(e.pointer);
      break;
    case tk::PointerEventType::cancel:
      resolve(tk::GestureDisposition::rejected);
      stopTrackingPointer(e.pointer);
      break;
    default:
      break;
  }
}

// Winning while the pointer is still down is only noted; the press then finishes on release.
void MenuRowPressRecognizer::acceptGesture(int pointer) {
  if (!_pointer || pointer != *_pointer) return;
  _accepted = true;
  if (_up) finish();
}

void MenuRowPressRecognizer::rejectGesture(int pointer) {
  // After finish() no pointer is set, so a late rejection cannot cancel a press that has already
  // ended.
  if (!_pointer || pointer != *_pointer) return;
  _pointer.reset();
  _up.reset();
  _accepted = false;
  if (cancel) cancel();
}

void MenuRowPressRecognizer::finish() {
  // The position is copied and the state cleared before the callback, which may run an action that
  // rebuilds or closes the menu.
  const QPointF at = *_up;
  _pointer.reset();
  _up.reset();
  _accepted = false;
  if (end) end(at);
}

}  // namespace tavik
