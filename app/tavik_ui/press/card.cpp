/*
 * Builds a pressable card and the header row of a card. The card resolves its colours from its
 * state and surface level, wraps the child in matching text, icon and surface scopes, and hands
 * the result to a press surface that does the interaction. Padding, minimum size and tap target
 * come from static helpers that read the theme's density. The header sizes its padding and its
 * action box together, so adding actions leaves its height unchanged.
 */
#include "app/tavik_ui/press/card.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace tavik {

tk::EdgeInsets Card::paddingOf(tk::BuildContext& context, const tk::EdgeInsets& p) {
  const QPointF a = Theme::of(context)->visualDensity.baseSizeAdjustment();
  // Only the horizontal adjustment is floored at 0, so a dense theme tightens the card vertically
  // but not sideways. With an adjustment of (-8, -8), a padding of 12 stays 12 left and right and
  // becomes 4 top and bottom; a padding of 4 stops at 0 there.
  const double h = std::max(a.x(), 0.0), v = a.y();
  return {std::max(p.left + h, 0.0), std::max(p.top + v, 0.0), std::max(p.right + h, 0.0), std::max(p.bottom + v, 0.0)};
}

tk::BoxConstraints Card::minimumOf(tk::BuildContext& context) {
  return Theme::of(context)->visualDensity.effectiveConstraints(tk::BoxConstraints(64, tk::kInfinity, 40, tk::kInfinity));
}

QSizeF Card::tapTargetOf(tk::BuildContext& context) {
  const ThemeDataRef theme = Theme::of(context);
  if (theme->tapTargetSize != TapTargetSize::padded) return {0, 0};
  const QPointF a = theme->visualDensity.baseSizeAdjustment();
  return {48 + a.x(), 48 + a.y()};
}

namespace {
// A node is out of traversal when it skips it itself or an ancestor keeps its descendants out.
bool excludedFromTraversal(const tk::FocusNode& n) { return n.skipTraversal(); }

}  // namespace

// Works from the node that holds the focus, not from the node passed in. The first descendant that
// is skipped by traversal yet can take focus gets it; with none, focus moves on to the next node
// as Tab would.
tk::KeyEventResult Card::enterActionOnRight(tk::FocusNode&, const tk::KeyEvent& event) {
  if (event.type != tk::KeyEvent::Type::down || event.key != Qt::Key_Right) return tk::KeyEventResult::ignored;
  tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
  if (!primary || !primary->context) return tk::KeyEventResult::ignored;
  for (tk::FocusNode* d : primary->descendants()) {
    if (excludedFromTraversal(*d) && d->canRequestFocus()) {
      d->requestFocus();
      return tk::KeyEventResult::handled;
    }
  }
  // Focus already sits on such an action, so the key is left to other handlers instead of moving
  // on from here.
  if (excludedFromTraversal(*primary)) return tk::KeyEventResult::ignored;
  return tk::FocusManager::instance().nextFocus() ? tk::KeyEventResult::handled : tk::KeyEventResult::ignored;
}

tk::WidgetRef Card::build(tk::BuildContext& context) const {
  const SurfaceLevel level = SurfaceContext::raisedSurfaceLevel(context);
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  QColor icon, text;
  // A card without a handler is dimmed unless it is inert, and this is tested first, so it wins
  // over the error and selected colours. The fill below has no such case: a disabled error card
  // keeps its error fill.
  if (!onPressed && !inert) {
    icon = text = ColorExtension::opacity38(scheme.onSurface);
  } else if (error) {
    icon = text = scheme.onErrorContainer;
  } else if (selected && accentSelected) {
    icon = text = scheme.onPrimary;
  } else {
    icon = scheme.primary;
    text = scheme.onSurfaceVariant;
  }
  // The caller's colour applies only when neither the error nor the accent fill does. Selection
  // without the accent leaves the fill alone and is merely passed on to the surface.
  QColor fill;
  if (error) fill = scheme.errorContainer;
  else if (selected && accentSelected) fill = scheme.primary;
  else if (color) fill = *color;
  else fill = SurfaceLevelExt::colorOf(level, scheme);

  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  style.color = text;
  IconThemeData icons = IconTheme::of(context);
  icons.size = 20;
  icons.color = icon;
  // The scope hands the raised level to the child, so a card nested inside raises itself from this
  // card's level, not from the one beneath it.
  auto content = tk::make<tk::DefaultTextStyle>(style, tk::make<IconTheme>(icons, tk::make<SurfaceScope>(level, child)));

  auto surface = tk::make<PressSurface>(content);
  surface->color = fill;
  // An explicit shape wins over the radius, which is then ignored.
  surface->shape = shape ? tk::ShapeBorderRef(shape) : tk::ShapeBorderRef(AppShape::all(radius.value_or(16)));
  surface->look = PressLook::ink;
  if (error) surface->focusColor = scheme.error;
  if (selected && accentSelected) surface->inkColor = text;
  surface->padding = paddingOf(context, padding.value_or(tk::EdgeInsets{}));
  surface->minimum = minimumOf(context);
  surface->tapTarget = tapTargetOf(context);
  surface->onPressed = onPressed;
  surface->inert = inert;
  surface->selected = selected;
  surface->statesController = statesController;
  surface->tracksHover = false;
  surface->showsHover = true;
  if (entersActionOnRight) surface->onKeyEvent = &Card::enterActionOnRight;
  surface->childFills = false;
  surface->clipsChild = false;
  return surface;
}

}  // namespace tavik

namespace tavik {

tk::WidgetRef InfoHeader::build(tk::BuildContext& context) const {
  const double g = AdaptiveSizeExt::mAp(8, context), e = AdaptiveSizeExt::mAp(16, context);
  // With actions, each side gives up g and the action box below gains 2 * g, so the height stays h
  // + 2 * e. For g = 8, e = 16 and h = 24: 16 + 24 + 16 = 56 without actions, 8 + 40 + 8 = 56 with
  // them. Change the two together.
  const tk::EdgeInsets padding = actions.empty() ? tk::EdgeInsets::all(e) : tk::EdgeInsets{e, e - g, e, e - g};
  double h = MeasureScope::of(context).cardHeaderHeight();
  // A glyph taller than the header line raises h, so the action box allows for it too.
  if (info.glyph) h = std::max(h, IconTheme::of(context).size.value_or(24.0));

  std::vector<tk::WidgetRef> title;
  if (info.glyph) {
    title.push_back(tk::make<GlyphIcon>(*info.glyph, std::nullopt, std::nullopt,
                                        BuildContextExtension::colorScheme(context).onSurfaceVariant));
    title.push_back(tk::make<tk::SizedBox>(12.0, std::nullopt));
  }
  auto label = tk::make<tk::Text>(info.label, BuildContextExtension::cardHeaderStyle(context));
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  title.push_back(tk::make<tk::Flexible>(tk::make<TooltipText>(label)));
  auto titleRow = tk::make<tk::Row>(std::move(title));

  // Only the title is flexible: the gap and the actions take their width first, and a long label
  // is cut in what remains.
  std::vector<tk::WidgetRef> outer{tk::make<tk::Flexible>(titleRow), tk::make<tk::SizedBox>(8.0, std::nullopt)};
  if (!actions.empty()) {
    auto trailing = tk::make<tk::Row>(actions);
    trailing->mainAxisAlignment = tk::MainAxisAlignment::end;
    trailing->mainAxisSize = tk::MainAxisSize::min;
    trailing->spacing = 4;
    outer.push_back(tk::make<tk::SizedBox>(std::nullopt, h + 2 * g, trailing));
  }
  auto row = tk::make<tk::Row>(std::move(outer));
  row->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
  row->mainAxisSize = tk::MainAxisSize::min;
  return tk::make<tk::Padding>(padding, row);
}

}  // namespace tavik
