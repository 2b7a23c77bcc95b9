/*
 * Measures the line at its natural width during layout, when the width on offer is known, and lets
 * fitTextLayout decide between shrinking and cutting it.
 */
#include "app/features/dashboard/ui/dashboard_fit_text.h"

#include <cmath>

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

tk::WidgetRef DashboardFitText::build(tk::BuildContext&) const {
  // Copied so that the layout callback does not depend on this widget.
  const QString text = this->text;
  const tk::TextStyle style = this->style;
  return tk::make<tk::LayoutBuilder>([text, style](tk::BuildContext& context, const tk::BoxConstraints& c) -> tk::WidgetRef {
    auto line = std::make_shared<tk::Text>(text, style);
    line->maxLines = 1;
    line->softWrap = false;
    const double natural = tavik::MeasureScope::of(context).computeTextSize(text, style, 1).width();
    // With no limit on the width the natural width stands in for it, so the text counts as
    // fitting.
    const FitTextLayout layout = fitTextLayout(natural, std::isfinite(c.maxWidth) ? c.maxWidth : natural);
    // A text 100 wide shrinks to 0.8 in a width of 80. In 60 it would fall below three quarters,
    // so it is cut at its full size instead.
    if (layout.cut) {
      line->overflow = tk::TextOverflow::ellipsis;
      return tk::make<tavik::TooltipText>(line);
    }
    // Loose, so the fitted box is as wide as the drawn text and stands at the start.
    return tk::make<tk::Align>(tk::AlignmentDirectional::centerStart(), tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, line),
                               std::nullopt, 1.0);
  });
}

}  // namespace ov
