/*
 * Holds the state that the core, the window and the pages share while the app runs. Core events
 * come in through notifier methods that work out a new value and publish it with setValue; the
 * active rules are fetched again when the core connects, and the view mode is derived from the
 * window size. Two functions act on many providers at once: one turns a saved AppState into start
 * values, the other empties the logs, requests and DNS queries with their counters.
 */
#include "app/providers/app_state.h"

#include <cmath>

#include "app/core/core_handler_interface.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"

namespace ov {

namespace {
constexpr Lifetime kKept = Lifetime::keepAlive;
}

// ---------------------------------------------------------------------------------------------
// Core runtime

void Logs::add(Log log) {
  // Events can still arrive after the notifier was disposed; they are dropped, as there is no
  // state left to write.
  if (!mounted()) return;
  // The entry is added to a copy, and setValue publishes that copy as the new value.
  setValue(FixedList<Log>(value()).append(std::move(log)));
}

void DnsQueries::addQuery(DnsQuery query) {
  if (!mounted()) return;
  setValue(FixedList<DnsQuery>(value()).append(std::move(query)));
}

void Traffics::addTraffic(Traffic traffic) {
  if (!mounted()) return;
  setValue(FixedList<Traffic>(value()).append(std::move(traffic)));
}

void Traffics::clear() {
  FixedList<Traffic> emptied = value().copyWith();
  emptied.clear();
  setValue(std::move(emptied));
}

void Requests::addRequest(TrackerInfo info) {
  if (!mounted()) return;
  setValue(value().open({std::move(info)}));
}

void Requests::close(const QList<QString>& ids) {
  if (!mounted()) return;
  // The ids carry no end time, so the moment of this call is used.
  setValue(value().close(ids, DateTime::now()));
}

void Requests::close(const QList<ClosedRequest>& closed) {
  if (!mounted()) return;
  // With no close asked for by the app there is nothing to relabel, and the reports are passed on
  // without a copy.
  if (_closeAsked.isEmpty()) {
    setValue(value().close(closed, DateTime::now()));
    return;
  }
  // The core reports a close the app asked for as its own, so the reason is corrected on a copy
  // before it is stored. If the app asked to close a, and the core reports a and b with reason
  // core, a is stored as local and b stays core.
  QList<ClosedRequest> told = closed;
  for (ClosedRequest& c : told) {
    // The removal comes first in the condition, so an id is used up by its first report even when
    // that report has no record or end, or gives another reason. Such a report is stored
    // unchanged.
    if (!_closeAsked.remove(c.id) || !c.record || !c.record->end || c.record->end->reason != ConnectionEndReason::core) continue;
    c.record->end->reason = ConnectionEndReason::local;
    c.record->end->message.clear();  // the core's own words for its close
  }
  setValue(value().close(told, DateTime::now()));
}

void Requests::closeAll() {
  // Dropped even when unmounted: every connection is closed here as a whole, so no single request
  // is still waiting for its report.
  _closeAsked.clear();
  if (!mounted()) return;
  setValue(value().closeAll(DateTime::now()));
}

// Must be called before the core's report of the close arrives, since close looks the ids up only
// then. Asking twice for one id leaves a single entry.
void Requests::closeAsked(const QList<QString>& ids) {
  for (const QString& id : ids) _closeAsked.insert(id);
}

// Takes the ids back when the request did not succeed; otherwise a later close by the core itself
// would be labelled as the app's.
void Requests::closeFailed(const QList<QString>& ids) {
  for (const QString& id : ids) _closeAsked.remove(id);
}

void Requests::updateTraffic(const QHash<QString, TrafficFigures>& figures) {
  if (!mounted()) return;
  setValue(value().updateTraffic(figures));
}

bool Requests::poll(TrackerPollBatch& result, const ConnectionLog& entries, const DateTime& time, PollSpeeds speeds) {
  // The batch belongs to the log it was worked out from. If the current log no longer shares that
  // log's store, the batch is refused, and false tells the caller that nothing was written.
  if (!mounted() || !value().sharesStoreWith(entries)) return false;
  setValue(value().poll(result, time, speeds));
  return true;
}

// GCC 12 with sanitizers takes a moved empty optional (or variant) here for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<QString> CoreStopReason::build(Ref& ref) {
  // The reason stays readable for as long as the core is disconnected and is cleared by the next
  // other status, so an old reason is not shown beside a new run.
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, CoreStatus next) {
    if (next != CoreStatus::disconnected && mounted()) setValue(std::nullopt);
  });
  return std::nullopt;
}
#pragma GCC diagnostic pop

QCoro::Task<void> Providers::syncProviders() {
  // Held across the await: the fetch and its result outlive nothing of ours.
  const ExternalProvidersFetch fetch = ref().read(externalProvidersFetchProvider);
  QList<ExternalProvider> providers = co_await fetch();
  // The notifier may have been disposed while the fetch was pending, so this is checked after the
  // await.
  if (mounted()) setValue(std::move(providers));
}

// Replaces the entry of the same name in its place, keeping the order. A missing provider or an
// unknown name changes nothing and publishes nothing; new entries arrive through syncProviders.
void Providers::setProvider(const std::optional<ExternalProvider>& provider) {
  if (!provider) return;
  QList<ExternalProvider> list = value();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].name == provider->name) {
      list[i] = *provider;
      setValue(std::move(list));
      return;
    }
  }
}

const NotifierProvider<Logs> logsProvider("logsProvider", kKept);
const NotifierProvider<Requests> requestsProvider("requestsProvider", kKept);
const NotifierProvider<DnsQueries> dnsQueriesProvider("dnsQueriesProvider", kKept);
const NotifierProvider<DnsQueryCount> dnsQueryCountProvider("dnsQueryCountProvider", kKept);
const NotifierProvider<RequestCount> requestCountProvider("requestCountProvider", kKept);
const NotifierProvider<Traffics> trafficsProvider("trafficsProvider", kKept);
const NotifierProvider<TotalTraffic> totalTrafficProvider("totalTrafficProvider", kKept);
const NotifierProvider<CoreStatusNotifier> coreStatusProvider("coreStatusProvider", kKept);
const NotifierProvider<CoreStopReason> coreStopReasonProvider("coreStopReasonProvider", kKept);
const NotifierProvider<CoreCapabilitiesState> coreCapabilitiesStateProvider("coreCapabilitiesStateProvider", kKept);
const NotifierProvider<RunTime> runTimeProvider("runTimeProvider", kKept);
const NotifierProvider<Providers> providersProvider("providersProvider", kKept);
const NotifierProvider<Groups> groupsProvider("groupsProvider", kKept);

const Provider<ExternalProvidersFetch> externalProvidersFetchProvider(
    "externalProvidersFetchProvider",
    [](Ref&) -> ExternalProvidersFetch { throwMustBeOverridden(QStringLiteral("externalProvidersFetchProvider")); },
    kKept);

namespace {

// The handler is a by-value parameter, so the coroutine frame keeps it alive until the rules have
// arrived.
QCoro::Task<RuleTable> fetchRules(std::shared_ptr<CoreHandlerInterface> core) {
  RuleTable table = co_await core->getRules();
  co_return table;
}

}  // namespace

const Provider<RulesFetch> rulesFetchProvider(
    "rulesFetchProvider",
    [](Ref& ref) -> RulesFetch {
      std::shared_ptr<CoreHandlerInterface> core = ref.read(coreHandlerProvider);
      // The closure shares ownership of the handler, so the fetch can be called long after this
      // builder has returned.
      return [core] { return fetchRules(core); };
    },
    kKept);

const FutureProvider<RuleTable> activeRulesProvider(
    "activeRulesProvider",
    [](Ref& ref) {
      ref.listen(coreStatusProvider, [&ref](const std::optional<CoreStatus>& previous, CoreStatus next) {
        // Only the step into connected fetches again: connecting to connected does, connected to
        // connected does not, and a disconnect asks for nothing. A first report without a previous
        // status counts as a step.
        if (next == CoreStatus::connected && previous != CoreStatus::connected) ref.invalidateSelf();
      });
      return ref.read(rulesFetchProvider)();
    },
    kKept);

// ---------------------------------------------------------------------------------------------
// View and window

bool AppVisible::build(Ref& ref) { return _shown && ref.watch(screensSeenProvider); }

void AppVisible::shown(bool value) {
  // Kept in a member because the published value also depends on screensSeenProvider: the rebuild
  // joins the two, so shown(true) still gives false while that provider is false.
  _shown = value;
  ref().invalidateSelf();
}

bool AppVisible::shownIn(const QString& lifecycleState) {
  // A window that merely lost the focus is inactive and still counts as shown. Any other state
  // name counts as not shown.
  return lifecycleState == QStringLiteral("resumed") || lifecycleState == QStringLiteral("inactive");
}

const NotifierProvider<ScreensSeen> screensSeenProvider("screensSeenProvider", kKept);
const NotifierProvider<CurrentPageLabel> currentPageLabelProvider("currentPageLabelProvider", kKept);
const NotifierProvider<ViewSize> viewSizeProvider("viewSizeProvider", kKept);
const NotifierProvider<SideWidth> sideWidthProvider("sideWidthProvider", kKept);
const NotifierProvider<SystemBrightness> systemBrightnessProvider("systemBrightnessProvider", kKept);
const NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider(
    "systemUiOverlayStyleStateProvider", kKept);
const NotifierProvider<WindowBlur> windowBlurProvider("windowBlurProvider", kKept);
const NotifierProvider<LoadedLocale> loadedLocaleProvider("loadedLocaleProvider", kKept);
const NotifierProvider<Version> versionProvider("versionProvider", kKept);
const NotifierProvider<Init> initProvider("initProvider", kKept);
const NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider("authorizedTunEnableProvider", kKept);
const NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider("runningVpnOptionsProvider", kKept);
const NotifierProvider<CurrentSSID> currentSSIDProvider("currentSSIDProvider", kKept);
const NotifierProvider<LocalIp> localIpProvider("localIpProvider", kKept);
const NotifierProvider<Packages> packagesProvider("packagesProvider", kKept);
const NotifierProvider<HotKeyRecording> hotKeyRecordingProvider("hotKeyRecordingProvider", kKept);
const NotifierProvider<HotKeyFailures> hotKeyFailuresProvider("hotKeyFailuresProvider", kKept);
const NotifierProvider<UpdateDownloadState> updateDownloadStateProvider("updateDownloadStateProvider", kKept);
const NotifierProvider<AppVisible> appVisibleProvider("appVisibleProvider", kKept);
// The families keep a separate notifier for each key, so a query under one tag does not touch that
// of another.
const NotifierFamily<QueryTag, Query> queryProvider("queryProvider", notifierMembers<QueryTag, Query>());
const NotifierFamily<QString, Items> itemsProvider("itemsProvider", notifierMembers<QString, Items>());

const Provider<bool> safeModeProvider("safeModeProvider", [](Ref&) { return false; }, kKept);

ViewMode viewModeOf(double width) {
  // Every comparison with NaN is false, so the tests below would end at desktop as well; the case
  // is settled here openly. Both limits are inclusive: 600 is mobile, 601 and 840 are laptop, 841
  // is desktop.
  if (std::isnan(width)) return ViewMode::desktop;
  if (width <= 600) return ViewMode::mobile;
  if (width <= 840) return ViewMode::laptop;
  return ViewMode::desktop;
}

// Only the width feeds the view mode; the height plays no part.
const Provider<double> viewWidthProvider("viewWidthProvider", [](Ref& ref) { return ref.watch(viewSizeProvider).width(); },
                                         kKept);
const Provider<ViewMode> viewModeProvider("viewModeProvider",
                                          [](Ref& ref) { return viewModeOf(ref.watch(viewWidthProvider)); }, kKept);
const Provider<bool> isMobileViewProvider("isMobileViewProvider",
                                          [](Ref& ref) { return ref.watch(viewModeProvider) == ViewMode::mobile; }, kKept);

// Each override gives a provider its start value from the saved state. Providers not listed, such
// as the DNS queries and the request count, start with their own value.
QList<StateOverride> buildAppStateOverrides(const AppState& state) {
  return {
      initProvider.overrideWithValue(state.isInit),
      currentPageLabelProvider.overrideWithValue(state.pageLabel),
      packagesProvider.overrideWithValue(state.packages),
      sortNumProvider.overrideWithValue(state.sortNum),
      viewSizeProvider.overrideWithValue(state.viewSize),
      sideWidthProvider.overrideWithValue(state.sideWidth),
      delayDataSourceProvider.overrideWithValue(state.delayMap),
      groupsProvider.overrideWithValue(state.groups),
      systemBrightnessProvider.overrideWithValue(state.brightness),
      runTimeProvider.overrideWithValue(state.runTime),
      providersProvider.overrideWithValue(state.providers),
      localIpProvider.overrideWithValue(state.localIp),
      requestsProvider.overrideWithValue(state.requests),
      versionProvider.overrideWithValue(state.osVersion),
      logsProvider.overrideWithValue(state.logs),
      trafficsProvider.overrideWithValue(state.traffics),
      totalTrafficProvider.overrideWithValue(state.totalTraffic),
      authorizedTunEnableProvider.overrideWithValue(state.authorizedTunEnable),
      systemUiOverlayStyleStateProvider.overrideWithValue(state.systemUiOverlayStyle),
      coreStatusProvider.overrideWithValue(state.coreStatus),
  };
}

void resetRuntimeForFullSetup(ProviderContainer& container) {
  // The lists are made anew with their capacities, so they stay bounded after the reset. The
  // counters go back to zero together with the lists they accompany, while traffic, groups and
  // core status are left as they are.
  container.notifier(logsProvider).setValue(FixedList<Log>(kLogsCapacity));
  container.notifier(requestsProvider).setValue(ConnectionLog());
  container.notifier(dnsQueriesProvider).setValue(FixedList<DnsQuery>(kDnsQueriesCapacity));
  container.notifier(dnsQueryCountProvider).setValue(0);
  container.notifier(requestCountProvider).setValue(0);
}

}  // namespace ov
