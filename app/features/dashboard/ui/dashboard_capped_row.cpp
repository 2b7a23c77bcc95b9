/*
 * The width on offer is known only at layout time, so the trailing view's upper bound is worked
 * out there and the leading view gets what remains.
 */
#include "app/features/dashboard/ui/dashboard_capped_row.h"

#include <cmath>

#include "app/features/dashboard/dashboard_card_geometry.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace ov {

tk::WidgetRef DashboardCappedRow::build(tk::BuildContext&) const {
  auto lead = leading, trail = trailing;
  const double share = this->share, gap = this->gap;
  return tk::make<tk::LayoutBuilder>([lead, trail, share, gap](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const double available = std::isfinite(c.maxWidth) ? c.maxWidth : 0;
    const double limit = cappedTrailingLimit(available, gap, share);
    tk::WidgetRef fitted = tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, trail, tk::Alignment::centerRight());
    if (std::isfinite(c.maxHeight)) fitted = tk::make<tk::SizedBox>(std::nullopt, c.maxHeight, fitted);
    auto capped = tk::make<tk::ConstrainedBox>(tk::BoxConstraints(0, limit, 0, tk::kInfinity), fitted);
    // The capped view is measured before the expanded one: in a width of 208 with a limit of 100,
    // a trailing view of 60 leaves 208 − 8 − 60 = 140.
    auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::Expanded>(lead), tk::make<tk::SizedBox>(gap, std::nullopt), capped});
    return row;
  });
}

}  // namespace ov
