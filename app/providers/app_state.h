#pragma once

// The unpersisted runtime state: what the running core does (logs, connections, DNS queries,
// counters, traffic, status and stop reason, capabilities, run time, providers, groups, active
// rules) and what describes the window and the view (visibility, page, size and mode,
// brightness, blur, locale, versions, start-up, TUN authorisation, VPN options, Wi-Fi name, local
// address, hot-key recording and failures, searches and selections). Every notifier here is
// kept alive for the life of the container; the feeders (core manager, actions, pollers) write
// them, screens and derived state read them.

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/common/fixed.h"
#include "app/models/external_provider.h"
#include "app/enum/authorization.h"
#include "app/enum/core_event.h"
#include "app/enum/hot_key.h"
#include "app/enum/navigation.h"
#include "app/enum/tags.h"
#include "app/models/app.h"
#include "app/models/capabilities.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/group.h"
#include "app/models/common/log.h"
#include "app/models/common/traffic.h"
#include "app/models/common_records.h"
#include "app/models/connection_log.h"
#include "app/models/rule_table.h"
#include "app/models/system_ui_overlay_style.h"
#include "app/models/update_download.h"
#include "app/core/rpc_records.h"
#include "app/providers/state/container.h"

namespace ov {

inline constexpr qint64 kLogsCapacity = 5000;
inline constexpr qint64 kDnsQueriesCapacity = 3000;
inline constexpr qint64 kTrafficsCapacity = 30;

// ---------------------------------------------------------------------------------------------
// Core runtime

class Logs final : public AutoDisposeNotifierMixin<FixedList<Log>> {
 public:
  FixedList<Log> build(Ref&) override { return FixedList<Log>(kLogsCapacity); }
  // Appends (the oldest line goes beyond 5000); nothing once disposed.
  void add(Log log);
};

class Requests final : public AutoDisposeNotifierMixin<ConnectionLog> {
 public:
  ConnectionLog build(Ref&) override { return ConnectionLog(); }
  void addRequest(TrackerInfo info);
  void close(const QList<QString>& ids);  // at the current local time
  // With the core's records where it sent them; the others close at the current local time. A
  // record of a connection the user asked to close that the core ended as `core` ends `local`.
  void close(const QList<ClosedRequest>& closed);
  // Closes every open entry (the core is gone); forgets every close asked.
  void closeAll();
  // The user asks the core to close these connections (its close button, or all the active
  // ones): the core tells no such ask from its own closes, the log does. Each ask is forgotten
  // with the connection's closing record, or by `closeFailed` when the core refused it.
  void closeAsked(const QList<QString>& ids);
  void closeFailed(const QList<QString>& ids);
  void updateTraffic(const QHash<QString, TrafficFigures>& figures);
  // Apply a poll begun when the log was `entries`; false when the log was replaced meanwhile
  // (a full setup) or the notifier is gone.
  bool poll(TrackerPollBatch& result, const ConnectionLog& entries, const DateTime& time,
            PollSpeeds speeds = PollSpeeds::sampled);

 private:
  QSet<QString> _closeAsked;
};

class DnsQueries final : public AutoDisposeNotifierMixin<FixedList<DnsQuery>> {
 public:
  FixedList<DnsQuery> build(Ref&) override { return FixedList<DnsQuery>(kDnsQueriesCapacity); }
  void addQuery(DnsQuery query);
};

class DnsQueryCount final : public ValueNotifier<qint64> {};
class RequestCount final : public ValueNotifier<qint64> {};

class Traffics final : public AutoDisposeNotifierMixin<FixedList<Traffic>> {
 public:
  FixedList<Traffic> build(Ref&) override { return FixedList<Traffic>(kTrafficsCapacity); }
  void addTraffic(Traffic traffic);
  // An emptied copy: a new store, so always a change.
  void clear();
};

class TotalTraffic final : public ValueNotifier<Traffic> {};

class CoreStatusNotifier final : public AutoDisposeNotifierMixin<CoreStatus> {
 public:
  CoreStatus build(Ref&) override { return CoreStatus::disconnected; }
};

// Why the core last stopped; reset whenever the status becomes anything but disconnected.
class CoreStopReason final : public AutoDisposeNotifierMixin<std::optional<QString>> {
 public:
  std::optional<QString> build(Ref& ref) override;
};

class CoreCapabilitiesState final : public ValueNotifier<CoreCapabilities> {};

// Milliseconds the proxy has run, rounded to seconds; absent while it is not running.
class RunTime final : public ValueNotifier<std::optional<qint64>> {};

class Providers final : public AutoDisposeNotifierMixin<QList<ExternalProvider>> {
 public:
  QList<ExternalProvider> build(Ref&) override { return {}; }
  // Replaces the list with the core's ("provider.list"); a failure reaches the caller and
  // leaves the list as it was.
  QCoro::Task<void> syncProviders();
  // Replaces the provider of that name in place; unknown names and absent values change nothing.
  void setProvider(const std::optional<ExternalProvider>& provider);
};

class Groups final : public ValueNotifier<QList<Group>> {};

extern const NotifierProvider<Logs> logsProvider;
extern const NotifierProvider<Requests> requestsProvider;
extern const NotifierProvider<DnsQueries> dnsQueriesProvider;
extern const NotifierProvider<DnsQueryCount> dnsQueryCountProvider;
extern const NotifierProvider<RequestCount> requestCountProvider;
extern const NotifierProvider<Traffics> trafficsProvider;
extern const NotifierProvider<TotalTraffic> totalTrafficProvider;
extern const NotifierProvider<CoreStatusNotifier> coreStatusProvider;
extern const NotifierProvider<CoreStopReason> coreStopReasonProvider;
extern const NotifierProvider<CoreCapabilitiesState> coreCapabilitiesStateProvider;
extern const NotifierProvider<RunTime> runTimeProvider;
extern const NotifierProvider<Providers> providersProvider;
extern const NotifierProvider<Groups> groupsProvider;

// How the core's external providers are fetched ("provider.list"); the start-up overrides it
// with the core handler's call.
using ExternalProvidersFetch = std::function<QCoro::Task<QList<ExternalProvider>>()>;
extern const Provider<ExternalProvidersFetch> externalProvidersFetchProvider;

// How the active rule table is fetched ("rule.list"): through the core handler.
using RulesFetch = std::function<QCoro::Task<RuleTable>()>;
extern const Provider<RulesFetch> rulesFetchProvider;

// The core's active rule table, fetched again whenever the core becomes connected and when
// invalidated; a failed fetch stays failed until then.
extern const FutureProvider<RuleTable> activeRulesProvider;

// ---------------------------------------------------------------------------------------------
// View and window

class ScreensSeen final : public AutoDisposeNotifierMixin<bool> {
 public:
  bool build(Ref&) override { return true; }
};

class CurrentPageLabel final : public AutoDisposeNotifierMixin<PageLabel> {
 public:
  PageLabel build(Ref&) override { return PageLabel::dashboard; }
  void toProfiles() { setValue(PageLabel::profiles); }
};

class ViewSize final : public AutoDisposeNotifierMixin<QSizeF> {
 public:
  QSizeF build(Ref&) override { return QSizeF(0, 0); }
};
class SideWidth final : public ValueNotifier<double> {};
class SystemBrightness final : public AutoDisposeNotifierMixin<Brightness> {
 public:
  Brightness build(Ref&) override { return Brightness::dark; }
};
class SystemUiOverlayStyleState final : public ValueNotifier<SystemUiOverlayStyle> {};
class WindowBlur final : public ValueNotifier<std::optional<double>> {};
class LoadedLocale final : public ValueNotifier<std::optional<QString>> {};  // locale name
class Version final : public ValueNotifier<qint64> {};                      // the OS's major version
class Init final : public ValueNotifier<bool> {};
class AuthorizedTunEnable final : public AutoDisposeNotifierMixin<TunAuthorizationState> {
 public:
  TunAuthorizationState build(Ref&) override { return TunAuthorizationState::none; }
};
class RunningVpnOptions final : public ValueNotifier<std::optional<VpnOptions>> {};
class CurrentSSID final : public ValueNotifier<std::optional<QString>> {};
class LocalIp final : public ValueNotifier<std::optional<QString>> {};
class Packages final : public ValueNotifier<QList<Package>> {};
class HotKeyRecording final : public ValueNotifier<bool> {};
class HotKeyFailures final : public ValueNotifier<OrderedMap<HotAction, QString>> {};
// A self-update download in progress or ready to install; absent when there is none.
class UpdateDownloadState final : public ValueNotifier<std::optional<UpdateDownload>> {};

// The app is shown (lifecycle resumed or inactive) and its window is on screen.
class AppVisible final : public AutoDisposeNotifierMixin<bool> {
 public:
  bool build(Ref& ref) override;
  void shown(bool value);
  // The shown flag of a lifecycle state name: "resumed" and "inactive" are shown.
  static bool shownIn(const QString& lifecycleState);

 private:
  bool _shown = true;
};

// The search text of a list, keyed by `QueryTag`; dropped when no screen watches it.
class Query final : public AutoDisposeNotifierMixin<QString> {
 public:
  explicit Query(QueryTag) {}
  QString build(Ref&) override { return {}; }
};
// The selection of a list view (ids as text), keyed by the list's name; dropped when unwatched.
class Items final : public AutoDisposeNotifierMixin<QSet<QString>> {
 public:
  explicit Items(const QString&) {}
  QSet<QString> build(Ref&) override { return {}; }
};

extern const NotifierProvider<ScreensSeen> screensSeenProvider;
extern const NotifierProvider<CurrentPageLabel> currentPageLabelProvider;
extern const NotifierProvider<ViewSize> viewSizeProvider;
extern const NotifierProvider<SideWidth> sideWidthProvider;
extern const NotifierProvider<SystemBrightness> systemBrightnessProvider;
extern const NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider;
extern const NotifierProvider<WindowBlur> windowBlurProvider;
extern const NotifierProvider<LoadedLocale> loadedLocaleProvider;
extern const NotifierProvider<Version> versionProvider;
extern const NotifierProvider<Init> initProvider;
extern const NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider;
extern const NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider;
extern const NotifierProvider<CurrentSSID> currentSSIDProvider;
extern const NotifierProvider<LocalIp> localIpProvider;
extern const NotifierProvider<Packages> packagesProvider;
extern const NotifierProvider<HotKeyRecording> hotKeyRecordingProvider;
extern const NotifierProvider<HotKeyFailures> hotKeyFailuresProvider;
extern const NotifierProvider<UpdateDownloadState> updateDownloadStateProvider;
extern const NotifierProvider<AppVisible> appVisibleProvider;
extern const NotifierFamily<QueryTag, Query> queryProvider;
extern const NotifierFamily<QString, Items> itemsProvider;

// Fixed for the run; the start-up overrides it with its decision.
extern const Provider<bool> safeModeProvider;
extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;

// At most 600 logical pixels: mobile; at most 840: laptop; wider (or not a number): desktop.
ViewMode viewModeOf(double width);

// The twenty overrides that seed the runtime notifiers from the initial app state, in order.
QList<StateOverride> buildAppStateOverrides(const AppState& state);

// What a full setup resets: fresh logs, connection log and DNS list, both counters at 0.
void resetRuntimeForFullSetup(ProviderContainer& container);

}  // namespace ov
