/*
 * Builds the sheet as a scrolling list with one row per enabled service. The sheet's state watches
 * the enabled targets and the check results, and hands each row its own entry and a refresh
 * callback. From that entry a row works out which proxy node served the check, watches the node in
 * the outbound IP probe and joins both results in its subtitle. The node watch follows the entry
 * from build to build and is given back in dispose, so each watch call is paired with an unwatch.
 */
#include "app/features/dashboard/ui/service_status_sheet.h"

#include "app/common/string.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/openers.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/dashboard/service_status_row.h"
#include "app/features/dashboard/service_status_view.h"
#include "app/features/dashboard/ui/service_manager_view.h"
#include "app/features/dashboard/ui/service_status_badge.h"
#include "app/features/dashboard/ui/service_status_glyphs.h"
#include "app/features/ip_quality/ip_quality_labels.h"
#include "app/features/ip_quality/ui/ip_quality_text.h"
#include "app/common/ui/glyphs/proxy_glyphs.h"
#include "app/providers/probes/outbound_ip_probe.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/progress/loading.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/tooltips/tooltip.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/text.h"

namespace ov {

using tk::WidgetRef;

namespace {

// Shared by the loaded exit line and its skeleton, so both are laid out with the same text style.
tk::TextStyle rowFootnote(tk::BuildContext& context) {
  tk::TextStyle s = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context);
  s.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
  return s;
}

// The exit that served the check: a flag and the address (coloured by its quality), or the node.
WidgetRef outboundIpLine(tk::BuildContext& context, const ServiceRowLine& line, const tk::TextStyle& style) {
  // The placeholder for a missing value says nothing when read aloud, so it is kept out of the
  // semantics tree.
  if (line.empty()) return tk::make<tk::ExcludeSemantics>(tk::make<tk::Text>(QString::fromUtf16(kNoValue), style));
  std::vector<WidgetRef> parts;
  if (line.country) {
    tk::TextStyle flag = style;
    flag.fontFamily = QStringLiteral("Twemoji");
    parts.push_back(tk::make<tk::Text>(countryFlagEmoji(*line.country), flag));
  }
  // An address wins over a pending lookup, and a pending lookup over the node name. A line with
  // both an address and a node therefore shows the address, and the name appears when there is
  // neither an address nor a lookup under way.
  WidgetRef rest;
  if (line.address) rest = tk::make<IpQualityText>(*line.address, style);
  else if (line.loading) rest = tk::make<tavik::SkeletonText>(88, style);
  else if (line.node) {
    auto node = tk::make<tk::Text>(*line.node, style);
    node->maxLines = 1;
    node->overflow = tk::TextOverflow::ellipsis;
    rest = node;
  }
  // `rest` stays null when just the country is known, and the row is then the flag alone. Flexible
  // bounds the width of the text, which the node name's ellipsis depends on.
  if (rest) parts.push_back(tk::make<tk::Flexible>(rest));
  auto row = tk::make<tk::Row>(std::move(parts));
  row->spacing = 4;
  row->mainAxisSize = tk::MainAxisSize::min;
  // Without an address there is nothing to open, so the flag, skeleton or node name is returned
  // without a press region or tooltip.
  if (!line.address) return row;
  auto press = tk::make<tavik::PressRegion>(row);
  press->shape = tavik::AppShape::all(4);
  press->stateOverlay = tavik::StateOverlay{true, true};
  // The address is copied because `line` is a temporary of the build and gone by the time of the
  // press. The context is held by reference and must still be alive then.
  press->onPressed = [&context, ip = *line.address] { screenOpeners().showIpQualitySheet(context, ip); };
  return tk::make<tavik::Tooltip>(AppLocalizations::of(context).outboundIp(), press);
}

// One service's row. The sheet makes it anew with the current entry on each of its builds, while
// the state behind it keeps the node watch.
class ServiceRow final : public tk::StatefulWidget {
 public:
  ServiceRow(ServiceTarget target, ProbeEntry<ServiceCheck> entry, tavik::ItemPosition position, std::function<void()> onRefresh,
             tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), target(target), entry(std::move(entry)), position(position),
        onRefresh(std::move(onRefresh)) {}
  ServiceTarget target;
  ProbeEntry<ServiceCheck> entry;
  tavik::ItemPosition position;
  std::function<void()> onRefresh;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Holds the row's watch on the node that served the last check, and draws the row from the check's
// entry and that node's address entry.
class ServiceRowState final : public tk::State<ServiceRow> {
 public:
  // Fetched before the first build, because build calls showNode, which uses this pointer.
  void initState() override { _ips = &StateScope::containerOf(context()).notifier(outboundIpProbeProvider); }
  // Passing no name gives back the watch still held, if there is one. Without this the probe would
  // keep a watch for a row that no longer exists.
  void dispose() override { showNode(std::nullopt); }

  WidgetRef build(tk::BuildContext& context) override {
    const auto& w = widget();
    const bool loading = w.entry.phase == ProbePhase::probing;
    const std::optional<ServiceCheck>& check = w.entry.value;
    // Must come before the selection below, which reads `_node`. Repeating it in every build costs
    // little, since showNode returns at once for an unchanged name.
    showNode(serviceRowNodeOf(check));
    std::optional<ProbeEntry<IpInfo>> nodeEntry;
    // Picks this node's entry out of the probe's state. The name is copied into the selector, so a
    // later change of `_node` can't alter a selector already handed over. With no node,
    // `nodeEntry` stays empty.
    if (_node)
      nodeEntry = _watches.select(context, outboundIpProbeProvider,
                                  [node = *_node](const RoutedProbeState<QString, IpInfo>& s) { return s.entryOf(node); });
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const AppLocalizations t = AppLocalizations::of(context);
    const ServiceView view{w.target, w.entry.phase, check};

    auto badge = tk::make<_ServiceBadge>(w.target, 40, 14);
    // While a check runs the dot is neutral, so the former result's colour doesn't pass for the
    // new one. If the view has no dot to offer, the badge keeps its own default.
    if (loading) badge->dot = scheme.onSurfaceVariant;
    else if (auto dot = view.dotOf()) badge->dot = serviceToneColor(*dot, scheme);

    const tk::TextStyle footnote = rowFootnote(context);
    // A running check hides the former exit as well, since the new check may leave through another
    // node.
    WidgetRef subtitle = loading ? WidgetRef(tk::make<tavik::SkeletonText>(96, footnote))
                                 : outboundIpLine(context, serviceRowLineOf(check, nodeEntry), footnote);

    tk::TextStyle statusStyle = tavik::AppTextStyleExt::of(tavik::AppTextStyle::footnote, context, true);
    // Digits of equal width keep the delays from shifting sideways as their numbers change.
    statusStyle.tabularFigures = true;
    WidgetRef status;
    if (loading) {
      status = tk::make<tavik::SkeletonText>(44, statusStyle);
    } else {
      const ServiceStatusText text = view.statusOf(t);
      statusStyle.color = serviceToneColor(text.tone, scheme);
      auto line = std::make_shared<tk::Text>(text.text, statusStyle);
      line->maxLines = 2;
      line->overflow = tk::TextOverflow::ellipsis;
      line->textAlign = tk::TextAlign::end;
      status = tk::make<tavik::TooltipText>(line);
    }

    auto title = tk::make<tk::Text>(serviceTargetLabel(w.target));
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    auto row = tk::make<tavik::DecorationListItem>(title);
    row->leading = badge;
    row->subtitle = subtitle;
    // The status may take at most half the width offered to the trailing slot: of 240 it gets up
    // to 120, and longer text wraps to a second line and then ends in an ellipsis. The builder is
    // needed because that width is known at layout, not at build.
    row->trailing = tk::make<tk::LayoutBuilder>([status](tk::BuildContext&, const tk::BoxConstraints& c) {
      return WidgetRef(tk::make<tk::ConstrainedBox>(tk::BoxConstraints{0, c.maxWidth / 2, 0, c.maxHeight}, status));
    });
    row->gap = 12;
    row->minHeight = 64;
    const tavik::ListInsets insets = tavik::ListInsets::of(context);
    row->padding = tk::EdgeInsetsDirectional{12, 0, insets.inner, 0};
    // No tap handler while probing, so the row can't ask for a second check on top of the running
    // one.
    if (!loading) row->onTap = w.onRefresh;
    return tk::make<tk::Padding>(insets.page(), tk::make<tavik::ItemPositionProvider>(w.position, row));
  }

 private:
  // At most one node watched, from the first build to dispose.
  void showNode(std::optional<QString> name) {
    // An unchanged name must return here, or each rebuild would add a watch and drop one.
    if (name == _node) return;
    const std::optional<QString> former = _node;
    _node = name;
    // The new node is watched before the former one is released. Going from A to B calls watch(B),
    // then unwatch(A); going from A to nothing calls unwatch(A) alone, and from nothing to A
    // watch(A) alone.
    if (name) _ips->watch(*name);
    if (former) _ips->unwatch(*former);
  }

  // Not owned; borrowed from the provider container in initState.
  OutboundIpProbe* _ips = nullptr;
  // The name this row has a watch on, empty when it has none. Change it through showNode alone, or
  // watch and unwatch calls lose their pairing.
  std::optional<QString> _node;
  StateWatches _watches{this};
};

std::unique_ptr<tk::StateBase> ServiceRow::createState() const { return std::make_unique<ServiceRowState>(); }

// Watches the enabled services and their check results, and gives the rows and the two title bar
// actions what they need from them.
class ServiceStatusSheetState final : public tk::State<ServiceStatusSheet> {
 public:
  WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations t = AppLocalizations::of(context);
    const QList<ServiceTarget> enabled = _watches.watch(context, enabledServiceTargetsProvider);
    const auto state = _watches.watch(context, serviceStatusProvider);
    ServiceStatus& services = StateScope::containerOf(context).notifier(serviceStatusProvider);

    // The builder keeps its own copies of the list and the state, so an index always fits the
    // count given here, even if the providers change before a row is built.
    auto list = tk::make<tavik::TavikListView>(int(enabled.size()), [enabled, state, &services](tk::BuildContext&, int i) -> WidgetRef {
      const ServiceTarget target = enabled[i];
      // The key ties a row's state, and with it the node watch, to the service rather than to the
      // index, so disabling a service above doesn't hand its state to the next one.
      return tk::make<ServiceRow>(target, state.entryOf(target), tavik::itemPositionOf(i, int(enabled.size())),
                                  [&services, target] { services.refresh({target}); }, tk::valueKey(serviceTargetId(target)));
    });
    // Matches the rows' minimum height; a row whose text needs more room is taller than this
    // estimate.
    list->estimatedExtent = 64;
    // Lets the list be dragged even when its few rows don't fill the sheet.
    list->physics = std::make_shared<tk::AlwaysScrollableScrollPhysics>(nullptr);
    list->padding = tk::EdgeInsets{0, contentTopPadding(context), 0, tavik::BuildContextExtension::bottomInset(context) + 16};

    auto scaffold = tk::make<Scaffold>(list);
    scaffold->title = t.serviceStatus();
    tavik::IconButtonData checkAll;
    checkAll.glyph = lightningGlyph();
    checkAll.tooltip = t.serviceCheckAll();
    // One running check among the enabled services is enough to show the button as loading; with
    // no service enabled it is false.
    checkAll.isLoading = std::any_of(enabled.begin(), enabled.end(), [&](ServiceTarget s) { return state.isLoading(s); });
    // Checks the services enabled as of this build; a change of the list rebuilds the sheet and
    // with it this callback.
    checkAll.onPressed = tavik::ActionRef([&services, enabled] { services.refresh(enabled); });
    tavik::IconButtonData manage;
    manage.glyph = slidersGlyph();
    manage.tooltip = t.serviceManage();
    manage.onPressed = tavik::ActionRef([this] {
      // Uses the state's own context, looked up at the press, instead of keeping the one passed to
      // build.
      pushNestedPage<bool>(this->context(), tk::make<ServiceManageView>());
    });
    scaffold->actions = {checkAll, manage};
    return scaffold;
  }

 private:
  StateWatches _watches{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ServiceStatusSheet::createState() const { return std::make_unique<ServiceStatusSheetState>(); }

}  // namespace ov
