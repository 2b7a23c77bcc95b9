#pragma once

// The program's typed face of the core's control protocol: one asynchronous operation per
// method the program uses. Each operation builds its argument object, picks the call's shape
// and time-out, sends it through the one primitive `_call` and turns the raw result into a
// typed value. Implementations supply `_call` only (the core service hands it to its RPC
// client); fakes may also replace `getRules` and `getConnectionsAny`.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <any>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/models/capture_records.h"
#include "app/core/core_frames.h"
#include "app/core/core_method.h"
#include "app/models/external_provider.h"
#include "app/core/proxies_data.h"
#include "app/core/rpc_records.h"
#include "app/enum/provider.h"
#include "app/models/common/tracker_info.h"
#include "app/models/common/traffic.h"
#include "app/models/rule_table.h"

namespace ov {

// A JSON object as a text-keyed map, in the core's key order.
using CoreJsonMap = OrderedMap<QString, Json>;
// Item number to the core's complaint about that item, in the order first reported.
using CoreIssueMap = OrderedMap<qint64, QString>;

// Time-out of "proxy.testDelay".
inline constexpr std::chrono::milliseconds kTestDelayCallTimeout{30000};
// The budget "route.check" is guarded for (coreGuardFor gives 25 seconds).
inline constexpr qint64 kRouteCheckBudgetMs = 10000;

class CoreHandlerInterface {
 public:
  virtual ~CoreHandlerInterface() = default;

  // core
  QCoro::Task<void> init(InitParams params);
  QCoro::Task<bool> isInit();
  QCoro::Task<void> forceGc();
  QCoro::Task<CoreMemoryStats> getMemoryStats();
  QCoro::Task<void> crash();
  QCoro::Task<CoreTunState> getTunState();
  // config and profiles
  QCoro::Task<void> setupConfig(SetupParams params);
  QCoro::Task<void> updateConfig(UpdateParams params);
  // The core's complaint, or none when the file is valid (a null answer counts as valid).
  QCoro::Task<std::optional<QString>> validateConfig(QString path);
  QCoro::Task<QString> decryptConfig(QString path, QString ageSecretKey);
  QCoro::Task<CoreJsonMap> readConfig(QString path);
  QCoro::Task<ProfileBase> getProfileBase(QString path);
  QCoro::Task<CoreJsonMap> getProfileOutbounds(QString path);
  // The path of a spill file holding the built profile.
  QCoro::Task<QString> buildProfile(SetupBase setup);
  QCoro::Task<void> clearEffect(qint64 profileId);
  // proxies
  QCoro::Task<ProxiesData> getProxies();
  QCoro::Task<ChangeProxyResult> changeProxy(ChangeProxyParams params);
  QCoro::Task<std::optional<CoreJsonMap>> getProxyDefinition(QString name);
  QCoro::Task<Delay> testDelay(TestDelayParams params);
  QCoro::Task<CoreIssueMap> validateProxies(QList<Json> proxies);
  QCoro::Task<QList<CoreJsonMap>> convertProxies(QString path);
  QCoro::Task<QList<QString>> encodeShareLinks(QList<Json> proxies);
  // One entry per input line, each the proxies decoded from that line.
  QCoro::Task<QList<QList<CoreJsonMap>>> decodeShareLinks(QList<QString> lines);
  QCoro::Task<CoreIssueMap> validateFilters(QList<QString> filters);
  // providers and rules
  QCoro::Task<QList<ExternalProvider>> getExternalProviders();
  QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(QString name);
  QCoro::Task<void> updateExternalProvider(QString name);
  QCoro::Task<void> sideLoadExternalProvider(QString data, QString name);
  // "rule.list", read with RuleTable::fromJson where the reply is decoded.
  virtual QCoro::Task<RuleTable> getRules();
  QCoro::Task<QString> dumpRuleSet(QString path);
  QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(
      QString name, std::optional<QString> url = std::nullopt);
  // traffic and connections
  QCoro::Task<Traffic> getTraffic(bool onlyProxy);
  QCoro::Task<Traffic> getTotalTraffic(bool onlyProxy);
  QCoro::Task<void> resetTraffic();  // failures only logged
  QCoro::Task<qint64> getConnectionCount();
  QCoro::Task<void> closeConnection(QString id);
  QCoro::Task<void> closeConnections();
  QCoro::Task<void> resetConnections();
  QCoro::Task<void> clearDnsCache();
  QCoro::Task<void> reportNetworkChange();
  QCoro::Task<void> startLog();  // failures only logged
  QCoro::Task<void> stopLog();   // failures only logged
  QCoro::Task<void> startListener();
  QCoro::Task<void> stopListener();
  // routes and probes
  QCoro::Task<RouteSnapshot> watchRoute(bool watch);
  QCoro::Task<RouteCheck> checkRoutes(CheckRoutesParams params);
  QCoro::Task<OutboundIpResult> outboundIp(OutboundIpParams params);
  QCoro::Task<QList<ServiceCheckItem>> serviceCheck(ServiceCheckParams params);
  // capture
  QCoro::Task<MitmQueryPage> queryMitmExchanges(std::optional<qint64> before, std::optional<qint64> since,
                                                qint64 limit);
  QCoro::Task<std::optional<MitmExchange>> getMitmExchange(qint64 id);
  QCoro::Task<std::optional<MitmBody>> getMitmBody(qint64 id, bool response);

  // "connection.list": the answer passed through trackerInfosOf and then through `model`. The
  // model runs where the answer is decoded, which for a large answer is a background worker, so
  // it must take and return plain data only (no handles, nothing shared with the UI loop).
  template <class Model>
  QCoro::Task<std::invoke_result_t<Model&, const QList<TrackerInfo>&>> getConnectionsWith(Model model) {
    using Result = std::invoke_result_t<Model&, const QList<TrackerInfo>&>;
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    ConnectionsModel erased = [model = std::move(model)](const QList<TrackerInfo>& list) mutable -> std::any {
      return model(list);
    };
    std::any result = co_await getConnectionsAny(std::move(erased));
    co_return std::any_cast<Result>(std::move(result));
  }

 protected:
  using ConnectionsModel = std::function<std::any(const QList<TrackerInfo>&)>;
  // The type-erased form of getConnectionsWith.
  virtual QCoro::Task<std::any> getConnectionsAny(ConnectionsModel model);

  // The one primitive: sends `method` with `arguments` (null when it takes none); `model`, when
  // given, turns the result into its value where the reply is decoded; no time-out means the
  // client's default. Returns the model's value, else the raw "result" as Json.
  virtual QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                                      std::optional<std::chrono::milliseconds> timeout) = 0;

 private:
  QCoro::Task<Json> _raw(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout);
  // Fails with "empty_result" on an absent or null result.
  QCoro::Task<Json> _query(CoreMethod method, Json arguments = Json(),
                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // None for an absent or null result.
  QCoro::Task<std::optional<Json>> _find(CoreMethod method, Json arguments);
  QCoro::Task<void> _command(CoreMethod method, Json arguments = Json());
  QCoro::Task<void> _commandUnobserved(CoreMethod method);
};

// The result converters, exposed for their tests. Each throws JsonReadError on a wrong shape.
namespace core_results {
CoreJsonMap json(const Json& result);
QList<CoreJsonMap> jsonList(const Json& result);
QList<QString> strings(const Json& result);
CoreIssueMap issues(const Json& result);
QList<QList<CoreJsonMap>> shareLinkLists(const Json& result);
std::pair<RuleProviderBehavior, RuleProviderFormat> compiledRuleSet(const Json& result);
qint64 count(const Json& result);
}  // namespace core_results

}  // namespace ov
