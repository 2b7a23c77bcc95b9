/*
 * Shows the proxy groups as pages under a row of tabs, one scrollable card grid per group.
 * ProxiesTabViewState turns the provider's group names into a tab controller and replaces it when
 * the names change; a tab change travels back as the current group name after the frame. build()
 * puts GroupTabs and the pages on that one controller, and each ProxyGroupView gets a scroll
 * controller kept by group name. The jump handle leads to scrollToGroupSelected(), which relies on
 * the column count stored when the pages were last built.
 */
#include "app/features/proxies/ui/proxies_tab_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/state_scope.h"
#include "app/features/proxies/proxy_geometry.h"
#include "app/features/proxies/ui/group_tabs.h"
#include "app/features/proxies/ui/proxy_card.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/scroll/scrollbar.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/tabs/tab_bar_view.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/curves.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

#include <algorithm>

namespace ov {

namespace {

using namespace std::chrono_literals;

}  // namespace

// Does nothing without a controller or an attached view. The target is held inside the scroll
// range, so 1200 with a maximum of 900 stops at 900; the max() keeps the clamp's bounds in order.
void animateScrollTo(const tk::ScrollControllerRef& controller, double offset) {
  if (!controller || !controller->hasClients()) return;
  const tk::ScrollPosition& p = controller->position();
  controller->animateTo(std::clamp(offset, p.minScrollExtent(), std::max(p.minScrollExtent(), p.maxScrollExtent())), 300ms,
                        tk::Curves::easeOutCubic);
}

std::unique_ptr<tk::StateBase> ProxiesTabView::createState() const { return std::make_unique<ProxiesTabViewState>(); }

// The first call passes no previous state, which skips both early returns, so a tab controller
// exists before the first build if there are groups. The listener takes over from there.
void ProxiesTabViewState::initState() {
  _handleControllerState(std::nullopt, StateScope::containerOf(context()).read(proxiesTabControllerStateProvider));
  _watches.listen(context(), proxiesTabControllerStateProvider,
                  [this](const std::optional<ProxiesTabControllerState>& previous, const ProxiesTabControllerState& next) {
                    _handleControllerState(previous, next);
                  });
  if (widget().jump) widget().jump->attach([this] { scrollToGroupSelected(); });
}

// The old handle is detached so that it no longer calls into this state; an unchanged handle stays
// attached.
void ProxiesTabViewState::didUpdateWidget(const tk::Widget& old) {
  const auto& before = static_cast<const ProxiesTabView&>(old).jump;
  if (before == widget().jump) return;
  if (before) before->detach();
  if (widget().jump) widget().jump->attach([this] { scrollToGroupSelected(); });
}

// The jump handle is detached first, as its callback captures this state. The tab controller was
// created with this state as its ticker source and has to go while the state still exists.
void ProxiesTabViewState::dispose() {
  if (widget().jump) widget().jump->detach();
  _guard.close();
  _destroyTabController();
  _scrollControllers.clear();
}

void ProxiesTabViewState::_handleControllerState(const std::optional<ProxiesTabControllerState>& previous,
                                                 const ProxiesTabControllerState& next) {
  if (previous && *previous == next) return;
  // A change of the current group alone never moves the tabs.
  if (previous && previous->groupNames == next.groupNames) return;
  // A current name that is not in the list gives -1, which _updateTabController() turns into the
  // first tab: with names {A, B} and current C, A is opened.
  const int index = next.currentGroupName ? int(next.groupNames.indexOf(*next.currentGroupName)) : -1;
  _updateTabController(int(next.groupNames.size()), index);
  if (mounted()) setState();
}

// GroupTabs and TabBarView hold raw pointers to the controller, so replacing it must be followed
// by a rebuild, which _handleControllerState() requests.
void ProxiesTabViewState::_updateTabController(int length, int index) {
  if (length == 0) return;  // the old controller stays until a non-empty list arrives
  _destroyTabController();
  _tabController = std::make_unique<tavik::TabController>(std::max(index, 0), length, *this);
  // The listener is not registered yet, so the starting tab is reported by hand. This way a
  // fallback to the first tab also becomes the stored current group.
  _tabControllerListener(std::max(index, 0));
  _tabListener = _tabController->addListener([this] { _tabControllerListener(); });
}

void ProxiesTabViewState::_destroyTabController() {
  if (!_tabController) return;
  _tabController->removeListener(_tabListener);
  _tabController->dispose();
  _tabController.reset();
}

// The index is given for a new controller's starting tab; otherwise the controller's own index is
// used. An index without a group writes nothing.
void ProxiesTabViewState::_tabControllerListener(std::optional<int> index) {
  const int at = index ? *index : (_tabController ? _tabController->index() : -1);
  const std::optional<Group> group = _getGroup(at);
  if (!group) return;
  const QString name = group->name;
  // After the frame: the frame being built never sees the profile change under it.
  tk::Scheduler::instance().addPostFrameCallback(_guard.bind([this, name](tk::Duration) {
    StateScope::containerOf(context()).read(proxiesActionProvider)->updateCurrentGroupName(name);
  }));
  // Post-frame callbacks wait for a frame, so one is requested in case nothing else causes it.
  tk::Scheduler::instance().scheduleFrame();
}

// The groups come from a different provider than the names behind the tab controller, so an index
// may lie outside this list; it then gives no group.
std::optional<Group> ProxiesTabViewState::_getGroup(int index) const {
  const QList<Group> groups = StateScope::containerOf(context()).read(proxiesTabStateProvider).groups;
  if (index < 0 || index >= groups.size()) return std::nullopt;
  return groups[index];
}

std::optional<Group> ProxiesTabViewState::currentGroup() const {
  return _tabController ? _getGroup(_tabController->index()) : std::nullopt;
}

// Null until _buildPages() has made the group's page, and again after the group was pruned.
tk::ScrollControllerRef ProxiesTabViewState::scrollControllerOf(const QString& group) const {
  const auto it = _scrollControllers.find(group);
  return it == _scrollControllers.end() ? nullptr : it->second;
}

// The row extent has to equal the page grid's item height plus its gap of 8, or the target drifts
// further with each row. If there is no row for the selection, the page stays where it is.
void ProxiesTabViewState::scrollToGroupSelected() {
  const std::optional<Group> group = currentGroup();
  if (!group) return;
  const tk::ScrollControllerRef controller = scrollControllerOf(group->name);
  if (!controller) return;
  ProviderContainer& container = StateScope::containerOf(context());
  const std::optional<QString> selected = container.read(selectedProxyNameProvider(group->name));
  const ProxyCardType cardType = container.read(proxiesTabStateProvider).proxyCardType;
  const ProxyLineHeights lines = proxyLineHeightsOf(context());
  if (const std::optional<double> offset = selectedRowOffset(_columns, group->all, selected, getRowExtent(lines, cardType)))
    animateScrollTo(controller, *offset);
}

// The callback's body is empty; its captured reference is what keeps the controller alive past the
// erase until the frame is over.
void ProxiesTabViewState::_pruneScrollControllers(const QList<Group>& groups) {
  QSet<QString> names;
  for (const Group& g : groups) names.insert(g.name);
  for (auto it = _scrollControllers.begin(); it != _scrollControllers.end();) {
    if (names.contains(it->first)) {
      ++it;
      continue;
    }
    // Disposed after the frame: it may still be attached during this one.
    tk::Scheduler::instance().addPostFrameCallback([keep = it->second](tk::Duration) {});
    it = _scrollControllers.erase(it);
  }
}

// Runs during layout, when the width is known. _columns is stored because scrollToGroupSelected()
// needs the same count to find a row.
tk::WidgetRef ProxiesTabViewState::_buildPages(tk::BuildContext&, double width, const ProxiesTabState& state) {
  const ProxiesLayout layout = _layout;
  _columns = tabPageColumns(layout, width);
  std::vector<tk::WidgetRef> pages;
  for (const Group& g : state.groups) {
    // Creates a missing entry, which the next line fills; an existing controller is reused, so a
    // page keeps its controller when the groups are reordered.
    tk::ScrollControllerRef& controller = _scrollControllers[g.name];
    if (!controller) controller = std::make_shared<tk::ScrollController>();
    pages.push_back(tk::make<ProxyGroupView>(g, controller, _columns, state.proxyCardType, tk::valueKey(g.name)));
  }
  return tk::make<tavik::TabBarView>(_tabController.get(), std::move(pages));
}

tk::WidgetRef ProxiesTabViewState::build(tk::BuildContext& context) {
  _watches.watch(context, themeSettingProvider);  // card heights follow the text scale
  const ProxiesTabState state = _watches.watch(context, proxiesTabStateProvider);
  _layout = _watches.select(context, proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) { return p.layout; });
  const bool searching = !queryTerms(_watches.watch(context, queryProvider(QueryTag::proxies))).isEmpty();
  _pruneScrollControllers(state.groups);
  // Both conditions are needed: the old controller outlives an empty list, and groups can be
  // present before a controller is.
  const bool empty = state.groups.isEmpty() || !_tabController;

  const AppLocalizations& t = AppLocalizations::of(context);
  auto emptyStatus = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::proxies));
  emptyStatus->title = t.nullTip(t.proxies());

  tk::WidgetRef content = tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
  if (_tabController && !state.groups.isEmpty()) {
    // The column below is already padded by the app bar inset, so only the rest of the top padding
    // is added here: 100 with an inset of 80 gives 20, and 70 with 80 gives 0.
    const double top = std::max(0.0, contentTopPadding(context) - tavik::BuildContextExtension::appBarInset(context));
    auto tabs = tk::make<tk::Padding>(tk::EdgeInsets{0, top, 0, 16}, tk::make<GroupTabs>(_tabController.get(), state.groups));
    auto pages = tk::make<tk::LayoutBuilder>([this, state](tk::BuildContext& c, const tk::BoxConstraints& constraints) {
      return _buildPages(c, constraints.maxWidth, state);
    });
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tabs, tk::make<tk::Expanded>(pages)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    content = tk::make<tk::Padding>(tk::EdgeInsets{0, tavik::BuildContextExtension::appBarInset(context), 0, 0}, column);
  }
  auto switcher = tk::make<tavik::NullStatusSwitcher>(false, empty, searching, content);
  switcher->emptyStatus = emptyStatus;
  return switcher;
}

// ---- a group's page

tk::WidgetRef ProxyGroupView::build(tk::BuildContext& context) const {
  const ProxyLineHeights lines = proxyLineHeightsOf(context);
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  const tk::EdgeInsets padding = insets.page(0, tavik::BuildContextExtension::bottomInset(context) + 16);
  const std::optional<qint64> profileId = StateScope::containerOf(context).read(currentProfileIdProvider);

  // Copied for the grid's builder, which runs later and does not refer back to this widget.
  const QList<Proxy> proxies = group.all;
  const QString groupName = group.name;
  const GroupType groupType = group.type;
  const std::optional<QString> testUrl = group.testUrl;
  const ProxyCardType type = cardType;
  auto grid = tk::make<tk::SliverGrid>(
      [proxies, groupName, groupType, testUrl, type](tk::BuildContext&, int i) -> tk::WidgetRef {
        const Proxy& p = proxies[i];
        // The key is the bare proxy name, which is also what the index finder below looks up.
        return tk::make<ProxyCard>(groupName, p, groupType, type, testUrl, tk::valueKey(p.name));
      },
      int(proxies.size()), tk::SliverGridGeometry{columns, getItemHeight(lines, cardType), 8, 8});
  // Gives a keyed card its new index when the order of the proxies changes; a key that is not a
  // string key has none.
  auto finder = std::make_shared<ProxyIndexFinder>(proxies);
  static_cast<tk::SliverGrid&>(*grid).findChildIndex = [finder](const tk::Key& key) -> std::optional<int> {
    const auto* k = dynamic_cast<const tk::ValueKey<QString>*>(&key);
    return k ? (*finder)(k->value()) : std::nullopt;
  };
  // The grid inset: horizontal padding around the sliver through a cross-axis box is not
  // offered by the grid, so the viewport's slivers carry the top and bottom gaps and the
  // scrollable sits inside the side insets.
  std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, padding.top)), grid,
                                     tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, padding.bottom))};
  auto scrollable = tk::make<tk::Scrollable>(
      [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
      controller);
  // Made from the profile id and the group name, so groups of the same name in different profiles
  // do not depend on the name alone for their storage key.
  static_cast<tk::Scrollable&>(*scrollable).storageKey = tk::valueKey(tabPageStorageText(profileId, group.name));
  auto bar = tk::make<tavik::Scrollbar>(controller, tk::make<tk::Padding>(tk::EdgeInsets{padding.left, 0, padding.right, 0}, scrollable));
  static_cast<tavik::Scrollbar&>(*bar).ownBar = true;
  return bar;
}

}  // namespace ov
