/*
 * Builds the dashboard page and decides its layout in two steps. The page first asks from the view
 * size, side width and text scale whether it is narrow, which governs edit mode and the top-bar
 * buttons; the body's layout builder then picks the column count from the room it really gets. The
 * edit flag, the card keys and the scroll controller live in the page's state and are handed down
 * to the narrow column, which ends edit mode through a callback.
 */
#include "app/features/dashboard/ui/dashboard_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/dashboard/dashboard_page_layout.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_view_narrow.h"
#include "app/features/dashboard/ui/dashboard_view_wide.h"
#include "app/features/dashboard/ui/live_status_button.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"

namespace ov {

std::unique_ptr<tk::StateBase> DashboardView::createState() const { return std::make_unique<_DashboardViewState>(); }

void _DashboardViewState::initState() { _controller = tavik::sheetScrollController(context()); }

const tk::GlobalKeyRef& _DashboardViewState::_cardKeyOf(DashboardWidget widget) {
  // The map's nodes never move, so the returned reference stays valid while keys for other cards
  // are added.
  tk::GlobalKeyRef& key = _cardKeys[widget];
  if (!key) key = tk::makeGlobalKey();
  return key;
}

void _DashboardViewState::_setEditing(bool editing) {
  setState([&] { _editing = editing; });
}

tk::WidgetRef _DashboardViewState::build(tk::BuildContext& context) {
  const QSizeF viewSize = _watches.watch(context, viewSizeProvider);
  const double sideWidth = _watches.watch(context, sideWidthProvider);
  const ViewMode mode = _watches.watch(context, viewModeProvider);
  // The scale texts are drawn at: the theme page's when set, else the platform's.
  const double textScale = tk::MediaQuery::textScalerOf(context).factor;
  const AppLocalizations& t = AppLocalizations::of(context);
  const bool narrow = dashboardPageIsNarrow(viewSize, sideWidth, textScale);
  if (!narrow) _editing = false;  // a page made wide leaves edit mode, without a further rebuild
  // Read after the reset above, so the body, title and buttons of this build agree on one value.
  const bool editing = _editing;
  const double spacing = cardSpacingOf(context, mode);

  auto controller = _controller;
  // The builder runs at layout, after this method has returned, so it holds copies of the locals;
  // only the callbacks go through the state itself.
  auto body = tk::make<tk::LayoutBuilder>([this, controller, spacing, editing, textScale](tk::BuildContext&, const tk::BoxConstraints& c) {
    // Zero columns stands for the narrow column; another count goes to the grid as it is.
    const DashboardBodyLayout layout = dashboardBodyLayoutOf(c.constrain(c.biggest()), textScale);
    tk::WidgetRef content;
    if (layout.columns == 0)
      content = tk::make<_MobileDashboard>(
          controller, spacing, editing, [this](DashboardWidget w) -> const tk::GlobalKeyRef& { return _cardKeyOf(w); },
          [this] { _setEditing(false); });
    else
      content = tk::make<_DesktopDashboard>(layout.columns, spacing);
    // Wraps either layout, so the cards read the density and factor computed together with the
    // column count.
    return tk::make<DashboardDensityScope>(layout.density, layout.factor, content);
  });

  auto scaffold = tk::make<Scaffold>(body);
  scaffold->backgroundColor = DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).page;
  scaffold->title = editing ? t.editDashboard() : t.dashboard();
  if (!editing) scaffold->leadingActionViews = {tk::make<LiveStatusButton>()};
  if (narrow && !editing) {
    tavik::IconButtonData edit;
    edit.glyph = pencilGlyph();
    edit.tooltip = t.editDashboard();
    edit.onPressed = tavik::ActionRef([this] { _setEditing(true); });
    scaffold->actions = {edit};
  }
  // No test for a narrow page is needed: the flag was cleared above when the page is wide.
  if (editing) {
    tavik::IconButtonData done;
    done.glyph = checkGlyph();
    done.tooltip = t.done();
    done.onPressed = tavik::ActionRef([this] { _setEditing(false); });
    scaffold->confirmAction = done;
  }
  return scaffold;
}

}  // namespace ov
