/*
 * Nests rows to share out the header's width: the leading glyph keeps its size, the title with its
 * followers takes the rest, and actions or a chevron get a capped part of that rest. The second
 * function puts such a header above a body inside a card.
 */
#include "app/features/dashboard/ui/dashboard_card_header.h"

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/ui/dashboard_capped_row.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {
constexpr double kGap = 8;
constexpr double kGlyph = 18;

// Spacing falls only between children, so a row of one has no stray gap.
tk::WidgetRef rowOf(std::vector<tk::WidgetRef> children, tk::MainAxisSize size) {
  auto row = tk::make<tk::Row>(std::move(children));
  row->spacing = kGap;
  row->mainAxisSize = size;
  return row;
}
}  // namespace

tk::WidgetRef DashboardCardHeader::build(tk::BuildContext& context) const {
  const DashboardDensity density = DashboardDensityScope::of(context);
  const double height = dashboardHeaderHeight(density, DashboardDensityScope::scaleOf(context));
  const QColor muted = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;

  auto text = tk::make<tk::Text>(title, density == DashboardDensity::mobile ? DashboardText::mobileCardTitle(context)
                                                                              : DashboardText::cardTitle(context));
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  // Flexible lets the title take less than the free width, so the following views stand right
  // behind a short title and a long one is cut before it pushes them out.
  std::vector<tk::WidgetRef> titleChildren{tk::make<tk::Flexible>(text)};
  titleChildren.insert(titleChildren.end(), afterTitle.begin(), afterTitle.end());
  tk::WidgetRef titleRow = rowOf(std::move(titleChildren), tk::MainAxisSize::max);

  // Without trailing views the capped row is left out, as its gap would still take 8 from the
  // title.
  if (!actions.empty() || chevron) {
    std::vector<tk::WidgetRef> trailing(actions.begin(), actions.end());
    if (chevron)
      trailing.push_back(tk::make<tavik::GlyphIcon>(tavik::DisclosureIndicator::chevron(), std::nullopt, kGlyph, muted));
    // The trailing row shrinks to its children, since the capped row compares its natural width
    // with the limit. With 300 for the whole header, glyph and gap leave 274, and the trailing
    // views get at most 0.5 × (274 − 8) = 133.
    titleRow = tk::make<DashboardCappedRow>(titleRow, rowOf(std::move(trailing), tk::MainAxisSize::min), 0.5, kGap);
  }
  return tk::make<tk::SizedBox>(
      std::nullopt, height,
      rowOf({tk::make<tavik::GlyphIcon>(glyph, std::nullopt, kGlyph, muted), tk::make<tk::Expanded>(titleRow)}, tk::MainAxisSize::max));
}

tk::WidgetRef dashboardTitledCard(const Glyph& glyph, const QString& title, tk::WidgetRef body, const QString& label) {
  auto column = tk::make<tk::Column>(
      std::vector<tk::WidgetRef>{tk::make<DashboardCardHeader>(glyph, title), tk::make<tk::SizedBox>(std::nullopt, 12.0), std::move(body)});
  // Stretching gives header and body the card's full inner width.
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto card = tk::make<DashboardCard>(column);
  card->semanticLabel = label;
  return card;
}

}  // namespace ov
