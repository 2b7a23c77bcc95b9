#include "app/features/connection/ui/requests_view.h"

#include "app/common/print.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/http_segment_flag.h"
#include "app/features/connection/ui/requests_parts.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/providers/actions/core.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/ticker_mode.h"

namespace ov {

namespace {

using namespace std::chrono_literals;

// List refreshes driven by the log and the DNS list: one per 300 ms per page.
constexpr auto kRefreshThrottle = 300ms;

// Tells the page the context of its open detail sheet while that sheet's page lives.
class _DetailSheetAnchor final : public tk::StatefulWidget {
 public:
  _DetailSheetAnchor(std::function<void(tk::BuildContext*)> attach, tk::WidgetRef child)
      : attach(std::move(attach)), child(std::move(child)) {}
  std::function<void(tk::BuildContext*)> attach;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _DetailSheetAnchorState final : public tk::State<_DetailSheetAnchor> {
 public:
  void initState() override { widget().attach(&context()); }
  void dispose() override {
    widget().attach(nullptr);
    tk::State<_DetailSheetAnchor>::dispose();
  }
  tk::WidgetRef build(tk::BuildContext&) override { return widget().child; }
};

std::unique_ptr<tk::StateBase> _DetailSheetAnchor::createState() const { return std::make_unique<_DetailSheetAnchorState>(); }

}  // namespace

std::unique_ptr<tk::StateBase> RequestsView::createState() const { return std::make_unique<_RequestsViewState>(); }

ProviderContainer& _RequestsViewState::container() const { return StateScope::containerOf(context()); }

bool _RequestsViewState::showsHttp() const { return container().read(httpSegmentFlagProvider); }

// ---- set-up and disposal

void _RequestsViewState::initState() {
  tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<RequestsView>>>::initState();
  RequestsPage::Hooks hooks;
  hooks.rows.later = [stagger = _stagger](std::function<void()> f) { stagger->schedule(std::move(f)); };
  hooks.rows.prod = [stagger = _stagger] { stagger->notify(); };
  hooks.rows.afterFrame = [token = _guard.token()](std::function<void()> f) {
    tk::Scheduler::instance().addPostFrameCallback([token, f = std::move(f)](tk::Duration) {
      if (token) f();
    });
  };
  hooks.rowsChanged = [this] { _dropGone(); };
  hooks.dnsOffered = [this](const QList<DnsQuery>& queries) {
    if (const std::optional<DnsQuery>& selected = _selectedDns->value(); selected && !queries.contains(*selected))
      _selectedDns->setValue(std::nullopt);
  };
  _page = std::make_unique<RequestsPage>(container(), requestsSegmentShown(widget().segment, showsHttp()), widget().status,
                                         std::move(hooks));
  _pageListener = _page->addListener([this](RequestsPage::Change change) { _onPageChange(change); });

  tk::BuildContext& c = context();
  _watches.listen(c, httpSegmentFlagProvider, [this](const std::optional<bool>&, bool shows) {
    if (!shows && _page->segment() == RequestsSegment::http) _setSegment(RequestsSegment::connections);
  });
  _watches.listen(c, requestsProvider, [this](const auto&, const auto&) {
    _dropGone();
    _scheduleRefresh();
  });
  _watches.listen(c, patchClashConfigProvider, [this](const std::optional<PatchClashConfig>& previous, const PatchClashConfig& next) {
    const bool was = previous ? httpCapturing(previous->mitm) : false;
    if (was && !httpCapturing(next.mitm)) {
      _selectedExchange->setValue(std::nullopt);
      _httpSelection->selectedId.reset();
      _page->httpFeed()->setHovered(false);
    }
  });
  _watches.listen(c, coreStatusProvider, [this](const std::optional<CoreStatus>& previous, CoreStatus next) {
    if (previous == CoreStatus::connected && next != CoreStatus::connected) {
      _page->httpFeed()->reset();
      _selectedExchange->setValue(std::nullopt);
      _httpSelection->selectedId.reset();
    }
  });
  _watches.listen(c, dnsQueriesProvider, [this](const auto&, const auto&) {
    throttler().call(
        _dnsRefreshTag,
        [this, token = _guard.token()] {
          if (!token) return;
          updateWhenRouteSettled([this] { _page->setDnsQueries(container().read(dnsQueriesProvider).list()); });
        },
        kRefreshThrottle);
  });
  _page->setDnsQueries(container().read(dnsQueriesProvider).list());
}

void _RequestsViewState::dispose() {
  throttler().cancel(_refreshTag);
  throttler().cancel(_dnsRefreshTag);
  _watches.clear();
  _scrollControllers.clear();
  _page->removeListener(_pageListener);
  _page->dispose();
  _stagger->dispose();
  tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<RequestsView>>>::dispose();
}

// ---- polling

// Arguments of an awaited call are named locals: a temporary lambda inside a co_await
// expression is destroyed twice by this compiler.
QCoro::Task<void> _RequestsViewState::poll(PollLoop::IsCurrent) {
  std::function<QCoro::Task<void>()> readHttp;
  if (_page->segment() == RequestsSegment::http) readHttp = [this] { return _readHttp(); };
  const tavik::ViewGuard::Token token = _guard.token();
  std::function<bool()> mounted = [token] { return bool(token); };
  QCoro::Task<void> polling = pollRequestsView(_page->poller(), container(), std::move(mounted), std::move(readHttp));
  co_await std::move(polling);
}

QCoro::Task<void> _RequestsViewState::_readConnections() {
  const tavik::ViewGuard::Token token = _guard.token();
  std::function<bool()> mounted = [token] { return bool(token); };
  QCoro::Task<void> reading = _page->poller().read(container(), std::move(mounted));
  co_await std::move(reading);
}

QCoro::Task<void> _RequestsViewState::_readHttp() {
  const tavik::ViewGuard::Token token = _guard.token();
  // The feed and the selection outlive a page that goes while the read waits.
  std::shared_ptr<HttpRequestFeed> feed = _page->httpFeed();
  std::shared_ptr<HttpSelection> selection = _httpSelection;
  selection->selectedId = _selectedExchange->value();
  std::function<bool()> mounted = [token] { return bool(token); };
  QCoro::Task<void> reading = readRequestsHttp(container(), *feed, std::move(mounted), selection);
  co_await std::move(reading);
  if (token) _selectedExchange->setValue(selection->selectedId);
}

// ---- the page's changes

std::optional<TrackerInfo> _RequestsViewState::_infoOf(const QString& id) const { return _page->infoOf(container(), id); }

void _RequestsViewState::_onPageChange(RequestsPage::Change change) {
  switch (change) {
    case RequestsPage::Change::segment: setState(); break;
    case RequestsPage::Change::connections:
      // The list's empty text and filtered flag follow the filter.
      _segmentViews.erase(RequestsSegment::connections);
      _segmentWrappers.erase(RequestsSegment::connections);
      if (mounted()) setState();
      break;
  }
}

void _RequestsViewState::_dropGone() {
  const std::optional<QString> id = _selectedConnection->value();
  if (!id || _infoOf(*id)) return;
  _selectedConnection->setValue(std::nullopt);
  _closeSheet();
}

void _RequestsViewState::_search(const QString& text) { _page->search(text); }

// ---- keeping the lists fresh

void _RequestsViewState::_scheduleRefresh() {
  throttler().call(
      _refreshTag,
      [this, token = _guard.token()] {
        if (!token) return;
        updateWhenRouteSettled([this] { _page->refresh(container()); });
      },
      kRefreshThrottle);
}

void _RequestsViewState::_follow() { _page->follow(container()); }

void _RequestsViewState::_followDns() { _page->followDns(container()); }

void _RequestsViewState::_setSegment(RequestsSegment segment) {
  if (!_page->setSegment(segment, container())) return;
  if (segment == RequestsSegment::http) _guard.run(_readHttp());
}

// ---- selection and details

void _RequestsViewState::_select(const TrackerInfo& info) {
  if (_split && _selectedConnection->value() == info.id) {
    _selectedConnection->setValue(std::nullopt);
    return;
  }
  _selectedConnection->setValue(info.id);
  _showSelected();
}

void _RequestsViewState::_selectDns(const DnsQuery& query) {
  if (tavik::ViewScope::isMobileOf(context(), false)) {
    requestsShowDnsDetail(context(), query);
    return;
  }
  if (_split && _selectedDns->value() == query) {
    _selectedDns->setValue(std::nullopt);
    return;
  }
  _selectedDns->setValue(query);
  _showSelected();
}

void _RequestsViewState::_selectHttp(qint64 id) {
  if (_split && _selectedExchange->value() == id) {
    _selectedExchange->setValue(std::nullopt);
    return;
  }
  _selectedExchange->setValue(id);
  _showSelected();
}

void _RequestsViewState::_openConnection(const TrackerInfo& info) {
  _setSegment(RequestsSegment::connections);
  _selectedConnection->setValue(info.id);
  _showSelected();
}

void _RequestsViewState::_showSelected() {
  if (!_split && !_sheetContext) _openSheet();
}

bool _RequestsViewState::_hasSelection() const {
  switch (_page->segment()) {
    case RequestsSegment::connections: return _selectedConnection->value().has_value();
    case RequestsSegment::dns: return _selectedDns->value().has_value();
    case RequestsSegment::http: return _selectedExchange->value().has_value();
  }
  return false;
}

QString _RequestsViewState::_detailTitle() const {
  const AppLocalizations t = currentAppLocalizations();
  return t.details(t.connection());
}

void _RequestsViewState::_openSheet() {
  const RequestsSegment segment = _page->segment();
  std::optional<tk::WidgetRef> page;
  switch (segment) {
    case RequestsSegment::dns:
      if (!_selectedDns->value()) return;
      page = requestsDnsSheet(*_selectedDns->value());
      break;
    case RequestsSegment::http:
      if (!_selectedExchange->value()) return;
      page = requestsExchangeSheet(*_selectedExchange->value());
      break;
    case RequestsSegment::connections:
      if (!_selectedConnection->value()) return;
      page = tk::make<TrackerClock>(tk::make<TrackerMenuScope>(
          _menuActions(), requestsWellScope(requestsConnectionSheet(_selectedConnection.get(), &_page->rows(), _detailTitle()))));
      break;
  }
  tk::WidgetRef anchored = tk::make<_DetailSheetAnchor>(
      [this, token = _guard.token()](tk::BuildContext* c) {
        if (token) _sheetContext = c;
      },
      *page);
  _guard.then(showNestedSheet<bool>(context(), [anchored](tk::BuildContext&) { return anchored; }),
              [this](const std::optional<bool>&) {
                _sheetContext = nullptr;
                if (!_split) _dropSelectionsBut(std::nullopt);
              });
}

void _RequestsViewState::_closeSheet() {
  if (!_sheetContext) return;
  tk::BuildContext* sheet = _sheetContext;
  _sheetContext = nullptr;
  tk::Navigator::of(*sheet).pop();
}

void _RequestsViewState::_settleDetail() {
  if (!mounted()) return;
  if (_split) {
    _closeSheet();
    return;
  }
  _dropSelectionsBut(_page->segment());
  if (_hasSelection() && !_sheetContext) _openSheet();
}

void _RequestsViewState::_dropSelectionsBut(std::optional<RequestsSegment> segment) {
  if (segment != RequestsSegment::connections) _selectedConnection->setValue(std::nullopt);
  if (segment != RequestsSegment::dns) _selectedDns->setValue(std::nullopt);
  if (segment != RequestsSegment::http) _selectedExchange->setValue(std::nullopt);
}

// ---- actions

const TrackerMenuActions& _RequestsViewState::_menuActions() {
  if (!_actions) {
    TrackerMenuActions actions;
    actions.close = [this](const TrackerInfo& info) { _closeConnection(info); };
    actions.onlyApp = [this](const TrackerInfo& info) { _onlyApp(info); };
    actions.hideHost = [this](const TrackerInfo& info) { _hideHost(info); };
    _actions = std::move(actions);
  }
  return *_actions;
}

void _RequestsViewState::_onlyApp(const TrackerInfo& info) { _page->onlyApp(info); }

void _RequestsViewState::_hideHost(const TrackerInfo& info) { _page->hideHost(info); }

void _RequestsViewState::_closeConnection(const TrackerInfo& info) {
  _close({info.id}, [core = container().read(coreActionProvider), id = info.id] { return core->closeConnection(id); });
}

void _RequestsViewState::_closeActiveConnections() {
  const qsizetype active = container().read(requestsProvider).activeCount();
  if (active == 0) return;
  const AppLocalizations t = currentAppLocalizations();
  MessageOptions options;
  options.title = t.closeActiveConnections();
  options.confirmText = t.close();
  options.destructive = true;
  _guard.then(dialogs().showMessage(t.closeActiveConnectionsTip(int(active)), options), [this](const std::optional<bool>& confirmed) {
    if (!confirmed.value_or(false)) return;
    QList<QString> open;
    container().read(requestsProvider).visitOpenNewestFirst([&](const TrackerInfo& c) {
      open.append(c.id);
      return true;
    });
    _close(std::move(open), [core = container().read(coreActionProvider)] { return core->closeConnections(); });
  });
}

void _RequestsViewState::_close(QList<QString> ids, std::function<QCoro::Task<void>()> action) {
  container().notifier(requestsProvider).closeAsked(ids);
  [](_RequestsViewState* self, tavik::ViewGuard::Token token, QList<QString> ids,
     std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
    RunOptions options;
    options.title = QStringLiteral("close connections");
    auto closing = appRuns().safeRun(std::move(action), options);
    const auto asked = co_await std::move(closing);
    if (!token) co_return;
    if (!asked) self->container().notifier(requestsProvider).closeFailed(ids);
    QCoro::Task<void> reading = self->_readConnections();
    co_await std::move(reading);
    if (token) self->_scheduleRefresh();
  }(this, _guard.token(), std::move(ids), std::move(action));
}

void _RequestsViewState::_clearDnsCache() {
  [](tavik::ViewGuard::Token token, std::shared_ptr<CoreAction> core) -> QCoro::Task<void> {
    QCoro::Task<bool> clearing = core->clearDnsCache();
    const bool cleared = co_await std::move(clearing);
    if (!token) co_return;
    const AppLocalizations t = currentAppLocalizations();
    dialogs().showBanner(cleared ? t.dnsCacheCleared() : t.clearDnsCacheFailed(),
                         cleared ? tavik::BannerLevel::success : tavik::BannerLevel::error);
  }(_guard.token(), container().read(coreActionProvider));
}

// ---- building

std::shared_ptr<tk::ScrollController> _RequestsViewState::_scrollControllerOf(RequestsSegment segment, tk::BuildContext& context) {
  auto it = _scrollControllers.find(segment);
  if (it != _scrollControllers.end()) return it->second;
  std::shared_ptr<tk::ScrollController> controller =
      segment == widget().segment && widget().scrollController ? widget().scrollController : tavik::sheetScrollController(context);
  _scrollControllers.emplace(segment, controller);
  return controller;
}

std::vector<tavik::PopupMenuItem> _RequestsViewState::_buildMenuItems(bool hasActive, bool offersCapture) {
  const AppLocalizations t = currentAppLocalizations();
  std::vector<tavik::PopupMenuItem> items;
  if (offersCapture) {
    const Mitm mitm = _watches.select(context(), patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mitm; });
    items = requestsCaptureMenuItems(container(), t, mitm);
  }
  tavik::PopupMenuItem item;
  switch (_page->segment()) {
    case RequestsSegment::connections:
      item.label = t.closeActiveConnections();
      item.destructive = true;
      if (hasActive) item.onTap = [this] { _closeActiveConnections(); };
      break;
    case RequestsSegment::dns:
      item.label = t.clearDnsCache();
      item.onTap = [this] { _clearDnsCache(); };
      break;
    case RequestsSegment::http: return items;
  }
  if (offersCapture) item.section = tavik::PopupMenuSection{};
  items.push_back(std::move(item));
  return items;
}

tk::WidgetRef _RequestsViewState::_buildHeader(tk::BuildContext& context) {
  std::vector<std::pair<RequestsSegment, QString>> segments;
  for (RequestsSegment s : requestsSegmentsOffered(showsHttp())) segments.emplace_back(s, requestsSegmentLabel(s));
  auto bar = tk::make<tavik::ConnectedButtonBar<RequestsSegment>>(std::move(segments), _page->segment(),
                                                                  [this](const RequestsSegment& s) { _setSegment(s); });
  tk::WidgetRef filterRow;
  switch (_page->segment()) {
    case RequestsSegment::connections: filterRow = requestsFilterRow(_page->connectionFilter()); break;
    case RequestsSegment::dns: filterRow = requestsFilterRow(_page->dnsFilter()); break;
    case RequestsSegment::http: filterRow = requestsFilterRow(_page->httpFilter()); break;
  }
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{bar, filterRow});
  column->spacing = 12;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::Padding>(tk::EdgeInsets{insets.outer, 4, insets.outer, 4}, column);
}

tk::WidgetRef _RequestsViewState::_buildBody(tk::BuildContext& context) {
  RequestsConnectionListArgs args;
  args.rows = &_page->rows();
  args.stagger = _stagger.get();
  args.controller = _scrollControllerOf(RequestsSegment::connections, context);
  args.filtered = _page->filtered();
  args.status = _page->connectionFilter().status();
  args.title = _detailTitle();
  args.onClose = [this](const TrackerInfo& info) { _closeConnection(info); };
  args.onOpen = [this](const TrackerInfo& info) {
    _selectedConnection->setValue(info.id);
    _showSelected();
  };
  args.onFollow = [this] { _follow(); };
  return tk::make<TrackerClock>(requestsConnectionList(std::move(args)));
}

tk::WidgetRef _RequestsViewState::_buildHttp(tk::BuildContext& context) {
  return requestsHttpList(*_page->httpFeed(), _page->httpFilter(), _scrollControllerOf(RequestsSegment::http, context), _selectedExchange,
                          [this](qint64 id) { _selectHttp(id); });
}

tk::WidgetRef _RequestsViewState::_buildSegment(tk::BuildContext& context, RequestsSegment segment) {
  auto it = _segmentViews.find(segment);
  if (it != _segmentViews.end()) return it->second;
  tk::WidgetRef view;
  switch (segment) {
    case RequestsSegment::connections: view = _buildBody(context); break;
    case RequestsSegment::dns:
      view = requestsDnsList(_page->dnsFeed(), _page->dnsFilter(), _scrollControllerOf(RequestsSegment::dns, context), _selectedDns,
                             [this](const DnsQuery& q) { _selectDns(q); }, [this] { _followDns(); });
      break;
    case RequestsSegment::http: view = _buildHttp(context); break;
  }
  _segmentViews.emplace(segment, view);
  return view;
}

tk::WidgetRef _RequestsViewState::_keptSegment(RequestsSegment segment, bool shown) {
  auto it = _segmentWrappers.find(segment);
  if (it != _segmentWrappers.end() && it->second.first == shown) return it->second.second;
  tk::WidgetRef view = _buildSegment(context(), segment);
  auto offstage = tk::make<tk::Offstage>(!shown, tk::make<tk::TickerMode>(shown, tk::make<tk::ExcludeFocus>(view, !shown)));
  tk::WidgetRef wrapper = tk::make<tk::KeyedSubtree>(offstage, tk::valueKey(int(segment)));
  _segmentWrappers[segment] = {shown, wrapper};
  return wrapper;
}

tk::WidgetRef _RequestsViewState::_buildLists(tk::BuildContext& context) {
  std::vector<tk::WidgetRef> kept;
  for (RequestsSegment s : {RequestsSegment::connections, RequestsSegment::http, RequestsSegment::dns})
    if (s == _page->segment() || _segmentViews.contains(s)) kept.push_back(_keptSegment(s, s == _page->segment()));
  auto stack = tk::make<tk::Stack>(std::move(kept));
  stack->fit = tk::StackFit::expand;
  if (tavik::ViewScope::isMobileOf(context)) return stack;
  return requestsSelectionScope(_selectedConnection, [this](const TrackerInfo& info) { _select(info); }, stack);
}

tk::WidgetRef _RequestsViewState::_buildSplit(tk::BuildContext& context, tk::WidgetRef lists) {
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{_buildHeader(context), tk::make<tk::Expanded>(lists)});
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The column clears the app bar as a whole; the list under the header starts at its top.
  auto placed = tk::make<tk::Padding>(tk::EdgeInsets{0, tavik::BuildContextExtension::appBarInset(context), 0, 0}, column);
  RequestsDetailArgs args;
  args.segment = _page->segment();
  args.selectedConnection = _selectedConnection.get();
  args.rows = &_page->rows();
  args.selectedQuery = _selectedDns.get();
  args.selectedExchange = _selectedExchange.get();
  args.title = _detailTitle();
  args.openConnection = [this](const TrackerInfo& info) { _openConnection(info); };
  auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(kRequestsListWidth, std::nullopt, placed),
                                                          tk::make<tk::Expanded>(requestsDetailPane(std::move(args)))});
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return row;
}

tk::WidgetRef _RequestsViewState::_buildPage(tk::BuildContext& context, bool split) {
  const bool hasActive = _watches.select(context, requestsProvider, [](const ConnectionLog& log) { return log.activeCount() > 0; });
  const bool offersCapture = _watches.watch(context, httpSegmentFlagProvider);
  const AppLocalizations& t = AppLocalizations::of(context);
  tk::WidgetRef lists = _buildLists(context);
  auto scaffold = tk::make<Scaffold>(split ? _buildSplit(context, lists) : lists);
  scaffold->title = t.requests();
  scaffold->searchState = std::make_shared<const AppBarSearchState>([this](const QString& text) { _search(text); });
  scaffold->menuItems = _buildMenuItems(hasActive, offersCapture);
  scaffold->avoidBottomInset = false;
  if (!split) scaffold->header = _buildHeader(context);
  return scaffold;
}

tk::WidgetRef _RequestsViewState::build(tk::BuildContext& context) {
  const bool mobile = tavik::ViewScope::isMobileOf(context);
  auto layout = tk::make<tk::LayoutBuilder>([this, mobile](tk::BuildContext& c, const tk::BoxConstraints& constraints) {
    const bool split = requestsSplits(constraints.maxWidth, mobile);
    if (split != _split) {
      const bool first = !_splitMeasured;
      _split = split;
      if (!first)
        tk::Scheduler::instance().addPostFrameCallback([this, token = _guard.token()](tk::Duration) {
          if (token) _settleDetail();
        });
    }
    _splitMeasured = true;
    return _buildPage(c, split);
  });
  return tk::make<TrackerMenuScope>(_menuActions(), tk::make<TrackerClock>(requestsWellScope(layout)));
}

}  // namespace ov
