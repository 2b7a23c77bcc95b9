/*
 * Picks a fill and content colour pair from the tone, then builds a pill of fixed height around a
 * row of an optional dot and one line of text.
 */
#include "app/features/dashboard/ui/dashboard_chip.h"

#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef DashboardChip::build(tk::BuildContext& context) const {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const DashboardColors colors = DashboardColors::of(scheme);
  // These are the idle colours; the other tones replace both together, so that text and fill stay
  // a matching pair.
  QColor fill = colors.block, content = scheme.onSurfaceVariant;
  if (tone == DashboardChipTone::ok) {
    fill = colors.successContainer;
    content = colors.onSuccessContainer;
  } else if (tone == DashboardChipTone::warn) {
    fill = colors.warningContainer;
    content = colors.onWarningContainer;
  }
  const double height = large ? 28 : 24;
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context, true);
  // Digits of equal width keep the chip from changing size while a number in the label counts.
  style.tabularFigures = true;
  style.color = content;
  auto text = tk::make<tk::Text>(label, style);
  text->maxLines = 1;
  text->softWrap = false;
  std::vector<tk::WidgetRef> children;
  if (dot) {
    tk::BoxDecoration circle;
    circle.color = content;
    circle.shape = tk::BoxShape::circle;
    children.push_back(tk::make<tk::SizedBox>(6.0, 6.0, tk::make<tk::DecoratedBox>(circle)));
  }
  children.push_back(text);
  auto row = tk::make<tk::Row>(std::move(children));
  row->mainAxisSize = tk::MainAxisSize::min;
  // Applied between children only, so a chip without a dot starts directly at its side padding.
  row->spacing = 6;
  tk::BoxDecoration pill;
  pill.color = fill;
  // Half the height gives fully round ends: 14 for the large chip, 12 for the small one.
  pill.borderRadius = tk::BorderRadius::circular(height / 2);
  return tk::make<tk::SizedBox>(std::nullopt, height,
                                tk::make<tk::DecoratedBox>(pill, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(large ? 12 : 10, 0), row)));
}

}  // namespace ov
