/*
 * Shows a grid of service statuses on the dashboard and keeps those services watched while the
 * card exists. Each build picks the services for the current density and column count, turns the
 * provider's state into views, and lays them out through serviceGrid and serviceCell. The same
 * build hands its choice to syncShown, which updates the watches and the published count only
 * after the frame. Disposal ends the watches that are still held. The full sheet opens from the
 * whole card on mobile and from a header button elsewhere.
 */
#include "app/features/dashboard/ui/service_status_card.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/service_status_view.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_card_header.h"
#include "app/features/dashboard/ui/dashboard_chip.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/common/ui/glyphs/dashboard_glyphs.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/service_status_badge.h"
#include "app/features/dashboard/ui/service_status_glyphs.h"
#include "app/features/dashboard/ui/service_status_sheet.h"
#include "app/common/ui/glyphs/proxy_glyphs.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

tk::Future<std::optional<bool>> showServiceStatusSheet(tk::BuildContext& context) {
  return showNestedSheet<bool>(context, [](tk::BuildContext&) -> WidgetRef { return tk::make<ServiceStatusSheet>(); });
}

namespace {

// Text and tone come from one statusOf call, so the words and their colour always belong together.
// The dot has its own tone from dotOf and is left out when that gives none.
WidgetRef serviceCell(tk::BuildContext& context, const ServiceView& view, double height, bool tall) {
  const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
  const AppLocalizations t = AppLocalizations::of(context);
  const ServiceStatusText status = view.statusOf(t);
  tk::TextStyle style = tavik::AppTextStyleExt::of(tavik::AppTextStyle::caption1, context, true);
  style.tabularFigures = true;
  style.color = serviceToneColor(status.tone, scheme);

  // The 14 is twice the block's inset of 7. In a wide cell of height 48 the badge is 34 and sits 7
  // from the top, the bottom and the leading side.
  auto badge = tk::make<_ServiceBadge>(view.target, height - 14, 9);
  if (auto dot = view.dotOf()) badge->dot = serviceToneColor(*dot, scheme);
  badge->background = DashboardColors::of(scheme).card;
  badge->iconColor = scheme.onSurfaceVariant;

  WidgetRef text;
  // The placeholder is only for a first probe. When an earlier check exists, its status text stays
  // while the new one runs, so the cell does not flicker.
  if (view.phase == ProbePhase::probing && !view.check) {
    text = tk::make<tavik::SkeletonText>(44, style);
  } else {
    auto line = tk::make<tk::Text>(status.text, style);
    line->maxLines = 2;
    line->overflow = tk::TextOverflow::ellipsis;
    text = line;
  }
  // The Semantics node below carries the same text as its value; without this a screen reader
  // would meet it twice.
  text = tk::make<tk::ExcludeSemantics>(text);

  WidgetRef block;
  // A tall cell has the badge at the top and the text at the bottom. It sets no height of its own
  // and relies on the row in serviceGrid for it, while the wide form fixes its height here.
  if (tall) {
    auto column = tk::make<tk::Column>(std::vector<WidgetRef>{
        tk::make<tk::Align>(tk::AlignmentDirectional::topStart(), badge),
        tk::make<tk::Padding>(tk::EdgeInsetsDirectional{5, 0, 5, 3}, text)});
    column->mainAxisAlignment = tk::MainAxisAlignment::spaceBetween;
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto b = tk::make<DashboardBlock>(column);
    b->radius = 16;
    b->padding = tk::EdgeInsets::all(7);
    block = b;
  } else {
    auto row = tk::make<tk::Row>(std::vector<WidgetRef>{badge, tk::make<tk::Expanded>(text)});
    row->spacing = 8;
    auto b = tk::make<DashboardBlock>(row);
    b->radius = 16;
    b->padding = tk::EdgeInsets{7, 0, 12, 0};
    block = tk::make<tk::SizedBox>(std::nullopt, height, b);
  }
  const QString label = serviceTargetLabel(view.target);
  auto tooltip = tk::make<tavik::Tooltip>(label + u'\n' + status.text, block);
  // The tooltip repeats the label and the status already given to the Semantics node.
  tooltip->excludeFromSemantics = true;
  tk::SemanticsProperties semantics;
  semantics.label = label;
  semantics.value = status.text;
  semantics.liveRegion = tk::SemanticsLiveRegion::polite;  // a check that ends is told
  auto labelled = tk::make<tk::Semantics>(std::move(semantics), tooltip);
  labelled->container = true;
  return labelled;
}

// The layout holds indexes into views, grouped by row. Cells in a row share its width equally, so
// a row with fewer cells has wider ones.
WidgetRef serviceGrid(tk::BuildContext& context, const QList<ServiceView>& views, int perRow, bool tallAllowed, double height,
                      double spacing) {
  const ServiceGridLayout layout = serviceGridOf(int(views.size()), perRow, tallAllowed);
  std::vector<WidgetRef> rows;
  for (const QList<int>& cells : layout.rows) {
    std::vector<WidgetRef> row;
    for (int i : cells) row.push_back(tk::make<tk::Expanded>(serviceCell(context, views[i], height, layout.tall)));
    auto r = tk::make<tk::Row>(std::move(row));
    r->spacing = spacing;
    r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // A tall row takes the room of two ordinary rows and the gap between them: with a height of 48
    // and a spacing of 8 it is 104 high. The fixed height is also what the stretched cells fill.
    rows.push_back(layout.tall ? WidgetRef(tk::make<tk::SizedBox>(std::nullopt, 2 * height + spacing, r))
                               : WidgetRef(tk::make<tk::SizedBox>(std::nullopt, height, r)));
  }
  auto column = tk::make<tk::Column>(std::move(rows));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  column->spacing = spacing;
  return column;
}

// Keeps what the latest build asked for apart from what is really watched, and brings the two
// together in a callback after the frame.
class ServiceStatusCardState final : public tk::State<ServiceStatusCard> {
 public:
  // Kept for the life of the state, so dispose can end the watches without looking anything up
  // through its context.
  void initState() override { _services = &StateScope::containerOf(context()).notifier(serviceStatusProvider); }

  // The flag is cleared first, so a callback still waiting for the end of the frame does nothing.
  // Only _watched is released: services that were requested but not yet synced never got a watch.
  void dispose() override {
    *_alive = false;
    for (ServiceTarget t : _watched) _services->unwatch(t);
    _watched.clear();
  }

  WidgetRef build(tk::BuildContext& context) override {
    const int perRow = widget().columns;
    const DashboardDensity density = DashboardDensityScope::of(context);
    const bool mobile = density == DashboardDensity::mobile;
    const int count = serviceShownCount(density, perRow);
    const QList<ServiceTarget> shown = shownServicesOf(_watches.watch(context, enabledServiceTargetsProvider), count);
    // Only notes the wish during build. The watches and the count change provider state, which
    // must wait until the widgets are built.
    syncShown(shown, count);
    const auto state = _watches.watch(context, serviceStatusProvider);
    const QList<ServiceView> views = serviceViewsOf(shown, state);
    const AppLocalizations t = AppLocalizations::of(context);

    auto header = tk::make<DashboardCardHeader>(DashboardGlyphs::gauge(), t.serviceStatus());
    // A card one column wide leaves out the summary chip, and further down the check-all button as
    // well. With more columns, a summary that is neither of the two kinds below also adds no chip.
    if (perRow != 1) {
      const ServiceSummary summary = serviceSummaryOf(views);
      if (summary.kind == ServiceSummary::Kind::issues)
        header->actions.push_back(tk::make<DashboardChip>(t.serviceAbnormalCount(summary.issues), DashboardChipTone::warn));
      else if (summary.kind == ServiceSummary::Kind::allAvailable)
        header->actions.push_back(tk::make<DashboardChip>(t.serviceAllAvailable(), DashboardChipTone::ok));
    }
    if (mobile) {
      header->chevron = true;
    } else {
      std::vector<WidgetRef> buttons;
      if (perRow != 1) buttons.push_back(checkAllButton(t, shown, state));
      buttons.push_back(tk::make<DashboardIconButton>(tavik::DisclosureIndicator::chevron(), t.serviceStatus(),
                                                      [this] { showServiceStatusSheet(this->context()); }));
      auto row = tk::make<tk::Row>(std::move(buttons));
      row->mainAxisSize = tk::MainAxisSize::min;
      header->actions.push_back(tk::Transform::translate(QPointF(8, 0), row));
    }

    const double height = serviceCellHeight(density, DashboardDensityScope::scaleOf(context));
    std::vector<WidgetRef> column{header};
    // Mobile takes a fixed gap because the card is as high as its content. Elsewhere the empty
    // Expanded box takes up the spare height and pushes the grid to the bottom, which is why the
    // column then uses the maximum size and needs a bounded height.
    if (mobile) column.push_back(tk::make<tk::SizedBox>(std::nullopt, 12.0));
    else column.push_back(tk::make<tk::Expanded>(tk::make<tk::SizedBox>(0.0, 0.0)));
    column.push_back(serviceGrid(context, views, perRow, !mobile, height, serviceGridSpacing(density)));
    auto content = tk::make<tk::Column>(std::move(column));
    content->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;

    auto card = tk::make<DashboardCard>(content);
    card->semanticLabel = t.serviceStatus();
    if (mobile) card->onTap = [this] { showServiceStatusSheet(this->context()); };
    return card;
  }

 private:
  WidgetRef checkAllButton(const AppLocalizations& t, const QList<ServiceTarget>& shown,
                           const RoutedProbeState<ServiceTarget, ServiceCheck>& state) {
    // One shown service still loading is enough to replace the button with the spinner, so another
    // check of all cannot be started from here until they have finished.
    const bool checking = std::any_of(shown.begin(), shown.end(), [&](ServiceTarget s) { return state.isLoading(s); });
    if (checking) return tk::make<tk::SizedBox>(32.0, 32.0, tk::make<tk::Center>(tk::make<tavik::ActivityIndicator>(18.0)));
    // Refreshes the services shown at this build, not every enabled one; the list is captured by
    // value because the tap comes later.
    return tk::make<DashboardIconButton>(lightningGlyph(), t.serviceCheckAll(), [this, shown] { _services->refresh(shown); });
  }

  // The watches follow what the card shows, after the frame and at most once a frame.
  void syncShown(const QList<ServiceTarget>& shown, int count) {
    // Ends the common case in which a rebuild changes nothing. On the first build _requestedCount
    // is still empty, so the test fails even for an empty list and the count is published at least
    // once.
    if (shown == _requested && _requestedCount == count) return;
    _requested = shown;
    _requestedCount = count;
    // The waiting callback reads _requested and _requestedCount when it runs, so overwriting them
    // is enough. Two builds before it, first with A and B, then with A and C, lead to one sync
    // with A and C.
    if (_pending) return;
    _pending = true;
    // The callback holds its own share of the flag and tests it before touching any member, since
    // the state may be gone by then.
    tk::Scheduler::instance().addPostFrameCallback([this, alive = _alive](tk::Duration) {
      if (!*alive) return;
      _pending = false;
      // The service manager reads this count to mark the services on the dashboard.
      StateScope::containerOf(context()).notifier(shownServiceCountProvider).setValue(*_requestedCount);
      // Only the difference is applied, so a service that stays on the card keeps its watch
      // without a break. Going from A and B to B and C means watching C and unwatching A, after
      // which _watched equals _requested.
      const ServiceWatchChange change = serviceWatchChangeOf(_watched, _requested);
      for (ServiceTarget t : change.watch) _services->watch(t);
      for (ServiceTarget t : change.unwatch) _services->unwatch(t);
      _watched = _requested;
    });
  }

  // Not owned here; set in initState, before the first build.
  ServiceStatus* _services = nullptr;
  // The first list may run ahead of the second until the callback has run; dispose relies on the
  // second alone.
  QList<ServiceTarget> _requested, _watched;
  std::optional<int> _requestedCount;
  bool _pending = false;
  // Shared with the callback, so the flag can still be read after this state is destroyed.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ServiceStatusCard::createState() const { return std::make_unique<ServiceStatusCardState>(); }

}  // namespace ov
