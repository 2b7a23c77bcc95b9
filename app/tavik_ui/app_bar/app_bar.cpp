/*
 * Builds the top bar in layers: an outer stack with scrim and loading strip, the toolbar row, the
 * action buttons and the gaps between them. The mobile flag and the enclosing sheet decide whether
 * a bar is compact, and both the leading width and the trailing gap follow from that one answer,
 * so the two ends of the row stay symmetric. The title goes through a render box of its own, which
 * lets large text spill evenly over the bar's height instead of squeezing it.
 */
#include "app/tavik_ui/app_bar/app_bar.h"

#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/bar_items/bar_item_presence.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/tonal_button.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

#include <algorithm>

namespace tavik {

namespace {

// Stands in when a bar has no listenable, because the animated builder needs something to
// subscribe to. Nothing here notifies it, and being static it is the same object on each rebuild.
const std::shared_ptr<tk::Listenable>& noChange() {
  static const std::shared_ptr<tk::Listenable> none = std::make_shared<tk::ChangeNotifier>();
  return none;
}

// The scrim behind a floating bar: solid over the safe area above the bar, fading over the bar
// and out to 16 pixels below it.
tk::WidgetRef floating(tk::BuildContext& context, const std::optional<QColor>& background, tk::WidgetRef content) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  const QColor color = background.value_or(SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme));
  const double t = tk::MediaQuery::paddingOf(context).top;
  // With a safe area of 24 the scrim is 24 + 72 + 16 = 112 tall, and the middle stop lies at 24 /
  // 112, about 0.21, where the solid part ends. With no safe area that stop is 0 and the fade
  // starts at the top edge.
  const double height = t + ScaffoldBar::kFloatingHeight + ScaffoldBar::kScrimBelow;
  // The end colour is the same colour with zero alpha. Qt::transparent is a transparent black and
  // could darken the middle of the fade.
  QColor clear = color;
  clear.setAlpha(0);
  tk::BoxDecoration scrim;
  scrim.gradient = tk::Gradient{};
  scrim.gradient->colors = {color, color, clear};
  scrim.gradient->stops = {0, t / height, 1};
  scrim.gradient->begin = tk::Alignment::topCenter();
  scrim.gradient->end = tk::Alignment::bottomCenter();
  // The scrim reaches below the bar, so it must ignore the pointer or it would take clicks meant
  // for the page content there. It comes first in the stack and so lies behind the bar's content.
  auto back = tk::make<tk::Positioned>(tk::make<tk::IgnorePointer>(true, tk::make<tk::DecoratedBox>(scrim)));
  back->left = 0;
  back->right = 0;
  back->top = 0;
  back->bottom = -ScaffoldBar::kScrimBelow;
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{back, std::move(content)});
  // The scrim's bottom lies 16 pixels outside the stack, and clipping would cut off the end of the
  // fade.
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

}  // namespace

tk::WidgetRef ScaffoldBar::build(tk::BuildContext&) const {
  // The closure below can run again on a notification, long after this build has returned. The
  // shared pointer keeps the widget and its builder alive until then.
  auto self = std::static_pointer_cast<const ScaffoldBar>(shared_from_this());
  auto content = tk::make<tk::AnimatedBuilder>(listenable ? listenable : noChange(), [self](tk::BuildContext& c, const tk::WidgetRef&) {
    // Without a builder the content is an empty box, but a floating bar still draws its scrim.
    tk::WidgetRef built = self->builder ? self->builder(c) : tk::SizedBox::shrink();
    return self->inCompactSheet ? built : floating(c, self->backgroundColor, built);
  });
  std::vector<tk::WidgetRef> layers{content};
  // The strip is added after the content and so lies on top of it. It listens to its own notifier,
  // so a change of the loading flag does not run the content builder.
  if (loading) {
    auto strip = tk::make<tk::Positioned>(tk::make<tk::ValueListenableBuilder<bool>>(
        loading, [](tk::BuildContext&, const bool& on, const tk::WidgetRef&) -> tk::WidgetRef { return tk::make<LoadingBar>(on); }));
    strip->left = 0;
    strip->right = 0;
    strip->bottom = -6;  // 3 tall, 3 below the bar's bottom edge
    strip->height = 3;
    layers.push_back(strip);
  }
  auto stack = tk::make<tk::Stack>(std::move(layers), tk::Alignment::bottomCenter());
  stack->clipBehavior = tk::Clip::none;
  return stack;
}

bool isCompactBar(tk::BuildContext& context, bool forced) {
  // Outside a sheet there is no provider, and then the forced flag alone decides.
  const SheetProvider* sheet = SheetProvider::of(context);
  return forced || (sheet && sheet->type != SheetType::page);
}

double appBarActionInset(tk::BuildContext& context, bool compact) {
  if (!compact) return 20;
  return ViewScope::isMobileOf(context) ? ListInsets::of(context).inner : 16;
}

double appBarLeadingWidth(tk::BuildContext& context, bool compact) {
  // A full bar gives 44 + 2 * 20 = 84, a compact one outside the mobile layout 44 + 2 * 16 = 76.
  return TonalButtonSizeExt::extentOf(TonalButtonSize::bar) + 2 * appBarActionInset(context, compact);
}

double ActionEdgeGap::spaceOf(tk::BuildContext& context, AppBarActionEdge edge, bool isMobile) {
  // The one edge kind leaves the switch for the shared inset below. A new kind that needs another
  // gap has to return it from a case here.
  switch (edge) {
    case AppBarActionEdge::container: break;
  }
  return appBarActionInset(context, isCompactBar(context, isMobile));
}

tk::WidgetRef ActionEdgeGap::build(tk::BuildContext& context) const {
  return tk::make<tk::SizedBox>(spaceOf(context, edge, ViewScope::isMobileOf(context)), std::nullopt);
}

tk::WidgetRef AppBar::build(tk::BuildContext& context) const {
  const bool compact = isCompactBar(context, ViewScope::isMobileOf(context));
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  IconThemeData icons;
  icons.size = 24;
  icons.color = scheme.onSurface;
  const double spacing = titleSpacing.value_or(16);
  std::vector<tk::WidgetRef> row;
  // Centring the button in this width leaves the action inset on both sides of it, which is why
  // the title below gets no left padding when there is a leading widget.
  if (leading) row.push_back(tk::make<tk::SizedBox>(appBarLeadingWidth(context, compact), std::nullopt, tk::make<tk::Center>(leading)));
  if (title) {
    // A style given by the caller replaces the default as a whole, colour included.
    tk::TextStyle style = titleTextStyle.value_or([&] {
      tk::TextStyle s = AppTextStyleExt::of(AppTextStyle::title3, context);
      s.color = scheme.onSurface;
      return s;
    }());
    auto text = tk::make<tk::DefaultTextStyle>(style, title);
    text->softWrap = false;
    text->maxLines = 1;
    text->overflow = tk::TextOverflow::ellipsis;
    // At a text scale of 2 the title is drawn at 1.34, while a scale of 1.2 passes unchanged. The
    // limit wraps the title alone, so other text in the bar keeps the surrounding scale.
    const tk::TextScaler scaler = tk::MediaQuery::textScalerOf(context).clamp(0, kMaxTitleScale);
    tk::WidgetRef box = tk::MediaQuery::withTextScaler(context, scaler, tk::make<_AppBarTitleBox>(text));
    // The title is the page's heading for accessibility: a node of its own, not merged into
    // whatever surrounds the bar.
    tk::SemanticsProperties heading;
    heading.isHeader = true;
    auto headingNode = std::make_shared<tk::Semantics>(std::move(heading), box);
    headingNode->container = true;
    box = headingNode;
    auto placed = tk::make<tk::Align>(centerTitle ? tk::Alignment::center() : tk::Alignment::centerLeft(), box);
    row.push_back(tk::make<tk::Expanded>(tk::make<tk::Padding>(tk::EdgeInsets{leading ? 0.0 : spacing, 0, spacing, 0}, placed)));
  } else {
    // The empty filler takes the title's place in the row. Without it the actions would move to
    // the left.
    row.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
  }
  if (!actions.empty()) {
    // The actions keep the size of 24 but take a quieter colour. This inner theme overrides the
    // one set around the whole row.
    IconThemeData actionIcons = icons;
    actionIcons.color = scheme.onSurfaceVariant;
    auto trailing = tk::make<tk::Row>(actions);
    // The actions take their natural width, and the expanded title gets what remains.
    trailing->mainAxisSize = tk::MainAxisSize::min;
    row.push_back(tk::make<IconTheme>(actionIcons, trailing));
  }
  tk::TextStyle body = AppTextStyleExt::of(AppTextStyle::subheadline, context);
  body.color = scheme.onSurface;
  const double height = toolbarHeight.value_or(72);
  tk::WidgetRef toolbar = tk::make<tk::SizedBox>(std::nullopt, height,
                                                 tk::make<tk::DefaultTextStyle>(body, tk::make<IconTheme>(icons, tk::make<tk::Row>(std::move(row)))));
  // The clip goes on before the safe-area padding, so it cuts at the toolbar's own height and not
  // at the padded one.
  if (clipBehavior != tk::Clip::none) toolbar = tk::ClipRect(toolbar, clipBehavior);
  const tk::EdgeInsets safe = tk::MediaQuery::paddingOf(context);
  // The padding lies inside the surface, so the surface also covers the safe area while the
  // toolbar starts below it.
  auto surface = tk::make<Surface>(
      tk::make<tk::Align>(tk::Alignment::topCenter(), tk::make<tk::Padding>(tk::EdgeInsets{safe.left, safe.top, safe.right, 0}, toolbar)));
  return surface;
}

// The child keeps the width limits but may grow to any height, and the box then fits its own size
// to the real constraints. A title 90 tall in a limit of 72 gives a box of 72 and an offset of (72
// - 90) / 2 = -9, so 9 pixels stick out above and below. A title that fits gets an offset of 0.
void _RenderAppBarTitleBox::performLayout() {
  const tk::BoxConstraints c = boxConstraints();
  if (!_child) {
    setSize(c.smallest());
    return;
  }
  _child->layoutBox(tk::BoxConstraints(c.minWidth, c.maxWidth, c.minHeight, tk::kInfinity), true);
  const QSizeF own = c.constrain(_child->size());
  setSize(own);
  setChildOffset(QPointF((own.width() - _child->size().width()) / 2, (own.height() - _child->size().height()) / 2));
}

// Must use the same constraints as performLayout, or the measured size would differ from the
// laid-out one.
QSizeF _RenderAppBarTitleBox::computeDryLayout(const tk::BoxConstraints& c) {
  if (!_child) return c.smallest();
  return c.constrain(_child->getDryLayout(tk::BoxConstraints(c.minWidth, c.maxWidth, c.minHeight, tk::kInfinity)));
}

tk::WidgetRef AppBarActionButton::build(tk::BuildContext& context) const {
  // The closures below capture this copy, so they do not depend on the widget after build returns.
  const IconButtonData d = data;
  tk::WidgetRef face;
  if (d.isLoading)
    face = tk::make<ActivityIndicator>(TonalButtonSizeExt::glyphSizeOf(TonalButtonSize::bar));
  else
    // Marked so that a hand-over between equal slots of two pages swaps just the glyph.
    face = tk::make<BarItemGlyph>(icon ? icon : tk::make<GlyphIcon>(d.glyph));
  // A missing flag counts as unselected for the style, while the button itself still receives the
  // optional unchanged.
  const bool selected = d.isSelected.value_or(false);
  std::optional<ButtonStyle> style;
  if (selected) {
    const ColorScheme scheme = BuildContextExtension::colorScheme(context);
    // On glass the pane shows through: the selected button keeps no fill of its own.
    style = ButtonStyle::from(scheme.onPrimary, {.backgroundColor = TonalButtonTheme::glassOf(context) ? QColor(Qt::transparent) : scheme.primary});
  }
  // Both the plain button and the menu anchor are made here. While loading, the handler is
  // replaced by an empty one, so a menu cannot be opened then either.
  const auto button = [d, face, style](std::function<void()> onPressed) -> tk::WidgetRef {
    auto b = tk::make<IconButton>(d.isLoading ? std::function<void()>() : std::move(onPressed), face);
    b->tooltip = d.tooltip.value_or(QString());
    b->isSelected = d.isSelected;
    b->style = style;
    return b;
  };
  // With menu items present, onPressed is not used: the press opens the popup instead.
  if (!d.menuItems) return button([action = d.onPressed] { action(); });
  const MenuItemsRef items = d.menuItems;
  return tk::make<PopupAnchor>([button](std::function<void()> open) { return button(std::move(open)); },
                               [items](tk::BuildContext&) -> tk::WidgetRef { return tk::make<PopupMenu>(items()); },
                               PopupPlacement::overAnchorEnd);
}

}  // namespace tavik
