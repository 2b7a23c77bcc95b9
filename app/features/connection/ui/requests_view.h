#pragma once

// The requests page: live and recent connections and DNS queries (and captured HTTP exchanges
// while the HTTP flag is on), one segment in front, each with its filter row and a shared
// search; a selection shows in a pane beside the list on a wide page and in a sheet otherwise.
// The page's state and its logic are its RequestsPage (the segment, the search, the connection
// rows, the feeds and their filters), which the view watches; the view holds the selections,
// the detail sheet and the split, polls the connections (every second, only while it is the
// page shown and the app is in the foreground), and offers its connection actions (close, only
// this app, hide this host) to the menus beneath it.
// Needs: the app's container (connection log, DNS queries, core status, core handler); a
// scroll controller of the sheet that holds it, optionally.

#include <QString>

#include <map>
#include <memory>
#include <optional>

#include "app/common/function.h"
#include "app/common/ui/staggered_notifier.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/requests_page.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/features/connection/ui/requests_page.h"
#include "app/features/connection/ui/requests_parts.h"
#include "app/features/connection/ui/tracker_menu.h"
#include "app/models/common/dns_query.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

class RequestsView final : public tk::StatefulWidget {
 public:
  RequestsView(std::shared_ptr<tk::ScrollController> scrollController = nullptr,
               RequestsSegment segment = RequestsSegment::connections, ConnectionStatus status = ConnectionStatus::all,
               tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), scrollController(std::move(scrollController)), segment(segment), status(status) {}
  std::shared_ptr<tk::ScrollController> scrollController;
  RequestsSegment segment;
  ConnectionStatus status;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _RequestsViewState final : public tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<RequestsView>>> {
 public:
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;
  QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) override;

  // ---- read by tests and the benchmark ----
  RequestsPage& page() { return *_page; }
  RequestsSegment segment() const { return _page->segment(); }
  bool split() const { return _split; }
  bool sheetOpen() const { return _sheetContext != nullptr; }
  ConnectionRows& rows() { return _page->rows(); }
  ConnectionFilters& connectionFilter() { return _page->connectionFilter(); }
  DnsQueryFeed& dnsFeed() { return _page->dnsFeed(); }
  const std::shared_ptr<ConnectionSelection>& selectedConnection() const { return _selectedConnection; }
  const std::shared_ptr<DnsSelection>& selectedDns() const { return _selectedDns; }

  // ---- called by the lists and details ----
  void _select(const TrackerInfo& info);
  void _selectDns(const DnsQuery& query);
  void _selectHttp(qint64 id);
  void _openConnection(const TrackerInfo& info);
  void _follow();
  void _followDns();
  void _closeConnection(const TrackerInfo& info);
  void _onlyApp(const TrackerInfo& info);
  void _hideHost(const TrackerInfo& info);
  void _setSegment(RequestsSegment segment);
  void _search(const QString& text);

 private:
  ProviderContainer& container() const;
  bool showsHttp() const;
  std::optional<TrackerInfo> _infoOf(const QString& id) const;
  void _onPageChange(RequestsPage::Change change);
  void _dropGone();
  void _scheduleRefresh();
  void _showSelected();
  void _openSheet();
  void _closeSheet();
  void _settleDetail();
  void _dropSelectionsBut(std::optional<RequestsSegment> segment);
  bool _hasSelection() const;
  QString _detailTitle() const;
  // Asks the core through `action` to close the connections `ids` for the user.
  void _close(QList<QString> ids, std::function<QCoro::Task<void>()> action);
  void _closeActiveConnections();
  void _clearDnsCache();
  QCoro::Task<void> _readConnections();
  QCoro::Task<void> _readHttp();
  const TrackerMenuActions& _menuActions();
  std::shared_ptr<tk::ScrollController> _scrollControllerOf(RequestsSegment segment, tk::BuildContext& context);

  std::vector<tavik::PopupMenuItem> _buildMenuItems(bool hasActive, bool offersCapture);
  tk::WidgetRef _buildHeader(tk::BuildContext& context);
  tk::WidgetRef _buildPage(tk::BuildContext& context, bool split);
  tk::WidgetRef _buildSplit(tk::BuildContext& context, tk::WidgetRef lists);
  tk::WidgetRef _buildSegment(tk::BuildContext& context, RequestsSegment segment);
  tk::WidgetRef _keptSegment(RequestsSegment segment, bool shown);
  tk::WidgetRef _buildBody(tk::BuildContext& context);
  tk::WidgetRef _buildHttp(tk::BuildContext& context);
  tk::WidgetRef _buildLists(tk::BuildContext& context);

  // Row rebuilds spread over frames, at most four a frame.
  std::shared_ptr<StaggeredNotifier> _stagger = std::make_shared<StaggeredNotifier>();
  std::unique_ptr<RequestsPage> _page;
  std::shared_ptr<ConnectionSelection> _selectedConnection = std::make_shared<ConnectionSelection>();
  std::shared_ptr<DnsSelection> _selectedDns = std::make_shared<DnsSelection>();
  std::shared_ptr<ExchangeSelection> _selectedExchange = std::make_shared<ExchangeSelection>();
  std::shared_ptr<HttpSelection> _httpSelection = std::make_shared<HttpSelection>();
  std::map<RequestsSegment, tk::WidgetRef> _segmentViews;
  std::map<RequestsSegment, std::pair<bool, tk::WidgetRef>> _segmentWrappers;  // shown state, wrapper
  std::map<RequestsSegment, std::shared_ptr<tk::ScrollController>> _scrollControllers;
  tk::BuildContext* _sheetContext = nullptr;
  bool _split = false;
  bool _splitMeasured = false;
  std::optional<TrackerMenuActions> _actions;
  FunctionKey _refreshTag{FunctionTag::requests, static_cast<const void*>(this)};
  FunctionKey _dnsRefreshTag{FunctionTag::dnsQueries, static_cast<const void*>(this)};
  int _pageListener = 0;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
