/*
 * Builds a page with one reorderable row per service, each with a badge, a name and a switch. The
 * state holds no list of its own: build reads the services, the enabled ones and the dashboard's
 * count from providers. A drag or a switch goes back as a change to the app settings, through move
 * or setEnabled. Row callbacks work on the lists captured by the build that made them.
 */
#include "app/features/dashboard/ui/service_manager_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/service_manager_state.h"
#include "app/features/dashboard/service_status_view.h"
#include "app/features/dashboard/ui/service_status_badge.h"
#include "app/providers/config.h"
#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Only the scroll controller and the provider watches last between builds, so the scroll position
// survives the rebuild that follows a switch or a move.
class ServiceManageViewState final : public tk::State<ServiceManageView> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const QList<ServiceTarget> all = _watches.watch(context, serviceTargetsProvider);
    const QList<ServiceTarget> enabled = _watches.watch(context, enabledServiceTargetsProvider);
    // The count is the one the service status card publishes after its frame, and the card passes
    // it to the same shownServicesOf. The marked rows therefore agree with the card.
    const QList<ServiceTarget> shown = shownServicesOf(enabled, _watches.watch(context, shownServiceCountProvider));

    // The closures run after build has returned, so they capture the lists by value. The indexes
    // i, from and to refer to this captured order.
    auto items = tk::make<tavik::SliverTavikReorderableList>(
        int(all.size()),
        [this, all, enabled, shown](tk::BuildContext& c, int i) { return item(c, all, enabled, shown, i); },
        [this, all](int from, int to) { move(all, from, to); });
    auto& list = static_cast<tavik::SliverTavikReorderableList&>(*items);
    // Equal to the minHeight of the rows built in item; change the two together so that the
    // estimate stays close to the real rows.
    list.estimatedExtent = 64;
    list.autoScrollVelocityFactor = 50;
    list.proxyDecorator = [](WidgetRef child, int, tk::AnimationRef<double> lift) { return tavik::commonProxyDecorator(child, lift); };
    std::vector<WidgetRef> slivers{
        tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, contentTopPadding(context))), items,
        tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, tavik::BuildContextExtension::bottomInset(context) + 16))};
    // The physics let the page be dragged even when the services do not fill it.
    auto scrollable = tk::make<tk::Scrollable>(
        [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
        _scroll, std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr));
    auto scaffold = tk::make<Scaffold>(scrollable);
    scaffold->title = t.serviceManage();
    return scaffold;
  }

 private:
  WidgetRef item(tk::BuildContext& context, const QList<ServiceTarget>& all, const QList<ServiceTarget>& enabled,
                 const QList<ServiceTarget>& shown, int i) {
    const ServiceTarget target = all[i];
    const bool on = enabled.contains(target);
    const bool locked = serviceLocked(enabled, target);
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    // Stays empty for a locked service. The empty function goes to the switch and also keeps the
    // row from getting an onTap, so neither way can turn that service off.
    std::function<void(bool)> change;
    if (!locked) change = [this, target](bool value) { setEnabled(target, value); };

    auto badge = tk::make<_ServiceBadge>(target, 40, 14);
    badge->active = on;
    tk::TextStyle titleStyle;
    if (!on) titleStyle.color = scheme.onSurfaceVariant;
    auto row = tk::make<tavik::DecorationListItem>(tk::make<tk::Text>(serviceTargetLabel(target), titleStyle));
    row->leading = badge;
    // Only services now on the dashboard card get a subtitle; the other rows keep the title alone.
    if (shown.contains(target))
      row->subtitle = tk::make<tk::Text>(AppLocalizations::of(context).serviceShownOnDashboard(),
                                         tavik::BuildContextExtension::listSubtitleStyle(context));
    row->trailing = tk::make<tavik::Switch>(on, change);
    row->subtitleDescribes = true;
    row->gap = 12;
    row->minHeight = 64;
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    row->padding = tk::EdgeInsetsDirectional{12, 0, insets.inner - 4, 0};
    // The row does the same as its switch. The value comes from the state at build time: a row
    // built as on calls change(false).
    if (change) row->onTap = [change, on] { change(!on); };
    auto positioned = tk::make<tk::Padding>(insets.page(), tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, int(all.size())), row));
    // The key comes from the service, not from the index, so a row keeps its identity when it
    // moves. With an index as key, the widget state would stay at the old place and pass to
    // another service.
    return tk::make<tk::ReorderDragStartListener>(i, positioned, true, tk::valueKey(serviceTargetId(target)));
  }

  // The settings store the services that are switched off, so the new switch value is turned into
  // a new disabled list. The function gets its own copy of the settings and returns it changed,
  // leaving the other fields as they were.
  void setEnabled(ServiceTarget target, bool on) {
    StateScope::containerOf(context()).notifier(appSettingProvider).update([target, on](AppSettingProps s) {
      s.disabledServices = disabledServicesAfter(s.disabledServices, serviceTargetId(target), on);
      return s;
    });
  }

  // The new order is worked out from the list the user dragged in, not from the stored order,
  // because from and to are positions in that list. It then replaces the stored order as a whole.
  void move(const QList<ServiceTarget>& all, int from, int to) {
    const QList<QString> order = serviceOrderAfterMove(all, from, to);
    StateScope::containerOf(context()).notifier(appSettingProvider).update([order](AppSettingProps s) {
      s.serviceOrder = order;
      return s;
    });
  }

  tk::ScrollControllerRef _scroll = std::make_shared<tk::ScrollController>();
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ServiceManageView::createState() const { return std::make_unique<ServiceManageViewState>(); }

}  // namespace ov
