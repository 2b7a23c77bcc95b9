/*
 * Builds a card whose segment strip picks one of three feeds for the table below it. Open
 * connections come straight from the polling object, whereas requests and DNS queries are reversed
 * copies of the provider lists, renewed by a delayed snapshot. The field _feed steers it all:
 * whether a poll reads the list, which changes schedule a snapshot and which table is built. Lists
 * are compared by shared storage to tell a new poll result from an old one. The free function at
 * the end maps a feed to its page and serves the stats card as well.
 */
#include "app/features/dashboard/ui/connections_table_card.h"

#include <algorithm>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_poller.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/features/connection/ui/requests_page.h"
#include "app/features/dashboard/connections_table_layout.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/record_table_columns.h"
#include "app/features/dashboard/ui/connections_table_count.h"
#include "app/features/dashboard/ui/dashboard_capped_row.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_chip.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_icon_button.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/record_table.h"
#include "app/features/dashboard/ui/record_table_cells.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/buttons/connected_button.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;

// The segments in strip order; the loop in segmentStrip derives the first and last flags from the
// position here.
constexpr DashboardFeed kTableCardFeeds[] = {DashboardFeed::connections, DashboardFeed::requests, DashboardFeed::dns};
constexpr double kTableCardSegmentPadding = 14;  // each side of a segment's content
constexpr double kTableCardInnerRadius = 8;      // the segments' inner corners
constexpr std::chrono::milliseconds kTableCardSnapshotDelay{300};

// Used both as a table's id and as its widget key, so each feed needs a name of its own.
QString tableCardIdOf(DashboardFeed feed) {
  switch (feed) {
    case DashboardFeed::connections: return QStringLiteral("dashboard.connections");
    case DashboardFeed::requests: return QStringLiteral("dashboard.requests");
    case DashboardFeed::dns: return QStringLiteral("dashboard.dns");
  }
  return {};
}

// `n` in subheadline, emphasized, tabular, in the segment's foreground.
tk::WidgetRef tableCardTabCount(tk::BuildContext& context, qint64 n) {
  tk::TextStyle style = tavik::AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  // Without a colour of its own the text takes the one that feedSegment merges into the default
  // text style around it.
  style.color.reset();
  style.tabularFigures = true;
  auto text = tk::make<tk::Text>(dashboardCount(n), style);
  text->maxLines = 1;
  text->softWrap = false;
  return text;
}

class ConnectionsTableCardState final : public tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<ConnectionsTableCard>>> {
  using Base = tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<ConnectionsTableCard>>>;

 public:
  // The versions are read before the listeners start, so a notification that brings no newer
  // version than the one known here schedules nothing.
  void initState() override {
    Base::initState();
    takeSnapshot();
    ProviderContainer& container = StateScope::containerOf(context());
    _requestsVersion = container.read(requestsProvider).version();
    _dnsVersion = container.read(dnsQueriesProvider).version();
    _requestsWatch = container.listen(requestsProvider, [this](const auto&, const ConnectionLog& log) {
      if (log.version() == _requestsVersion) return;
      _requestsVersion = log.version();
      // The version is noted even when another feed is shown and scheduleSnapshot ignores the
      // call; select takes a fresh snapshot when this feed is opened.
      scheduleSnapshot(DashboardFeed::requests);
    });
    _dnsWatch = container.listen(dnsQueriesProvider, [this](const auto&, const FixedList<DnsQuery>& list) {
      if (list.version() == _dnsVersion) return;
      _dnsVersion = list.version();
      scheduleSnapshot(DashboardFeed::dns);
    });
  }
  // The pending snapshot and both listeners use this state, so they end before the base is
  // disposed.
  void dispose() override {
    _snapshotTimer.cancel();
    _requestsWatch = {};
    _dnsWatch = {};
    Base::dispose();
  }

  std::chrono::milliseconds pollInterval() const override { return _polling.pollInterval(); }
  QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) override {
    co_await _polling.poll(StateScope::containerOf(context()), std::move(isCurrent));
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const double scale = DashboardDensityScope::scaleOf(context);
    const double side = dashboardCardPadding(density).horizontal - 8;
    const double inset = connectionsTableTabInset(density);
    // The card pads its content by side, and the strip adds the difference, so it stands inset
    // from the card's edge: with side 12 and inset 14 it adds 2 on each side. The table below
    // keeps the plain side padding.
    auto strip = tk::make<tk::Padding>(tk::EdgeInsets{inset - side, 0, inset - side, 0},
                                       tk::make<tk::SizedBox>(std::nullopt, connectionsTableTabHeight(density) * scale,
                                                              tk::make<tk::LayoutBuilder>([this](tk::BuildContext& c, const tk::BoxConstraints& box) {
                                                                return segmentStrip(c, box.maxWidth);
                                                              })));
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{strip, tk::make<tk::SizedBox>(std::nullopt, 12.0),
                                                                  tk::make<tk::Expanded>(table(t, density, scale))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    auto card = tk::make<DashboardCard>(column);
    // No bottom padding, so the table's rows run down to the card's lower edge.
    card->padding = tk::EdgeInsets{side, inset, side, 0};
    card->semanticLabel = t.liveConnections();
    return card;
  }

 private:
  // The open connections as the card shows them: none from the moment the card leaves the
  // connections feed until a poll brings a new list.
  const QList<OpenConnection>& openRows() const {
    static const QList<OpenConnection> none;
    // Sharing storage with the list kept on leaving the feed means that no poll has replaced it
    // yet. Two empty lists may count as shared as well, which changes nothing, since the result is
    // empty either way.
    return _staleOpen && _polling.latest().isSharedWith(*_staleOpen) ? none : _polling.latest();
  }

  // The rows the table shows of the open connections: only the shown ones' records are made,
  // unless a sort needs every one (then once per poll).
  QList<TrackerInfo> shownOpenRows(const QList<RecordColumn<TrackerInfo>>& columns, const RecordSort& sort) {
    const QList<OpenConnection>& open = openRows();
    const bool sorts = dashboardSortColumn(columns, sort);
    const qsizetype n = sorts ? open.size() : dashboardShownRows(open.size());
    // The records are reused while the list is the same and the wanted number is too. Turning a
    // sort on or off changes n, for example from 20 to 500, and makes them again; changing from
    // one sort column to another does not.
    if (!_madeOf || !open.isSharedWith(*_madeOf) || open.size() != _madeOf->size() || _made.size() != n) {
      _made.clear();
      _made.reserve(n);
      for (qsizetype i = 0; i < n; ++i) _made.append(open[i].info());
      // Keeping a copy holds the old storage alive, so a later list cannot get the same address
      // and pass for this one.
      _madeOf = open;
    }
    return sorts ? _sortedCut.rows(_made, columns, sort) : _made;
  }

  // Runs inside the LayoutBuilder, with width as the strip's available width. The outer corners
  // get half the tab height, which makes round ends: a tab 36 high gets a radius of 18.
  tk::WidgetRef segmentStrip(tk::BuildContext& context, double width) {
    const AppLocalizations& t = AppLocalizations::of(context);
    const DashboardDensity density = DashboardDensityScope::of(context);
    const double tabHeight = connectionsTableTabHeight(density) * DashboardDensityScope::scaleOf(context);
    const QColor block = DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).block;
    std::vector<tk::WidgetRef> buttons;
    for (size_t i = 0; i < std::size(kTableCardFeeds); ++i) {
      const DashboardFeed feed = kTableCardFeeds[i];
      const QString label = DashboardFeedExt::label(t, feed);
      buttons.push_back(tk::make<tavik::ConnectedButton>(
          feed == _feed, i == 0, i + 1 == std::size(kTableCardFeeds), tabHeight / 2, kTableCardInnerRadius, block,
          [this, feed] { select(feed); }, label,
          [this, feed, label, tabHeight](QColor foreground) { return feedSegment(feed, label, tabHeight, foreground); }));
    }
    // scaleDown shrinks the segments when they are wider than their share of the row, but does not
    // enlarge them when there is room.
    auto segments = tk::make<tk::FittedBox>(tk::BoxFit::scaleDown, tk::make<tavik::ConnectedButtonGroup>(std::move(buttons)),
                                            tk::Alignment::centerLeft());
    std::vector<tk::WidgetRef> trailing;
    // The test takes openRows and not the polled list, so stale rows count as none here just as
    // they do in the table.
    if (connectionsTableShowsChips(_feed, openRows().size(), width))
      trailing = {tk::make<DashboardChip>(QStringLiteral("TCP ") + QString::number(_polling.tcpCount())),
                  tk::make<DashboardChip>(QStringLiteral("UDP ") + QString::number(_polling.otherCount()))};
    // The card's way into Requests, on the list it shows, as the stats card's numbers open it.
    trailing.push_back(tk::make<DashboardIconButton>(tavik::DisclosureIndicator::chevron(), t.requests(),
                                                     [this] { openDashboardFeed(this->context(), _feed); }));
    auto row = tk::make<tk::Row>(std::move(trailing));
    row->mainAxisSize = tk::MainAxisSize::min;
    row->spacing = 8;
    return tk::make<DashboardCappedRow>(segments, row, 0.45, 8);
  }

  // The connection count is read from the polling when built and follows this state's rebuilds.
  // The other two counts are widgets with their own state and timer, so a stream of requests
  // rebuilds the number alone and not the card.
  tk::WidgetRef feedSegment(DashboardFeed feed, const QString& label, double height, QColor foreground) {
    tk::WidgetRef count;
    auto builder = [](tk::BuildContext& c, qint64 n) { return tableCardTabCount(c, n); };
    switch (feed) {
      case DashboardFeed::connections: count = tk::make<tk::Builder>([this](tk::BuildContext& c) { return tableCardTabCount(c, _polling.count()); }); break;
      case DashboardFeed::requests: count = throttledCountOf(requestCountProvider, builder); break;
      case DashboardFeed::dns: count = throttledCountOf(dnsQueryCountProvider, builder); break;
    }
    // The ambient colour reaches the count, which has none of its own, while the label gets the
    // same foreground directly.
    return tk::make<tk::Builder>([count, label, height, foreground](tk::BuildContext& c) -> tk::WidgetRef {
      tk::TextStyle labelStyle = tavik::AppTextStyleExt::of(AppTextStyle::footnote, c, true);
      labelStyle.color = foreground;
      auto text = tk::make<tk::Text>(label, labelStyle);
      text->maxLines = 1;
      text->softWrap = false;
      auto row = tk::make<tk::Row>(std::vector<tk::WidgetRef>{count, tk::make<tk::SizedBox>(6.0, std::nullopt), text});
      row->mainAxisSize = tk::MainAxisSize::min;
      tk::TextStyle ambient;
      ambient.color = foreground;
      return tk::make<tk::SizedBox>(std::nullopt, height,
                                    tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kTableCardSegmentPadding, 0),
                                                          tk::DefaultTextStyle::merge(c, ambient, row)));
    });
  }

  tk::WidgetRef table(const AppLocalizations& t, DashboardDensity density, double scale) {
    const double rowHeight = connectionsTableRowHeight(density) * scale;
    const QString id = tableCardIdOf(_feed);
    // Connections and requests use the same table type, so without distinct keys the framework
    // would keep one table's state when the feed changes between them.
    tk::KeyRef key = tk::valueKey(id);
    switch (_feed) {
      case DashboardFeed::connections: {
        // The row list stays empty because the rows depend on the columns and the sort, which the
        // table hands to source. The other two feeds pass their snapshots directly.
        auto open = tk::make<DashboardRecordTable<TrackerInfo>>(
            id, QList<TrackerInfo>(), rowHeight, [t](double width) { return dashboardConnectionColumns(t, width); },
            dashboardConnectionCell, key);
        open->source = [this](const QList<RecordColumn<TrackerInfo>>& columns, const RecordSort& sort) {
          return shownOpenRows(columns, sort);
        };
        return open;
      }
      case DashboardFeed::requests:
        return tk::make<DashboardRecordTable<TrackerInfo>>(
            id, _requests, rowHeight, [t](double) { return dashboardRequestColumns(t); }, dashboardConnectionCell,
            key);
      case DashboardFeed::dns:
        return tk::make<DashboardRecordTable<DnsQuery>>(
            id, _dns, rowHeight, [t](double) { return dashboardDnsColumns(t); }, dashboardDnsCell, key);
    }
    return tk::SizedBox::shrink();
  }

  // Copies the list of the current feed back to front, so the entry added last comes first: a, b,
  // c is shown as c, b, a. On the connections feed it does nothing, as those rows come from the
  // polling. The copy keeps the table steady between snapshots. Callers that run after the first
  // build wrap it in setState.
  void takeSnapshot() {
    ProviderContainer& container = StateScope::containerOf(context());
    if (_feed == DashboardFeed::requests) {
      const QList<TrackerInfo> log = container.read(requestsProvider).list();
      _requests = QList<TrackerInfo>(log.rbegin(), log.rend());
    } else if (_feed == DashboardFeed::dns) {
      const QList<DnsQuery> list = container.read(dnsQueriesProvider).list();
      _dns = QList<DnsQuery>(list.rbegin(), list.rend());
    }
  }

  void scheduleSnapshot(DashboardFeed feed) {
    // A running timer is left alone, so a steady stream still gets a snapshot after each delay
    // instead of pushing it back.
    if (feed != _feed || _snapshotTimer.isActive()) return;
    // The snapshot is of the feed chosen when it is taken, not of the one that started the timer,
    // so a timer left over from before a switch still serves the feed now shown.
    _snapshotTimer = appClock().startTimer(kTableCardSnapshotDelay, [this] {
      _snapshotTimer = {};
      if (!mounted()) return;
      updateWhenRouteSettled([this] { setState([&] { takeSnapshot(); }); });
    });
  }

  // The fields change together in one setState, so the next build finds the new feed with its rows
  // already copied.
  void select(DashboardFeed feed) {
    if (feed == _feed) return;
    setState([&] {
      _feed = feed;
      // Remembers the open list as it was on leaving the feed. On the other feeds polls read only
      // the count, so on return this list would be out of date, and openRows hides it until
      // another one comes.
      if (feed != DashboardFeed::connections) _staleOpen = _polling.latest();
      takeSnapshot();
    });
    // Restarted after _feed is set, so that the new round of polling sees the connections feed and
    // reads the list. Until it does, the table has no open rows.
    if (feed == DashboardFeed::connections) restartPolling();
  }

  ConnectionsPolling _polling{ConnectionsPolling::Hooks{
      .readsList = [this] { return _feed == DashboardFeed::connections; },
      .whenSettled = [this](std::function<void()> update) { updateWhenRouteSettled(std::move(update)); },
      .changed = [this] {
        // Once a different list is there the marker has done its work, and dropping it also frees
        // the old storage.
        if (_staleOpen && !_polling.latest().isSharedWith(*_staleOpen)) _staleOpen.reset();
        // The new data already sits in _polling, so the empty update only asks for a rebuild.
        if (mounted()) setState([] {});
      }}};
  DashboardFeed _feed = DashboardFeed::connections;
  // Set while the polled open list must not be shown; empty before the first switch and after a
  // new list has come.
  std::optional<QList<OpenConnection>> _staleOpen;
  // The records made of the open list `_madeOf`: the shown ones, or every one while a sort needs
  // them all.
  std::optional<QList<OpenConnection>> _madeOf;
  QList<TrackerInfo> _made;
  DashboardRowCut<TrackerInfo> _sortedCut;
  QList<TrackerInfo> _requests;
  QList<DnsQuery> _dns;
  TimerHandle _snapshotTimer;
  // The versions last seen by the listeners.
  qint64 _requestsVersion = 0, _dnsVersion = 0;
  ProviderSubscription _requestsWatch, _dnsWatch;
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionsTableCard::createState() const { return std::make_unique<ConnectionsTableCardState>(); }

// Connections and requests open the same segment and differ only in the status filter. The return
// after the switch covers a value outside the enum and treats it as the connections feed.
tk::Future<tk::RouteResult> openDashboardFeed(tk::BuildContext& context, DashboardFeed feed) {
  switch (feed) {
    case DashboardFeed::connections: return openRequestsPage(context, RequestsSegment::connections, ConnectionStatus::active);
    case DashboardFeed::requests: return openRequestsPage(context, RequestsSegment::connections, ConnectionStatus::all);
    case DashboardFeed::dns: return openRequestsPage(context, RequestsSegment::dns, ConnectionStatus::all);
  }
  return openRequestsPage(context, RequestsSegment::connections, ConnectionStatus::active);
}

}  // namespace ov
