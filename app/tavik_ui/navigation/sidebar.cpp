/*
 * Builds a side pane that widens from icons alone to icons with labels, and slides a small marker
 * to the selected row. One expansion animation drives the pane: on each tick the builder derives
 * the geometry afresh and passes it to the toggle, the rows and the marker, which keeps them
 * aligned. The marker has its own controller and state, so a new selection animates independently
 * of the pane's width. Selection and the extended flag belong to the owner; presses only call
 * back, and the rebuilt widget starts the motion.
 */
#include "app/tavik_ui/navigation/sidebar.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/icons/animated_glyph.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

// ---- geometry

double SidebarGeometry::labelOpacity(double expansion) { return std::clamp((expansion - 0.4) / 0.6, 0.0, 1.0); }

// Works out the insets so that an icon sits centred in the collapsed pane. For a collapsed width
// of 80, itemInset is min(20, 12) = 12 and iconInset is (80 - 24 - 24) / 2 = 16, which puts the
// middle of the 24-wide icon at 12 + 16 + 12 = 40. For 56 both come out as 8.
SidebarGeometry SidebarGeometry::of(QSizeF windowControls, double scaledLabelSize) {
  SidebarGeometry g{};
  g.collapsedWidth = std::max(windowControls.width(), kCollapsedWidth);
  g.itemInset = std::min((g.collapsedWidth - 40) / 2, 12.0);
  g.iconInset = (g.collapsedWidth - 2 * g.itemInset - 24) / 2;
  // The two 24s are the icon and the pair of 12-wide gaps around the label in destinationRow; a
  // change there has to be made here too.
  g.labelWidth = kExtendedWidth - 2 * g.itemInset - g.iconInset - 24 - 24;
  // A row is 40 high at the unscaled label size and grows by as much as the text scaler adds to
  // the label.
  g.rowHeight = scaledLabelSize + 40 - kLabelSize;
  return g;
}

// Moves the two ends of the marker at different times, so it stretches and then contracts to 16.
// The leading end arrives at v = 0.6 and the trailing end sets off only at 0.35. Going from a top
// of 0 to one of 44, the bottom already stands at 44 + 16 = 60 at v = 0.6 while the top is still
// on its way.
std::pair<double, double> sidebarIndicatorSpan(const SidebarGeometry& g, int from, int to, double v) {
  static const tk::CurveRef easeOutCubic = tk::Curves::easeOutCubic, easeInOutCubic = tk::Curves::easeInOutCubic;
  const double lead = easeOutCubic->transform(std::min(v / 0.6, 1.0));
  const double trail = easeInOutCubic->transform(std::max((v - 0.35) / 0.65, 0.0));
  const double a = g.restingTop(from), b = g.restingTop(to);
  // The end that faces the target leads: the bottom when moving down, the top when moving up.
  const bool down = a <= b;
  const double top = a + (b - a) * (down ? trail : lead);
  const double bottom = a + (b - a) * (down ? lead : trail);
  return {top, bottom + 16};
}

namespace {

struct SidebarColors {
  QColor selectedFill, label, icon, indicator;
  tk::WidgetStateProperty<std::optional<QColor>> overlay;
  static SidebarColors of(const ColorScheme& scheme) {
    auto alpha = [](QColor c, double a) {
      c.setAlphaF(float(a));
      return c;
    };
    const QColor on = scheme.onSurface;
    return {alpha(on, 0.08), on, scheme.onSurfaceVariant, scheme.primary,
            tk::WidgetStateProperty<std::optional<QColor>>::resolveWith([=](const tk::WidgetStates& s) -> std::optional<QColor> {
              // The order sets the priority: a row that is hovered and pressed gets the pressed
              // tint of 0.06, not the hover tint of 0.04.
              if (s.contains(tk::WidgetState::pressed)) return alpha(on, 0.06);
              if (s.contains(tk::WidgetState::focused)) return alpha(on, 0.10);
              if (s.contains(tk::WidgetState::hovered)) return alpha(on, 0.04);
              return QColor(Qt::transparent);
            })};
  }
};

// The press region and the focus ring take the same shape, so the ring follows the outline of the
// fill.
const AppShape::Ref& itemShape() {
  static const AppShape::Ref shape = AppShape::all(10);
  return shape;
}

tk::WidgetRef sidebarButton(const SidebarColors& colors, const SidebarGeometry& g, bool selected, const QString& label, bool isToggle,
                            std::function<void()> onTap, tk::WidgetRef content, tk::KeyRef key = nullptr) {
  IconThemeData icons;
  icons.size = 24;
  icons.color = colors.icon;
  auto region = tk::make<PressRegion>(tk::make<IconTheme>(icons, tk::make<tk::SizedBox>(std::nullopt, g.rowHeight, content)));
  region->onPressed = onTap;
  region->shape = itemShape();
  if (selected) region->color = colors.selectedFill;
  region->overlay = colors.overlay;
  region->cursor = tk::MouseCursor::basic;
  // The ControlSemantics wrapped around the region already carries the label and the tap action,
  // so the region's own semantics are left out to avoid describing the button twice.
  region->excludeSemantics = true;
  ControlSemanticsData semantics;
  semantics.label = label;
  semantics.isButton = true;
  // The toggle is announced as a plain button, whatever `selected` says.
  semantics.isSelected = selected && !isToggle;
  semantics.isFocusable = true;
  semantics.onTap = onTap;
  return tk::make<tk::Padding>(tk::EdgeInsets{g.itemInset, 2, g.itemInset, 2},
                               tk::make<ControlSemantics>(semantics, tk::make<FocusRing>(itemShape(), false, region)), key);
}

// The icon and its label, always laid out at full width and clipped to the pane, so labels
// fade in without re-flowing.
tk::WidgetRef destinationRow(tk::BuildContext& context, const SidebarDestination& d, bool selected, const SidebarGeometry& g,
                             const SidebarColors& colors, double opacity) {
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  style.color = colors.label;
  auto label = tk::make<tk::Text>(d.label, style);
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(g.iconInset, std::nullopt), tk::make<AnimatedGlyph>(d.glyph, selected),
                                                          tk::make<tk::SizedBox>(12.0, std::nullopt),
                                                          tk::make<tk::Expanded>(tk::make<tk::Opacity>(opacity, label)),
                                                          tk::make<tk::SizedBox>(12.0, std::nullopt)});
  const double full = SidebarGeometry::kExtendedWidth - 2 * g.itemInset;
  auto placed = tk::make<tk::Positioned>(row);
  // The row gets its width from here and not from the pane, so it overflows to the right while the
  // pane is narrow and the clip cuts it off.
  placed->left = 0;
  placed->top = 0;
  placed->bottom = 0;
  placed->width = full;
  auto box = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
  // Expanding makes the stack fill the button, and that area is what the clip cuts to.
  box->fit = tk::StackFit::expand;
  return tk::ClipRect(box);
}

}  // namespace

// ---- sidebar

std::unique_ptr<tk::StateBase> NavigationSidebar::createState() const { return std::make_unique<_NavigationSidebarState>(); }

// The controller starts at the end that matches `extended`, so the first build shows the pane at
// rest.
void _NavigationSidebarState::initState() {
  _expansionController = std::make_shared<tk::AnimationController>(*this, NavigationSidebar::kExpansionDuration, std::nullopt,
                                                                    widget().extended ? 1.0 : 0.0);
  _expansion = std::make_shared<tk::CurvedAnimation>(_expansionController, tk::Easing::standard);
}

void _NavigationSidebarState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const NavigationSidebar&>(oldWidget);
  // Other changes need no animation: the builder reads the current widget whenever it runs.
  if (old.extended == widget().extended) return;
  if (widget().extended) {
    _expansionController->forward();
  } else {
    _expansionController->reverse();
  }
}

// The controller was created with this state, so it must not keep ticking after the state is gone.
void _NavigationSidebarState::dispose() { _expansionController->stop(); }

tk::WidgetRef _NavigationSidebarState::build(tk::BuildContext& context) {
  const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
  return tk::make<tk::Padding>(safe, tk::make<tk::AnimatedBuilder>(_expansion, [this](tk::BuildContext& c, const tk::WidgetRef&) -> tk::WidgetRef {
    const NavigationSidebar& w = widget();
    const double expansion = _expansion->value();
    const SidebarGeometry g = SidebarGeometry::of(w.windowControls, tk::MediaQuery::textScalerOf(c).scale(SidebarGeometry::kLabelSize));
    const SidebarColors colors = SidebarColors::of(BuildContextExtension::colorScheme(c));
    const UiLocalizations& words = UiLocalizations::of(c);
    // The box is as wide as a row's content in the collapsed pane, so the centred glyph lines up
    // with the icons below. At a collapsed width of 80 it is 56 wide, which leaves 16 before the
    // glyph, the same as iconInset. Left alignment holds it there while the pane widens.
    auto toggleGlyph = tk::make<tk::SizedBox>(g.collapsedWidth - 2 * g.itemInset, std::nullopt, tk::make<tk::Center>(tk::make<GlyphIcon>(Glyphs::sidebar(expansion))));
    auto onToggle = w.onToggle;
    // Without an owner to flip it there is no toggle; its place stays, so rows do not move.
    tk::WidgetRef toggle = onToggle ? sidebarButton(colors, g, false, w.extended ? words.showLess() : words.showMore(), true,
                                                    [onToggle] { onToggle(); },
                                                    tk::make<tk::Align>(tk::Alignment::centerLeft(), toggleGlyph))
                                    : tk::make<tk::SizedBox>(g.collapsedWidth, g.rowHeight);
    std::vector<tk::WidgetRef> rows;
    // Labels stay invisible until the expansion passes 0.4, when there is some room for them; at
    // 0.7 they are half opaque.
    const double opacity = SidebarGeometry::labelOpacity(expansion);
    for (int i = 0; i < int(w.destinations.size()); ++i) {
      const SidebarDestination& d = w.destinations[size_t(i)];
      auto select = w.onDestinationSelected;
      // The label doubles as the key, so a row can be matched again after a reorder; labels should
      // therefore differ from each other.
      rows.push_back(sidebarButton(colors, g, i == w.selectedIndex, d.label, false,
                                   [select, i] {
                                     if (select) select(i);
                                   },
                                   destinationRow(c, d, i == w.selectedIndex, g, colors, opacity), tk::valueKey(d.label)));
    }
    auto list = tk::make<tk::Column>(std::move(rows));
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // The marker shares a stack with the list inside the scroll view, so it scrolls along and its
    // offsets count from the top of the list.
    std::vector<tk::WidgetRef> layers{list};
    // An index outside the list shows no marker. When a valid one returns, a new marker state
    // starts in place without sliding in.
    if (w.selectedIndex >= 0 && w.selectedIndex < int(w.destinations.size()))
      layers.push_back(tk::Positioned::fill(tk::make<_SelectionIndicator>(colors.indicator, w.selectedIndex, g)));
    auto stacked = tk::make<tk::Stack>(std::move(layers));
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        tk::make<tk::SizedBox>(std::nullopt, 4.0), tk::make<tk::Align>(tk::Alignment::centerLeft(), toggle), tk::make<tk::SizedBox>(std::nullopt, 8.0),
        tk::make<tk::Expanded>(tk::ClipRect(tk::make<tk::SingleChildScrollView>(stacked))), tk::make<tk::SizedBox>(std::nullopt, 4.0)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return tk::make<tk::SizedBox>(g.paneWidth(expansion), std::nullopt, column);
  }));
}

// ---- selection indicator

std::unique_ptr<tk::StateBase> _SelectionIndicator::createState() const { return std::make_unique<_SelectionIndicatorState>(); }

// With the value at 1 and both ends of the move on the same row, the first build shows the marker
// at rest.
void _SelectionIndicatorState::initState() {
  _move = std::make_shared<tk::AnimationController>(*this, NavigationSidebar::kIndicatorDuration, std::nullopt, 1.0);
  _from = widget().index;
}

void _SelectionIndicatorState::didUpdateWidget(const tk::Widget& oldWidget) {
  const auto& old = static_cast<const _SelectionIndicator&>(oldWidget);
  // A new geometry alone starts no slide; build reads it from the widget, so the marker follows at
  // once.
  if (old.index == widget().index) return;
  _from = old.index;
  // The start value is needed because the controller rests at 1 after the previous move.
  _move->forward(0.0);
}

void _SelectionIndicatorState::dispose() { _move->stop(); }

tk::WidgetRef _SelectionIndicatorState::build(tk::BuildContext&) {
  return tk::make<tk::AnimatedBuilder>(_move, [this](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const auto [top, bottom] = sidebarIndicatorSpan(widget().geometry, _from, widget().index, _move->value());
    // The marker lies above the rows, so it must ignore the pointer to let presses reach the row
    // beneath.
    auto pill = tk::make<tk::Positioned>(
        tk::make<tk::IgnorePointer>(true, tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), tk::ColoredBox(widget().color))));
    pill->left = widget().geometry.itemInset;
    pill->top = top;
    pill->width = 3;
    // The height follows the span: 16 at rest, more while the two ends are apart.
    pill->height = bottom - top;
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{pill});
    stack->clipBehavior = tk::Clip::none;
    return stack;
  });
}

}  // namespace tavik
