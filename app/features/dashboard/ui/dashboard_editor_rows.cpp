/*
 * Builds the rows of cards that can be added and the label above them. A row places a round add
 * button, a glyph tile and a column of text side by side in a translucent block of fixed height,
 * and hands onAdd to the button alone. Colours, texts and reading direction are looked up from the
 * context on each build, so nothing is kept between builds.
 */
#include "app/features/dashboard/ui/dashboard_editor_rows.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_editor_card.h"
#include "app/features/dashboard/ui/dashboard_widget_cards.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {
constexpr double kAddRowHeight = 64;
constexpr double kAddRowAlpha = 0.55;  // of the card colour under a row
}  // namespace

tk::WidgetRef DashboardAddRow::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const DashboardColors colors = DashboardColors::of(scheme);
  const AppLocalizations l10n = AppLocalizations::of(context);
  const QString label = DashboardWidgetView::label(l10n, value);
  // Swaps the sides by hand because these insets are fixed to left and right: 12 at the start and
  // 8 at the end become left 8 and right 12 when reading from right to left.
  const auto directional = [&context](double start, double end) {
    return tk::Directionality::of(context) == tk::TextDirection::rtl ? tk::EdgeInsets::only(end, 0, start, 0)
                                                                      : tk::EdgeInsets::only(start, 0, end, 0);
  };

  // The tooltip names the card as well, which tells apart the otherwise equal buttons of several
  // rows.
  auto button = dashboardRoundButton(dashboardPlusGlyph(), l10n.add() + u' ' + label, scheme.primary,
                                     scheme.onPrimary, onAdd);
  auto tile = tk::make<DashboardBlock>(
      tk::make<tk::Center>(tk::make<tavik::GlyphIcon>(DashboardWidgetView::glyph(value), std::nullopt, 20.0, scheme.onSurfaceVariant)));
  tile->radius = 14;
  tile->color = colors.card;
  tk::TextStyle title = tavik::AppTextStyleExt::of(tavik::AppTextStyle::subheadline, context, true);
  title.color = scheme.onSurface;
  std::vector<tk::WidgetRef> lines{DashboardText::line(label, title)};
  // Without a description the column holds the label alone, and its minimal height lets the row
  // centre that single line.
  if (const auto description = DashboardWidgetView::description(l10n, value))
    lines.push_back(DashboardText::line(*description, DashboardText::label(context)));
  auto texts = tk::make<tk::Column>(std::move(lines));
  texts->crossAxisAlignment = tk::CrossAxisAlignment::start;
  texts->mainAxisSize = tk::MainAxisSize::min;
  // Expanded bounds the texts to the width left by the button and the tile. Without it a long
  // label could push the row past its edge.
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{button, tk::make<tk::SizedBox>(40.0, 40.0, tile), tk::make<tk::Expanded>(texts)});
  row->spacing = 12;
  row->textDirection = tk::Directionality::of(context);

  QColor fill = colors.card;
  // Scales the alpha the colour already has instead of replacing it: 1 becomes 0.55 and 0.8
  // becomes 0.44.
  fill.setAlphaF(fill.alphaF() * kAddRowAlpha);
  auto block = tk::make<DashboardBlock>(row);
  block->radius = 22;
  block->color = fill;
  block->padding = directional(12, 8);
  // The width is left to the parent, while the fixed height keeps rows with and without a
  // description equally tall.
  return tk::make<tk::SizedBox>(std::nullopt, kAddRowHeight, block);
}

tk::WidgetRef dashboardSectionLabel(tk::BuildContext& context, const QString& text) {
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
  // The style is a local copy, so colouring it does not touch the one it came from.
  style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  return tk::make<tk::Padding>(tk::EdgeInsets::only(8, 4, 8, 10), tk::make<tk::Text>(text, style));
}

}  // namespace ov
