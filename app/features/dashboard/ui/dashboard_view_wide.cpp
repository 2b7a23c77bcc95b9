/*
 * Lays out the wide dashboard as rows of cards whose widths come from one grid computed for the
 * available width. With four columns the last row depends on the height left: it either stretches
 * to the bottom of the viewport or takes a fixed height and lets the page scroll. With two columns
 * the rows have fixed heights throughout. The row helper, the column's main-axis size and the box
 * around the content must agree on whether the page fills the viewport.
 */
#include "app/features/dashboard/ui/dashboard_view_wide.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/common/ui/nested_sheet.h"
#include "app/features/dashboard/connections_table_layout.h"
#include "app/features/dashboard/dashboard_page_layout.h"
#include "app/features/dashboard/ui/connection_stats_card.h"
#include "app/features/dashboard/ui/connections_table_card.h"
#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/intranet_ip_card.h"
#include "app/features/dashboard/ui/memory_card.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/dashboard/ui/network_takeover_card.h"
#include "app/features/dashboard/ui/outbound_mode_card.h"
#include "app/features/dashboard/ui/profiles_card.h"
#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/features/dashboard/ui/service_status_card.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

namespace {

// A card spanning `span` columns, or taking `share` of the row.
struct WideGridCell {
  // Moved into the row when it is built, so a cell serves for one row.
  tk::WidgetRef card;
  int span = 1;
  double share = 0;  // > 0: this share of the row's whole width in place of a span
};

// Turns cells into sized boxes on one grid, so that cards in different rows line up on the same
// column edges.
class WideGridRows {
 public:
  WideGridRows(const DashboardGrid& grid, double spacing, int columns) : _grid(grid), _spacing(spacing), _columns(columns) {}
  // A row `height` high, or stretching over the height its parent gives when none.
  tk::WidgetRef row(std::optional<double> height, std::vector<WideGridCell> cells) const {
    std::vector<tk::WidgetRef> children;
    // The width left for cards once the gaps between the cells are taken off; only shares use it.
    // For a grid 1000 wide, two cells and a spacing of 16 it is 984, so shares of 0.6 and 0.4 give
    // 590.4 and 393.6, which with the gap make 1000 again.
    const double room = dashboardSpanWidth(_grid, _columns, _spacing) - (double(cells.size()) - 1) * _spacing;
    for (WideGridCell& c : cells) {
      // A positive share wins over the span, which is why the table row below can pass a span of
      // 0.
      const double width = c.share > 0 ? room * c.share : dashboardSpanWidth(_grid, c.span, _spacing);
      children.push_back(tk::make<tk::SizedBox>(width, height, tk::make<tk::RepaintBoundary>(std::move(c.card))));
    }
    auto r = tk::make<tk::Row>(std::move(children));
    r->mainAxisSize = tk::MainAxisSize::min;
    r->spacing = _spacing;
    if (height) return r;
    r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // Expanded needs a column of bounded height, so a row without a height may only be used when
    // the page fills the viewport.
    return tk::make<tk::Expanded>(r);
  }

 private:
  DashboardGrid _grid;
  double _spacing;
  int _columns;
};

}  // namespace

tk::WidgetRef _DesktopDashboard::build(tk::BuildContext& context) const {
  // The density and scale are read from this widget's own context and copied into the builder,
  // which runs later, at layout.
  const DashboardDensity density = DashboardDensityScope::of(context);
  const double factor = DashboardDensityScope::scaleOf(context);
  const double top = contentTopPadding(context);
  const double bottom = tk::MediaQuery::of(context).padding.bottom + 24;
  const int n = columns;
  const double s = spacing;
  return tk::make<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
    const DashboardGrid grid = dashboardGridOf(c.maxWidth, n, s, factor);
    const DashboardRowHeights h = dashboardRowHeightsOf(density, factor);
    const WideGridRows rows(grid, s, n);
    std::vector<tk::WidgetRef> children;
    bool fills = false;
    if (n == 4) {
      // The spans in each row add up to the four columns, as 2 + 1 + 1 in the first, so the rows
      // end on the same right edge.
      children = {
          rows.row(h.h1, {{tk::make<CurrentOutboundCard>(), 2},
                          {tk::make<SpeedCard>(TrafficDirection::upload)},
                          {tk::make<SpeedCard>(TrafficDirection::download)}}),
          rows.row(h.h2, {{tk::make<OutboundModeBar>(), 2},
                          {tk::make<NetworkTakeoverTile>(TakeoverSwitch::systemProxy)},
                          {tk::make<NetworkTakeoverTile>(TakeoverSwitch::tun)}}),
          rows.row(h.h3, {{tk::make<IntranetIpCard>()},
                          {tk::make<ProfilesCard>()},
                          {tk::make<ServiceStatusCard>(dashboardServiceColumnsOf(grid.column, factor))},
                          {tk::make<MemoryCard>()}}),
      };
      // Weighs the viewport's height against both paddings, the row heights, the spacing and the
      // least height the connections table needs.
      const DashboardBottomRow bottomRow =
          dashboardBottomRowOf(c.maxHeight, top + bottom, h, s, connectionsTableMinHeight(density, factor));
      fills = bottomRow != DashboardBottomRow::summaryScrolling;
      // No height makes the last row stretch over what the fixed rows leave; when scrolling it
      // takes its own fixed height.
      const std::optional<double> last = fills ? std::nullopt : std::optional<double>(h.h4);
      if (bottomRow == DashboardBottomRow::table)
        children.push_back(rows.row(last, {{tk::make<ConnectionsTableCard>(), 0, 0.6}, {tk::make<ProxyGroupsCard>(), 0, 0.4}}));
      else
        children.push_back(rows.row(last, {{tk::make<ConnectionStatsCard>(), 2}, {tk::make<ProxyGroupsSummaryCard>(), 2}}));
    } else {
      // Here the spans add up to two, and the fill flag stays false because every row has a
      // height.
      children = {
          rows.row(h.h1, {{tk::make<CurrentOutboundCard>(), 2}}),
          rows.row(h.h1, {{tk::make<SpeedCard>(TrafficDirection::upload)}, {tk::make<SpeedCard>(TrafficDirection::download)}}),
          rows.row(h.h2, {{tk::make<OutboundModeBar>(), 2}}),
          rows.row(h.h2, {{tk::make<NetworkTakeoverTile>(TakeoverSwitch::systemProxy)}, {tk::make<NetworkTakeoverTile>(TakeoverSwitch::tun)}}),
          rows.row(h.h3, {{tk::make<IntranetIpCard>()}, {tk::make<ProfilesCard>()}}),
          rows.row(h.h3, {{tk::make<ServiceStatusCard>(2)}, {tk::make<MemoryCard>()}}),
          rows.row(h.h4, {{tk::make<ConnectionStatsCard>()}, {tk::make<ProxyGroupsSummaryCard>()}}),
      };
    }
    auto column = tk::make<tk::Column>(std::move(children));
    // A filling column must take the whole height, or the stretching row would have nothing to
    // share out; a scrolling one is as high as its rows.
    column->mainAxisSize = fills ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::center;
    column->spacing = s;
    tk::WidgetRef content = tk::make<tk::Padding>(tk::EdgeInsets::only(grid.start, top, grid.end, bottom), column);
    // Exactly as high as the viewport when the bottom row fills it.
    if (fills) content = tk::make<tk::SizedBox>(c.maxWidth, c.maxHeight, content);
    return tk::make<tk::SingleChildScrollView>(content, nullptr, tk::make<tk::AlwaysScrollableScrollPhysics>());
  });
}

}  // namespace ov
