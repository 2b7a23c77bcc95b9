/*
 * Shows three live numbers side by side and limits how often they change on screen. The connection
 * count comes from the polling object, which the polling mixin drives through pollInterval and
 * poll, while the request and DNS counts come from provider subscriptions. After initState none of
 * these sources writes the shown fields itself: each ends in showCounts, on the traffic beat or
 * after a short timer, and showCounts reads all three numbers together, so one rebuild covers
 * them.
 */
#include "app/features/dashboard/ui/connection_stats_card.h"

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/state_scope.h"
#include "app/features/connection/connection_poller.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/features/dashboard/dashboard_card_geometry.h"
#include "app/features/dashboard/dashboard_numbers.h"
#include "app/features/dashboard/ui/connections_table_card.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_card.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/features/dashboard/ui/traffic_beat_mixin.h"
#include "app/providers/app_state.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

constexpr std::chrono::milliseconds kStatsEventsDelay{300};  // while the proxy is stopped
constexpr double kStatsCardPadding = 8;
constexpr double kStatsVerticalPadding = 10;  // inside each number's pressable area
constexpr double kStatsLineGap = 2;

using StatsCardBase = TrafficBeatMixin<tavik::RouteMotionHoldMixin<ActivePollingMixin<tk::State<ConnectionStatsCard>>>>;

class ConnectionStatsCardState final : public StatsCardBase {
 public:
  // Reads both event counts before listening, so the first build already has them. The connection
  // count stays 0 until showCounts first copies it from the polling.
  void initState() override {
    StatsCardBase::initState();
    ProviderContainer& container = StateScope::containerOf(context());
    _requests = container.read(requestCountProvider);
    _dns = container.read(dnsQueryCountProvider);
    _requestsWatch = container.listen(requestCountProvider, [this](const auto&, const auto&) { eventsCounted(); });
    _dnsWatch = container.listen(dnsQueryCountProvider, [this](const auto&, const auto&) { eventsCounted(); });
  }
  // The timer and the subscriptions go before the base does, because their callbacks use this
  // state.
  void dispose() override {
    _eventsTimer.cancel();
    _requestsWatch = {};
    _dnsWatch = {};
    StatsCardBase::dispose();
  }

  std::chrono::milliseconds pollInterval() const override { return _polling.pollInterval(); }
  QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) override {
    co_await _polling.poll(StateScope::containerOf(context()), std::move(isCurrent));
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const AppLocalizations& t = AppLocalizations::of(context);
    // The pressable areas lie inside the card's padding, so their radius is smaller by that
    // padding to keep the corners concentric: a card radius of 24 gives 24 - 8 = 16.
    const auto shape = tavik::AppShape::all(dashboardCardRadius(DashboardDensityScope::of(context)) - kStatsCardPadding);
    std::vector<tk::WidgetRef> stats;
    // Expanded gives each number an equal share of the row, so a count that gains a digit does not
    // move its neighbours.
    for (auto [feed, n] : {std::pair{DashboardFeed::connections, _connections}, std::pair{DashboardFeed::requests, _requests},
                           std::pair{DashboardFeed::dns, _dns}})
      stats.push_back(tk::make<tk::Expanded>(stat(context, feed, n, shape)));
    auto card = tk::make<DashboardCard>(tk::make<tk::Row>(std::move(stats)));
    card->padding = tk::EdgeInsets::all(kStatsCardPadding);
    card->semanticLabel = t.connectionStats();
    return card;
  }

 private:
  tk::WidgetRef stat(tk::BuildContext& context, DashboardFeed feed, qint64 n, const tk::ShapeBorderRef& shape) {
    const QString label = DashboardFeedExt::label(AppLocalizations::of(context), feed);
    tk::TextStyle figure = DashboardText::figure(context, tavik::AppTextStyle::title2);
    figure.letterSpacing = 0;
    auto count = tk::make<tk::Text>(dashboardCount(n), figure);
    count->maxLines = 1;
    count->softWrap = false;
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{count, tk::make<tk::SizedBox>(std::nullopt, kStatsLineGap),
                                                                  DashboardText::line(label, DashboardText::label(context))});
    column->mainAxisSize = tk::MainAxisSize::min;
    // The vertical padding belongs to the pressable area, so a press just above or below the text
    // counts too. The callback takes the state's own context when pressed, not the one this build
    // was given.
    return dashboardPressable(tk::make<tk::Center>(column), Qt::transparent, shape, tk::EdgeInsets::symmetric(0, kStatsVerticalPadding),
                              [this, feed] { openDashboardFeed(this->context(), feed); }, label);
  }

  void connectionsMoved() {
    showOnBeat([this] { showCounts(); });
  }

  // With a run time present the change waits for the beat, like the connection count. Without one
  // a single timer collects the changes.
  void eventsCounted() {
    if (StateScope::containerOf(context()).read(runTimeProvider)) {
      showOnBeat([this] { showCounts(); });
    } else if (!_eventsTimer.isActive()) {
      // A running timer is not restarted, so steady changes cannot put the show off: changes at 0,
      // 100 and 250 ms give one show at 300 ms, with the counts of that moment.
      _eventsTimer = appClock().startTimer(kStatsEventsDelay, [this] { showCounts(); });
    }
  }

  // Every show takes all three numbers as they are now.
  void showCounts() {
    // Also reached from the beat while a timer may still run, for example when the proxy started
    // just after a change. That timer would only show the same numbers again, so it is dropped.
    _eventsTimer.cancel();
    _eventsTimer = {};
    if (!mounted()) return;
    ProviderContainer& container = StateScope::containerOf(context());
    setState([&] {
      _connections = _polling.count();
      _requests = container.read(requestCountProvider);
      _dns = container.read(dnsQueryCountProvider);
    });
  }

  // Both hooks lead back into this state: updates of the polling pass through
  // updateWhenRouteSettled, and a changed count waits for the beat in connectionsMoved.
  ConnectionsPolling _polling{ConnectionsPolling::Hooks{
      .whenSettled = [this](std::function<void()> update) { updateWhenRouteSettled(std::move(update)); },
      .changed = [this] { connectionsMoved(); }}};
  // The numbers on screen, which may lag behind the providers and the polling until the next
  // showCounts.
  qint64 _connections = 0, _requests = 0, _dns = 0;
  TimerHandle _eventsTimer;
  ProviderSubscription _requestsWatch, _dnsWatch;
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionStatsCard::createState() const { return std::make_unique<ConnectionStatsCardState>(); }

}  // namespace ov
