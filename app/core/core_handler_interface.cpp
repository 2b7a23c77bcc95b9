/*
 * Sends each core operation as one method call and turns the JSON answer into a typed value or an
 * exception. The private call shapes differ in what they make of a null answer: _query throws,
 * _find returns none, and _command ignores the value, as does _commandUnobserved, which also logs
 * a failure in place of passing it on. They all go through _raw, which calls the virtual _call
 * without a model. getRules and getConnectionsAny call _call directly, because their models must
 * run where the reply is decoded. The converters check the JSON type before reading, so a mismatch
 * surfaces as JsonReadError. The class holds no data of its own, so operations share nothing here
 * but the _call they use.
 */
#include "app/core/core_handler_interface.h"

#include <cmath>

#include "app/common/constant.h"
#include "app/common/print.h"
#include "app/models/common/connection_list_reader.h"

namespace ov {

namespace {

using std::chrono::milliseconds;

// Being [[noreturn]], it lets callers check first and then use the value without an else branch.
// The first argument of JsonReadError stays empty; only the problem text is filled in.
[[noreturn]] void wrongShape(const QString& problem) { throw JsonReadError(QString(), problem); }

// The type is tested before get_ref, which would otherwise throw the JSON library's own type error
// in place of JsonReadError. Numbers are not converted: 5 is refused, "5" is accepted.
QString text(const Json& j) {
  if (!j.is_string()) wrongShape(QStringLiteral("expected a text, got ") + jsonTypeName(j));
  return fromUtf8(j.get_ref<const std::string&>());
}

// Starting from Json::array() matters: an empty list is sent as [], whereas a default-constructed
// Json would be sent as null.
Json textList(const QList<QString>& items) {
  Json out = Json::array();
  for (const auto& s : items) out.push_back(toUtf8(s));
  return out;
}

// Wraps the items unchanged and in order; as in textList, an empty list becomes [] and not null.
Json jsonList(const QList<Json>& items) {
  Json out = Json::array();
  for (const auto& j : items) out.push_back(j);
  return out;
}

// Builds a call's argument object, for example object({{"id", 7}, {"response", true}}) gives
// {"id":7,"response":true}. Entries are assigned in turn, so a key given twice keeps its last
// value.
Json object(std::initializer_list<std::pair<const char*, Json>> entries) {
  Json out = Json::object();
  for (const auto& [key, value] : entries) out[key] = value;
  return out;
}

Json str(const QString& s) { return toUtf8(s); }

// A record: `_json` (an object), then its reader.
template <class R>
R model(const Json& result) {
  // The reader below is reached with an object only, so a null, text or array answer fails here
  // with the type it really had.
  if (!result.is_object()) wrongShape(QStringLiteral("expected an object, got ") + jsonTypeName(result));
  return fromJson<R>(result);
}

// Reads an array of records. Every element must itself be an object: one bad element throws and
// the whole list is lost, not just that entry. An empty array gives an empty list.
template <class R>
QList<R> models(const Json& result) {
  if (!result.is_array()) wrongShape(QStringLiteral("expected an array, got ") + jsonTypeName(result));
  QList<R> out;
  out.reserve(qsizetype(result.size()));
  for (const auto& item : result) out.append(model<R>(item));
  return out;
}

// Adapts RuleTable::fromJson to the std::any signature of CoreResultModel. The type stored here
// must stay the one getRules casts to, or that any_cast throws.
std::any rulesOf(const Json& result) { return RuleTable::fromJson(result); }

}  // namespace

namespace core_results {

// Copies the members in the order the parsed object yields them. Values stay raw Json, so their
// types are left for the caller to check.
CoreJsonMap json(const Json& result) {
  if (!result.is_object()) wrongShape(QStringLiteral("expected an object, got ") + jsonTypeName(result));
  CoreJsonMap out;
  for (auto it = result.begin(); it != result.end(); ++it) out.insert(fromUtf8(it.key()), it.value());
  return out;
}

// Strict on both levels: json() throws for an element that is not an object, so no partial list is
// returned.
QList<CoreJsonMap> jsonList(const Json& result) {
  if (!result.is_array()) wrongShape(QStringLiteral("expected an array, got ") + jsonTypeName(result));
  QList<CoreJsonMap> out;
  out.reserve(qsizetype(result.size()));
  for (const auto& item : result) out.append(json(item));
  return out;
}

// A single element that is not a text, null included, fails the whole answer, because skipping it
// would shift the positions of those after it.
QList<QString> strings(const Json& result) {
  if (!result.is_array()) wrongShape(QStringLiteral("expected an array, got ") + jsonTypeName(result));
  QList<QString> out;
  out.reserve(qsizetype(result.size()));
  for (const auto& item : result) out.append(text(item));
  return out;
}

// Only the outer array is checked strictly; an entry without a numeric "index" and a text
// "message" is skipped. For example [{"index":2,"message":"bad"},{"index":"3","message":"x"}]
// yields just 2 -> "bad", since the second index is a text.
CoreIssueMap issues(const Json& result) {
  if (!result.is_array()) wrongShape(QStringLiteral("expected an array, got ") + jsonTypeName(result));
  CoreIssueMap out;
  for (const auto& item : result) {
    if (!item.is_object()) continue;
    const auto index = item.find("index");
    const auto message = item.find("message");
    if (index == item.end() || !index->is_number() || message == item.end() || !message->is_string()) continue;
    const double number = index->get<double>();
    // NaN and infinity have no integer value, and converting them to qint64 would be undefined
    // behaviour.
    if (!std::isfinite(number)) continue;
    // An index may arrive as a floating-point number; the fraction is dropped toward zero, so 2.7
    // is filed under 2.
    out.insert(qint64(std::trunc(number)), fromUtf8(message->get_ref<const std::string&>()));
  }
  return out;
}

// An inner empty array is kept as an empty list, so the outer positions stay those of the core's
// answer. An inner null is not read as empty: jsonList throws on it.
QList<QList<CoreJsonMap>> shareLinkLists(const Json& result) {
  if (!result.is_array()) wrongShape(QStringLiteral("expected an array, got ") + jsonTypeName(result));
  QList<QList<CoreJsonMap>> out;
  out.reserve(qsizetype(result.size()));
  for (const auto& entry : result) out.append(jsonList(entry));
  return out;
}

// Both members are required texts and must name known enum values; extra members are ignored.
std::pair<RuleProviderBehavior, RuleProviderFormat> compiledRuleSet(const Json& result) {
  const CoreJsonMap map = json(result);
  auto named = [&](const char* key) -> QString {
    // find gives a null pointer for an absent key, which allows "missing" to be told apart from a
    // value of the wrong type, reported by text().
    const Json* value = map.find(QString::fromLatin1(key));
    if (!value) wrongShape(QStringLiteral("missing \"") + QString::fromLatin1(key) + u'"');
    return text(*value);
  };
  // Both names are fetched before either is matched, so {"behavior":"x"} fails on the missing
  // "format" and not on the unknown behavior.
  const QString behaviorName = named("behavior");
  const QString formatName = named("format");
  // enumFromName yields an empty optional for an unknown name; each optional is tested before the
  // dereference in the return.
  const auto behavior = enumFromName<RuleProviderBehavior>(toUtf8(behaviorName));
  if (!behavior) wrongShape(QStringLiteral("unknown rule-set behavior \"") + behaviorName + u'"');
  const auto format = enumFromName<RuleProviderFormat>(toUtf8(formatName));
  if (!format) wrongShape(QStringLiteral("unknown rule-set format \"") + formatName + u'"');
  return {*behavior, *format};
}

// Accepts any JSON number, whole or not, but not a number written as text: 12 passes, "12" throws.
qint64 count(const Json& result) {
  if (!result.is_number()) wrongShape(QStringLiteral("expected a number, got ") + jsonTypeName(result));
  return jsonToInt64(result);  // drops the fraction toward zero
}

}  // namespace core_results

// ---------------------------------------------------------------------------------------------
// Shapes

QCoro::Task<Json> CoreHandlerInterface::_raw(CoreMethod method, Json arguments, std::optional<milliseconds> timeout) {
  // The task is kept in a named local and awaited on the next line, as the functions below also
  // do. Folding it into the co_await would create the kind of temporary the note at
  // getConnectionsWith warns about.
  auto call = _call(method, std::move(arguments), std::nullopt, timeout);
  std::any result = co_await call;
  // The pointer form of any_cast returns null, without throwing, when the any is empty or holds
  // another type. Both cases end as a null Json, which is what _query and _find test for.
  if (const Json* json = std::any_cast<Json>(&result)) co_return *json;
  co_return Json();
}

QCoro::Task<Json> CoreHandlerInterface::_query(CoreMethod method, Json arguments, std::optional<milliseconds> timeout) {
  auto call = _raw(method, std::move(arguments), timeout);
  Json result = co_await call;
  // Only null counts as nothing. Answers such as false, 0, "" or [] pass through, so isInit can
  // return false and a list operation can return an empty list.
  if (result.is_null())
    throw CoreMethodException(QStringLiteral("empty_result"),
                              QStringLiteral("Core answered ") + coreMethodWireName(method) + QStringLiteral(" with nothing"));
  co_return result;
}

// None stands for a null answer only; a failed call still throws, so callers can tell "not there"
// from "could not ask".
QCoro::Task<std::optional<Json>> CoreHandlerInterface::_find(CoreMethod method, Json arguments) {
  auto call = _raw(method, std::move(arguments), std::nullopt);
  Json result = co_await call;
  if (result.is_null()) co_return std::nullopt;
  co_return result;
}

// The answer's value is dropped, whatever it is, and null is fine. A failure of the call still
// reaches the awaiting caller.
QCoro::Task<void> CoreHandlerInterface::_command(CoreMethod method, Json arguments) {
  auto call = _raw(method, std::move(arguments), std::nullopt);
  co_await call;
}

// Awaiting this waits for the call to end, but a failed call then looks the same to the caller as
// a successful one; the log is the only trace.
QCoro::Task<void> CoreHandlerInterface::_commandUnobserved(CoreMethod method) {
  std::exception_ptr failure;
  try {
    auto call = _raw(method, Json(), std::nullopt);
    co_await call;
  } catch (...) {
    // Keeps the exception alive past the handler, so that the message and its level can be worked
    // out from it below.
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(coreMethodWireName(method) + QStringLiteral(" failed: ") + compactError(failure),
                      coreFailureLogLevel(failure));
}

// ---------------------------------------------------------------------------------------------
// Operations

QCoro::Task<void> CoreHandlerInterface::init(InitParams params) {
  auto call = _command(CoreMethod::coreInit, toJson(params));
  co_await call;
}

QCoro::Task<bool> CoreHandlerInterface::isInit() {
  auto call = _query(CoreMethod::coreInitialized);
  Json result = co_await call;
  // No coercion: 0, 1 or "true" is refused as a wrong shape, not taken for a bool.
  if (!result.is_boolean()) wrongShape(QStringLiteral("expected a bool, got ") + jsonTypeName(result));
  co_return result.get<bool>();
}

QCoro::Task<void> CoreHandlerInterface::forceGc() {
  auto call = _command(CoreMethod::coreGc);
  co_await call;
}

QCoro::Task<CoreMemoryStats> CoreHandlerInterface::getMemoryStats() {
  auto call = _query(CoreMethod::coreMemory);
  Json result = co_await call;
  // A missing figure would read as 0 and show as a release of everything: refuse the answer.
  if (!result.is_object()) wrongShape(QStringLiteral("expected an object, got ") + jsonTypeName(result));
  // This tests presence only; the type of each figure is left to the record's reader. A new figure
  // whose absence must not read as 0 belongs in this list too.
  for (const char* key : {"rss", "heap-inuse", "heap-idle", "stack-inuse", "runtime-other"})
    if (!result.contains(key)) wrongShape(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
  co_return model<CoreMemoryStats>(result);
}

QCoro::Task<CoreTunState> CoreHandlerInterface::getTunState() {
  auto call = _query(CoreMethod::tunState);
  Json result = co_await call;
  // A missing "offloading" would read as false and show the slow-device note: refuse the answer.
  if (!result.is_object()) wrongShape(QStringLiteral("expected an object, got ") + jsonTypeName(result));
  // contains must come first: operator[] on a non-const Json object inserts a null for an absent
  // key. A member that is present but not a bool, such as "offloading":null, is refused with the
  // same message.
  for (const char* key : {"running", "offloading"})
    if (!result.contains(key) || !result[key].is_boolean()) wrongShape(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
  co_return model<CoreTunState>(result);
}

QCoro::Task<void> CoreHandlerInterface::crash() {
  auto call = _command(CoreMethod::coreCrash);
  co_await call;
}

QCoro::Task<void> CoreHandlerInterface::setupConfig(SetupParams params) {
  auto call = _command(CoreMethod::configSetup, toJson(params));
  co_await call;
}

QCoro::Task<void> CoreHandlerInterface::updateConfig(UpdateParams params) {
  auto call = _command(CoreMethod::configUpdate, params.toJson());
  co_await call;
}

QCoro::Task<std::optional<QString>> CoreHandlerInterface::validateConfig(QString path) {
  auto call = _find(CoreMethod::configValidate, object({{"path", str(path)}}));
  std::optional<Json> result = co_await call;
  // None means valid here, so the result must be tested as an optional. Any text from the core,
  // whatever its content, is returned as a complaint, and a non-text answer throws.
  if (!result) co_return std::nullopt;
  co_return text(*result);
}

QCoro::Task<QString> CoreHandlerInterface::decryptConfig(QString path, QString ageSecretKey) {
  auto call = _query(CoreMethod::configDecrypt, object({{"path", str(path)}, {"age-secret-key", str(ageSecretKey)}}));
  Json result = co_await call;
  co_return text(result);
}

QCoro::Task<CoreJsonMap> CoreHandlerInterface::readConfig(QString path) {
  auto call = _query(CoreMethod::configRead, object({{"path", str(path)}}));
  Json result = co_await call;
  co_return core_results::json(result);
}

QCoro::Task<ProfileBase> CoreHandlerInterface::getProfileBase(QString path) {
  auto call = _query(CoreMethod::profileBase, object({{"path", str(path)}}));
  Json result = co_await call;
  co_return model<ProfileBase>(result);
}

QCoro::Task<CoreJsonMap> CoreHandlerInterface::getProfileOutbounds(QString path) {
  auto call = _query(CoreMethod::profileOutbounds, object({{"path", str(path)}}));
  Json result = co_await call;
  co_return core_results::json(result);
}

QCoro::Task<QString> CoreHandlerInterface::buildProfile(SetupBase setup) {
  auto call = _query(CoreMethod::profileBuild, toJson(setup));
  Json result = co_await call;
  co_return text(result);
}

QCoro::Task<void> CoreHandlerInterface::clearEffect(qint64 profileId) {
  auto call = _command(CoreMethod::profileClearEffect, object({{"profile-id", profileId}}));
  co_await call;
}

QCoro::Task<ProxiesData> CoreHandlerInterface::getProxies() {
  auto call = _query(CoreMethod::proxyList);
  Json result = co_await call;
  co_return model<ProxiesData>(result);
}

QCoro::Task<ChangeProxyResult> CoreHandlerInterface::changeProxy(ChangeProxyParams params) {
  auto call = _query(CoreMethod::proxySelect, toJson(params));
  Json result = co_await call;
  co_return model<ChangeProxyResult>(result);
}

// Three outcomes: none for a null answer, the map for an object, and JsonReadError for anything
// else.
QCoro::Task<std::optional<CoreJsonMap>> CoreHandlerInterface::getProxyDefinition(QString name) {
  auto call = _find(CoreMethod::proxyDefinition, object({{"name", str(name)}}));
  std::optional<Json> result = co_await call;
  if (!result) co_return std::nullopt;
  co_return core_results::json(*result);
}

QCoro::Task<Delay> CoreHandlerInterface::testDelay(TestDelayParams params) {
  // Passes its own time-out of 30000 ms in place of the client's default; it is fixed and does not
  // follow params.
  auto call = _query(CoreMethod::proxyTestDelay, toJson(params), kTestDelayCallTimeout);
  Json result = co_await call;
  co_return model<Delay>(result);
}

QCoro::Task<CoreIssueMap> CoreHandlerInterface::validateProxies(QList<Json> proxies) {
  // Unqualified, jsonList is the argument builder at the top, not core_results::jsonList, which
  // reads answers and returns a different type.
  auto call = _query(CoreMethod::proxyValidate, object({{"proxies", jsonList(proxies)}}));
  Json result = co_await call;
  // The keys are the numbers the core sent. They are not compared with the size of proxies, so
  // check the range before indexing with them.
  co_return core_results::issues(result);
}

QCoro::Task<QList<CoreJsonMap>> CoreHandlerInterface::convertProxies(QString path) {
  auto call = _query(CoreMethod::proxyConvert, object({{"path", str(path)}}));
  Json result = co_await call;
  co_return core_results::jsonList(result);
}

QCoro::Task<QList<QString>> CoreHandlerInterface::encodeShareLinks(QList<Json> proxies) {
  auto call = _query(CoreMethod::shareLinkEncode, object({{"proxies", jsonList(proxies)}}));
  Json result = co_await call;
  co_return core_results::strings(result);
}

QCoro::Task<QList<QList<CoreJsonMap>>> CoreHandlerInterface::decodeShareLinks(QList<QString> lines) {
  auto call = _query(CoreMethod::shareLinkDecode, object({{"lines", textList(lines)}}));
  Json result = co_await call;
  co_return core_results::shareLinkLists(result);
}

QCoro::Task<CoreIssueMap> CoreHandlerInterface::validateFilters(QList<QString> filters) {
  auto call = _query(CoreMethod::filterValidate, object({{"filters", textList(filters)}}));
  Json result = co_await call;
  co_return core_results::issues(result);
}

// An empty array means no providers and gives an empty list, while a null answer throws
// "empty_result".
QCoro::Task<QList<ExternalProvider>> CoreHandlerInterface::getExternalProviders() {
  auto call = _query(CoreMethod::providerList);
  Json result = co_await call;
  co_return models<ExternalProvider>(result);
}

QCoro::Task<std::optional<ExternalProvider>> CoreHandlerInterface::getExternalProvider(QString name) {
  auto call = _find(CoreMethod::providerGet, object({{"name", str(name)}}));
  std::optional<Json> result = co_await call;
  if (!result) co_return std::nullopt;
  co_return model<ExternalProvider>(*result);
}

QCoro::Task<void> CoreHandlerInterface::updateExternalProvider(QString name) {
  auto call = _command(CoreMethod::providerUpdate, object({{"name", str(name)}}));
  co_await call;
}

// The parameters are data first, then name. Both are QString, so swapped arguments compile without
// complaint.
QCoro::Task<void> CoreHandlerInterface::sideLoadExternalProvider(QString data, QString name) {
  auto call = _command(CoreMethod::providerSideLoad, object({{"name", str(name)}, {"data", str(data)}}));
  co_await call;
}

QCoro::Task<RuleTable> CoreHandlerInterface::getRules() {
  // _raw would not do here: it passes no model and turns any value that is not Json into null. The
  // second member, fromText, is left empty, so decodeCoreFrame parses even a large reply in full
  // and hands the result to rulesOf.
  auto call = _call(CoreMethod::ruleList, Json(), CoreResultModel{&rulesOf, {}}, std::nullopt);
  std::any result = co_await call;
  // A Json inside the any means that the model did not run, since rulesOf stores a RuleTable. Such
  // an answer is treated like an empty one, whatever the Json contains.
  if (!result.has_value() || std::any_cast<Json>(&result))
    throw CoreMethodException(QStringLiteral("empty_result"), QStringLiteral("Core answered rule.list with nothing"));
  // Casting from the moved any moves the table out rather than copying every rule.
  co_return std::any_cast<RuleTable>(std::move(result));
}

QCoro::Task<std::any> CoreHandlerInterface::getConnectionsAny(ConnectionsModel present) {
  // Supplies both readers: decodeCoreFrame uses the text one for frames of at least 51200 bytes
  // whose raw result it can cut out, and the Json one otherwise. Each lambda holds its own copy of
  // present, so state kept inside a model is not shared between the two.
  CoreResultModel decoder{[present](const Json& result) -> std::any { return present(trackerInfosOf(result)); },
                          [present](std::string_view text) -> std::any { return present(trackerInfosOfText(text)); }};
  auto call = _call(CoreMethod::connectionList, Json(), std::move(decoder), std::nullopt);
  std::any result = co_await call;
  // Json is the mark of a reply that no model has read. A model passed to getConnectionsWith must
  // therefore not return Json itself, or its valid result would be rejected here.
  if (!result.has_value() || std::any_cast<Json>(&result))
    throw CoreMethodException(QStringLiteral("empty_result"),
                              QStringLiteral("Core answered connection.list with nothing"));
  co_return result;
}

QCoro::Task<QString> CoreHandlerInterface::dumpRuleSet(QString path) {
  auto call = _query(CoreMethod::ruleSetDump, object({{"path", str(path)}}));
  Json result = co_await call;
  co_return text(result);
}

QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> CoreHandlerInterface::compileRuleSet(
    QString name, std::optional<QString> url) {
  // The "url" key is always sent; without a url it carries the text of a default QString, so the
  // core sees no difference between an absent and an empty one.
  auto call = _query(CoreMethod::ruleSetCompile, object({{"name", str(name)}, {"url", str(url.value_or(QString()))}}));
  Json result = co_await call;
  co_return core_results::compiledRuleSet(result);
}

QCoro::Task<Traffic> CoreHandlerInterface::getTraffic(bool onlyProxy) {
  auto call = _query(CoreMethod::trafficCurrent, object({{"only-proxy", onlyProxy}}));
  Json result = co_await call;
  co_return model<Traffic>(result);
}

QCoro::Task<Traffic> CoreHandlerInterface::getTotalTraffic(bool onlyProxy) {
  auto call = _query(CoreMethod::trafficTotal, object({{"only-proxy", onlyProxy}}));
  Json result = co_await call;
  co_return model<Traffic>(result);
}

// Completes normally even when the core refuses the reset, so the caller must not take completion
// as proof that the counters are at zero.
QCoro::Task<void> CoreHandlerInterface::resetTraffic() {
  auto call = _commandUnobserved(CoreMethod::trafficReset);
  co_await call;
}

QCoro::Task<qint64> CoreHandlerInterface::getConnectionCount() {
  auto call = _query(CoreMethod::connectionCount);
  Json result = co_await call;
  co_return core_results::count(result);
}

QCoro::Task<void> CoreHandlerInterface::closeConnection(QString id) {
  auto call = _command(CoreMethod::connectionClose, object({{"id", str(id)}}));
  co_await call;
}

QCoro::Task<void> CoreHandlerInterface::closeConnections() {
  auto call = _command(CoreMethod::connectionCloseAll);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::resetConnections() {
  auto call = _command(CoreMethod::connectionReset);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::clearDnsCache() {
  auto call = _command(CoreMethod::dnsClearCache);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::reportNetworkChange() {
  auto call = _command(CoreMethod::networkChanged);
  co_await call;
}
// As with resetTraffic, a failure ends in the log and not with the caller; startListener and
// stopListener below do pass theirs on.
QCoro::Task<void> CoreHandlerInterface::startLog() {
  auto call = _commandUnobserved(CoreMethod::logStart);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::stopLog() {
  auto call = _commandUnobserved(CoreMethod::logStop);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::startListener() {
  auto call = _command(CoreMethod::listenerStart);
  co_await call;
}
QCoro::Task<void> CoreHandlerInterface::stopListener() {
  auto call = _command(CoreMethod::listenerStop);
  co_await call;
}

// Goes through _query for true and false alike, so the core must answer with a snapshot object
// even when watching is turned off; null throws.
QCoro::Task<RouteSnapshot> CoreHandlerInterface::watchRoute(bool watch) {
  auto call = _query(CoreMethod::routeWatch, object({{"watch", watch}}));
  Json result = co_await call;
  co_return model<RouteSnapshot>(result);
}

QCoro::Task<RouteCheck> CoreHandlerInterface::checkRoutes(CheckRoutesParams params) {
  // The guard comes from the constant budget, not from params, so a larger request does not get
  // more time.
  auto call = _query(CoreMethod::routeCheck, toJson(params), coreGuardFor(kRouteCheckBudgetMs));
  Json result = co_await call;
  co_return model<RouteCheck>(result);
}

QCoro::Task<OutboundIpResult> CoreHandlerInterface::outboundIp(OutboundIpParams params) {
  // The guard follows the time-out in the request itself, so raising params.timeout also changes
  // how long the call may take.
  const milliseconds timeout = coreGuardFor(params.timeout);
  auto call = _query(CoreMethod::probeOutboundIp, toJson(params), timeout);
  Json result = co_await call;
  co_return model<OutboundIpResult>(result);
}

QCoro::Task<QList<ServiceCheckItem>> CoreHandlerInterface::serviceCheck(ServiceCheckParams params) {
  const milliseconds timeout = coreGuardFor(params.timeout, 6);
  auto call = _query(CoreMethod::probeServices, toJson(params), timeout);
  Json result = co_await call;
  co_return models<ServiceCheckItem>(result);
}

QCoro::Task<MitmQueryPage> CoreHandlerInterface::queryMitmExchanges(std::optional<qint64> before,
                                                                    std::optional<qint64> since, qint64 limit) {
  Json arguments = Json::object();
  // An absent bound is left out of the object, not sent as null. With before = 50, no since and
  // limit = 20 the arguments are {"before":50,"limit":20}.
  if (before) arguments["before"] = *before;
  if (since) arguments["since"] = *since;
  arguments["limit"] = limit;
  auto call = _query(CoreMethod::mitmQuery, std::move(arguments));
  Json result = co_await call;
  co_return model<MitmQueryPage>(result);
}

// Like getMitmBody, returns none when the core answers null; an answer that is neither null nor an
// object throws.
QCoro::Task<std::optional<MitmExchange>> CoreHandlerInterface::getMitmExchange(qint64 id) {
  auto call = _find(CoreMethod::mitmExchange, object({{"id", id}}));
  std::optional<Json> result = co_await call;
  if (!result) co_return std::nullopt;
  co_return model<MitmExchange>(*result);
}

QCoro::Task<std::optional<MitmBody>> CoreHandlerInterface::getMitmBody(qint64 id, bool response) {
  // The flag travels as a JSON bool next to the id: id 7 with response true is sent as
  // {"id":7,"response":true}.
  auto call = _find(CoreMethod::mitmBody, object({{"id", id}, {"response", response}}));
  std::optional<Json> result = co_await call;
  if (!result) co_return std::nullopt;
  co_return model<MitmBody>(*result);
}

}  // namespace ov
