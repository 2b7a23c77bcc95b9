/*
 * Supplies the numbers and the bar of the dashboard's memory display: the process's own resident
 * memory in bytes, and a bar split between app and core.
 */
#include "app/features/dashboard/ui/memory_bar.h"

#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/manager/heap_trim.h"
#include "app/tavik_ui/charts/line_chart.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

// Widened before multiplying, so that the product is computed in 64 bits: 3 GiB would not fit into
// 32 signed bits.
qint64 ownResidentBytes() { return qint64(residentKiB()) * 1024; }

tk::WidgetRef memoryProportionBar(tk::BuildContext& context, const MemorySnapshot& snapshot) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  return tk::make<tavik::ProportionBar>(
      std::vector<tavik::ProportionSegment>{{scheme.primary, snapshot.app}, {DashboardColors::of(scheme).mutedAccent, snapshot.core}});
}

}  // namespace ov
