/*
 * Watches the stored card list and the view mode, turns the list into card views and stacks them
 * in one scroll view. The cards are collected during build, while the side padding waits for
 * layout, where the real width is known. A density scope around the result tells the cards to lay
 * out as mobile.
 */
#include "app/features/dashboard/ui/dashboard_column.h"

#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/dashboard_column_layout.h"
#include "app/features/dashboard/dashboard_density.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_widget_cards.h"
#include "app/providers/app_state.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace ov {

namespace {

class DashboardColumnState final : public tk::State<DashboardColumn> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    const QList<DashboardWidget> stored =
        _watches.select(context, dashboardStateProvider, [](const DashboardState& s) { return s.dashboardWidgets; });
    const ViewMode mode = _watches.watch(context, viewModeProvider);
    const double spacing = cardSpacingOf(context, mode);
    const double factor = DashboardDensityExt::textScaleFactor(systemTextScaleOf(context));
    std::vector<tk::WidgetRef> cards;
    if (widget().leading) cards.push_back(widget().leading);
    // A value without a view yields null and is skipped, so it leaves no double spacing. Each card
    // repaints on its own.
    for (DashboardWidget w : shownDashboardWidgets(stored, currentPlatform()))
      if (tk::WidgetRef card = dashboardCardOf(w)) cards.push_back(tk::make<tk::RepaintBoundary>(card));
    const double top = contentTopPadding(context);
    const double bottom = tavik::BuildContextExtension::bottomInset(context) + 16;
    // The builder runs after build has returned, so it captures copies.
    auto body = tk::make<tk::LayoutBuilder>([cards, spacing, top, bottom](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::WidgetRef {
      auto column = tk::make<tk::Column>(cards);
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      column->spacing = spacing;
      // At a width of 800, a column of at most 560 needs at least 120 on each side.
      const double side = dashboardColumnSidePadding(c.maxWidth);
      return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(tk::EdgeInsets::only(side, top, side, bottom), column));
    });
    // The scope sits below this state's context, so only the views under it see the mobile
    // density; a lookup with the context above would not.
    return tk::make<DashboardDensityScope>(DashboardDensity::mobile, factor, body);
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardColumn::createState() const { return std::make_unique<DashboardColumnState>(); }

}  // namespace ov
