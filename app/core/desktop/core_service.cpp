/*
 * Builds the desktop core stack and runs the steps around its calls. CoreService makes one
 * transport and gives it to both the lifecycle and the RPC client, and _call sends requests
 * through that client. CoreController works on top of the handler and adds home folder set-up,
 * temporary files, decryption, conversion and shortcuts for empty input. Where a step needs
 * cleaning up, its coroutines store the failure, clean up, then rethrow. The last part holds boot
 * and service-check values with their text, equality and hash.
 */
#include "app/core/desktop/core_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/age_seal.h"
#include "app/common/constant.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/yaml_writer.h"
#include "app/models/group_computations.h"
#include "app/providers/actions/final_config.h"

namespace ov {

namespace {

void log(const QString& text, LogLevel level) { commonPrint().log(text, level); }

// The geodata files a fresh home folder gets from the bundle. A bundle may lack an optional one
// (no ASN data is bundled): the core's first geodata update brings it.
struct GeoFile {
  const char* name;
  bool optional;
};
constexpr GeoFile kGeoFiles[] = {{"GEOIP.metadb", false}, {"GEOIP.dat", false}, {"GEOSITE.dat", false}, {"ASN.mmdb", true}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CoreService

CoreService::Parts CoreService::defaultParts() {
  // The resolver is a function, so no launcher is made until the constructor calls it. Readiness
  // is asked of helperClient() whenever the inner lambda runs, not fixed here. Events and clock
  // are not set here, and the constructor then falls back to the shared ones.
  Parts parts;
  parts.address = windowsPipeName();
  parts.bind = nativePipeBind();
  parts.resolver = [] {
    auto direct = std::make_shared<DirectCoreLauncher>(AppPath::corePath());
    auto helper = std::make_shared<HelperLauncher>(helperClient());
    return std::make_shared<HelperLauncherResolver>(direct, helper, [] { return helperClient().readiness(); });
  };
  parts.spillFolder = coreSpillFolder();
  return parts;
}

CoreService::CoreService(Parts parts)
    : _events(parts.events ? *parts.events : coreEventManager()) {
  Clock& clock = parts.clock ? *parts.clock : appClock();
  _transport = std::make_unique<IpcCoreTransport>(parts.address, parts.bind, clock);
  _lifecycle = std::make_unique<DesktopCoreLifecycle>(*_transport, parts.resolver(), clock, parts.timeouts);
  _client = std::make_unique<CoreRpcClient>(*_transport, parts.spillFolder, _events, clock);
  // A lost session is reported as a crash event through the same event manager the client uses,
  // with the message as UTF-8. The callback holds this, so both _close and the destructor cancel
  // the subscription.
  _crashSubscription = _lifecycle->failures().listen([this](const DesktopCoreFailure& failure) {
    log(QStringLiteral("Core session lost: ") + failure.toString(), LogLevel::warning);
    _events.sendEvent(CoreEvent{CoreEventType::crash, toUtf8(coreSessionLostMessage(failure.cause))});
  });
}

CoreService::~CoreService() { _crashSubscription.cancel(); }

SharedFuture<CoreLifecycleResult> CoreService::close() {
  if (!_closeResult) _closeResult = share(_close());
  return *_closeResult;
}

// The client is closed after the lifecycle has finished, even when that failed, so calls still
// waiting fail now and do not hang until their deadlines. The failure is rethrown last, after both
// clean-up steps.
QCoro::Task<CoreLifecycleResult> CoreService::_close() {
  std::exception_ptr failure;
  CoreLifecycleResult result;
  try {
    SharedFuture<CoreLifecycleResult> closing = _lifecycle->close();
    result = co_await closing;
  } catch (...) {
    failure = std::current_exception();
    log(QStringLiteral("Core did not close cleanly: ") + compactError(failure), LogLevel::warning);
  }
  _client->close();
  _crashSubscription.cancel();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// The result holds the model's value, or raw Json when neither the caller nor the method has a
// model, so the caller must cast to the type that goes with its model.
QCoro::Task<std::any> CoreService::_call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                                         std::optional<std::chrono::milliseconds> timeout) {
  CoreRpcClient::InvokeOptions options{std::move(arguments), std::move(model), timeout};
  auto invoking = _client->invoke(method, std::move(options));
  std::any result = co_await invoking;
  co_return result;
}

CoreService& coreService() {
  static CoreService* service = new CoreService();  // lives for the process
  return *service;
}

// A missing cause and one with an empty text both give the bare sentence, so no message ends in a
// dangling colon. The reason "pipe closed" gives "The core stopped unexpectedly: pipe closed".
QString coreSessionLostMessage(const std::exception_ptr& cause) {
  if (!cause) return QStringLiteral("The core stopped unexpectedly.");
  const QString reason = compactError(cause);
  if (reason.isEmpty()) return QStringLiteral("The core stopped unexpectedly.");
  return QStringLiteral("The core stopped unexpectedly: ") + reason;
}

// ---------------------------------------------------------------------------------------------
// CoreController

CoreController::Settings CoreController::defaultSettings() {
  return Settings{AppPath::executableDirPath() + QStringLiteral("/assets/data")};
}

CoreController::CoreController(CoreHandlerInterface& handler, Settings settings)
    : _handler(handler), _settings(std::move(settings)) {}

CoreController& coreController() {
  static CoreController* controller = new CoreController(coreService());
  return *controller;
}

// Copies only what is missing, so a database that was updated later is not overwritten by the
// bundled one. An error is logged and rethrown; files copied before it stay and are skipped next
// time.
void CoreController::initGeo(const QString& homeDir) const {
  // Without an asset folder there is nothing to copy. A folder that lacks a file that is not
  // optional is a broken install.
  if (!QFileInfo(_settings.geoAssetFolder).isDir()) {
    log(QStringLiteral("No geodata is bundled (") + _settings.geoAssetFolder + QStringLiteral("); none is copied"),
        LogLevel::warning);
    return;
  }
  try {
    for (const GeoFile& file : kGeoFiles) {
      const QString name = QString::fromLatin1(file.name);
      const QString target = homeDir + u'/' + name;
      if (QFileInfo::exists(target)) continue;
      QFile asset(_settings.geoAssetFolder + u'/' + name);
      if (file.optional && !asset.exists()) {
        log(QStringLiteral("No ASN data is bundled: IP-ASN rules need ASN.mmdb, which the geodata update fetches"),
            LogLevel::warning);
        continue;
      }
      if (!asset.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot read the asset"), asset.fileName(), int(asset.error()));
      const QByteArray bytes = asset.readAll();
      // Whole or not at all: a half-copied database would be taken as present next time.
      QFile out(target + QStringLiteral(".part"));
      // QFile buffers writes, so a full disk may show only at flush; the rename must wait until
      // all three checks pass. A .part file left by a failure is truncated by the next try.
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw FileSystemException(QStringLiteral("Cannot write the geodata file"), target, int(out.error()));
      // Windows does not normally let an open file be renamed.
      out.close();
      renameReplacing(out.fileName(), target);
    }
  } catch (...) {
    log(QStringLiteral("Failed to initialize geo data: ") + compactError(std::current_exception()), LogLevel::error);
    throw;
  }
}

// The order matters: the folder must exist before geodata is copied into it, and the core is told
// to initialise only after both steps succeeded. mkpath also succeeds when the folder is already
// there.
QCoro::Task<void> CoreController::init(qint64 version) {
  const QString home = appPath().homeDirPath();
  if (!QDir().mkpath(home)) throw FileSystemException(QStringLiteral("Cannot create the home folder"), home, 0);
  initGeo(home);
  auto initialising = _handler.init(InitParams{home, version});
  co_await initialising;
}

// Waits for both pieces of work even when the first fails, so alongside is not left running after
// this returns. If both fail, the caller sees the set-up error.
QCoro::Task<void> CoreController::setupConfig(SetupParams params, std::optional<SharedFuture<void>> alongside) {
  auto setup = share(_handler.setupConfig(std::move(params)));
  // Kept in a variable because C++ forbids co_await inside a catch block, and the second wait must
  // still happen.
  std::exception_ptr failure;
  try {
    co_await setup;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alongside) {
    SharedFuture<void> other = *alongside;
    try {
      co_await other;
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// No value means the profile is valid, a string is the core's complaint, and trouble with files or
// keys is thrown. An encrypted profile is decrypted into a temporary file, checked by a second run
// of this method, and sealed again only if its text changed.
QCoro::Task<std::optional<QString>> CoreController::validateProfile(QString path, QString ageSecretKey) {
  if (isAgeEncrypted(path)) {
    if (ageSecretKey.isEmpty()) throw AgeSecretKeyRequiredException();
    // The decrypted text is validated from a private temporary file: the stored profile stays
    // encrypted on disk, and the temporary file goes whatever happens.
    auto decrypting = _handler.decryptConfig(path, ageSecretKey);
    const QString plain = co_await decrypting;
    const QString temp = appPath().tempFilePath();
    std::exception_ptr failure;
    std::optional<QString> result;
    QByteArray validated;
    // Owner-only from its first byte: it holds the decrypted profile.
    auto writing = writeAsStringAtomically(temp, plain, renameReplacing, 0600);
    try {
      co_await writing;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      auto validating = validateProfile(temp, QString());
      try {
        result = co_await validating;
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Read back to learn whether the inner call rewrote it with converted proxies. A failed read
    // counts as a failure, so an empty buffer cannot be mistaken for a change and sealed over the
    // stored profile.
    if (!failure) {
      QFile file(temp);
      if (file.open(QIODevice::ReadOnly)) validated = file.readAll();
      else failure = std::make_exception_ptr(FileSystemException(QStringLiteral("Cannot read the file"), temp, int(file.error())));
    }
    safeDelete(temp);
    if (failure) std::rethrow_exception(failure);
    // A conversion is kept as for a plain profile, sealed again for the same identity and
    // replacing the stored file whole; a failure leaves that file as it was.
    if (validated != plain.toUtf8()) {
      auto sealing = writeAsStringAtomically(path, QString::fromLatin1(sealArmoredForIdentity(validated, ageSecretKey)));
      co_await sealing;
    }
    co_return result;
  }
  auto validating = _handler.validateConfig(path);
  std::optional<QString> error = co_await validating;
  if (!error) co_return std::nullopt;
  // A file the core rejects may still be in a form convertProxies can read. If that yields two
  // proxies, the file becomes one YAML document whose "proxies" list has two entries.
  QList<CoreJsonMap> converted;
  try {
    auto converting = _handler.convertProxies(path);
    converted = co_await converting;
  } catch (...) {
    // The first error is returned, not the conversion's, since it is about the file as it stands.
    co_return error;
  }
  if (converted.isEmpty()) co_return error;
  Json proxies = Json::array();
  for (const CoreJsonMap& proxy : converted) {
    Json object = Json::object();
    for (const auto& [key, value] : proxy) object[toUtf8(key)] = value;
    proxies.push_back(std::move(object));
  }
  Json document = Json::object();
  document["proxies"] = std::move(proxies);
  auto writing = writeAsStringAtomically(path, writeYaml(document));
  co_await writing;
  // The rewritten file must pass on its own, so its verdict replaces the first one. The file stays
  // converted whatever that verdict is.
  auto again = _handler.validateConfig(path);
  std::optional<QString> second = co_await again;
  co_return second;
}

// Checks bytes through a temporary file, without the conversion that validateProfile tries. The
// write is inside the try, so even a half-written file is deleted.
QCoro::Task<std::optional<QString>> CoreController::validateConfigWithData(QByteArray bytes) {
  const QString temp = appPath().tempFilePath();
  std::exception_ptr failure;
  std::optional<QString> result;
  try {
    safeWriteAsBytes(temp, bytes);
    auto validating = _handler.validateConfig(temp);
    result = co_await validating;
  } catch (...) {
    failure = std::current_exception();
  }
  safeDelete(temp);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<CoreJsonMap> CoreController::getProfileOutbounds(qint64 profileId) {
  auto reading = _handler.getProfileOutbounds(appPath().getProfilePath(profileId));
  CoreJsonMap result = co_await reading;
  co_return result;
}

// Callers find the rules under "rules": a config with "rule" set to [a, b] comes back with "rules"
// set to [a, b]. A config without "rule" is returned unchanged.
QCoro::Task<CoreJsonMap> CoreController::readConfig(qint64 profileId) {
  auto reading = _handler.readConfig(appPath().getProfilePath(profileId));
  CoreJsonMap config = co_await reading;
  if (const Json* rule = config.find(QStringLiteral("rule"))) {
    // Copied first, because rule points into config and must not be used after the remove.
    const Json rules = *rule;
    config.remove(QStringLiteral("rule"));
    config.insert(QStringLiteral("rules"), rules);
  }
  co_return config;
}

QCoro::Task<std::pair<ProfileBase, QString>> CoreController::getProfileBase(qint64 profileId) {
  const QString path = appPath().getProfilePath(profileId);
  auto reading = _handler.getProfileBase(path);
  ProfileBase base = co_await reading;
  base.config.remove(QStringLiteral("rule"));
  co_return std::pair<ProfileBase, QString>{std::move(base), path};
}

QCoro::Task<std::optional<QString>> CoreController::getProfileMatchTarget(qint64 profileId) {
  auto reading = _handler.getProfileBase(appPath().getProfilePath(profileId));
  const ProfileBase base = co_await reading;
  co_return lastMatchTarget(base.matchRules);
}

QCoro::Task<QList<Group>> CoreController::getProxiesGroups(QString testUrl, DelayMap delays,
                                                           OrderedMap<QString, QString> selectedMap,
                                                           ProxiesSortType sortType) {
  auto listing = _handler.getProxies();
  ComputeGroupsState state;
  state.proxiesData = co_await listing;
  state.sortType = sortType;
  state.delayMap = std::move(delays);
  state.selectedMap = std::move(selectedMap);
  state.defaultTestUrl = std::move(testUrl);
  auto grouping = toGroupsTask(std::move(state));
  QList<Group> groups = co_await grouping;
  co_return groups;
}

QCoro::Task<CoreIssueMap> CoreController::validateProxies(QList<Json> proxies) {
  // An empty list is answered without a call to the core; the same holds in validateFilters,
  // encodeShareLinks and decodeShareLinks.
  if (proxies.isEmpty()) co_return CoreIssueMap();
  auto validating = _handler.validateProxies(std::move(proxies));
  CoreIssueMap result = co_await validating;
  co_return result;
}

QCoro::Task<CoreIssueMap> CoreController::validateFilters(QList<QString> filters) {
  if (filters.isEmpty()) co_return CoreIssueMap();
  auto validating = _handler.validateFilters(std::move(filters));
  CoreIssueMap result = co_await validating;
  co_return result;
}

QCoro::Task<QList<QString>> CoreController::encodeShareLinks(QList<Json> proxies) {
  if (proxies.isEmpty()) co_return QList<QString>();
  auto encoding = _handler.encodeShareLinks(std::move(proxies));
  QList<QString> result = co_await encoding;
  co_return result;
}

QCoro::Task<QList<QList<CoreJsonMap>>> CoreController::decodeShareLinks(QList<QString> lines) {
  if (lines.isEmpty()) co_return QList<QList<CoreJsonMap>>();
  auto decoding = _handler.decodeShareLinks(std::move(lines));
  QList<QList<CoreJsonMap>> result = co_await decoding;
  co_return result;
}

// The core answers with a file path, and readSpilled turns that into text. The file is removed
// even when reading fails, but only if it lies directly in the spill folder: with the folder
// C:/app/responses, C:/app/responses/a.yaml goes, while C:/app/responses/sub/a.yaml and
// C:/other/a.yaml stay.
QCoro::Task<QString> CoreController::buildProfile(SetupBase setup,
                                                  std::function<QCoro::Task<QString>(QString)> readSpilled) {
  auto building = _handler.buildProfile(std::move(setup));
  const QString spill = co_await building;
  auto reading = readSpilled(spill);
  std::exception_ptr failure;
  QString text;
  try {
    text = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  // The answer file is read once, whoever reads it; one in the spill folder is ours to remove.
  if (QFileInfo(spill).absolutePath() == QDir::cleanPath(QFileInfo(coreSpillFolder()).absoluteFilePath()))
    QFile::remove(spill);
  if (failure) std::rethrow_exception(failure);
  co_return text;
}

// ---------------------------------------------------------------------------------------------
// Boot guard and service checks

QString BootDecision::toString() const {
  return QStringLiteral("BootDecision(none, failures: ") + QString::number(failures) + QStringLiteral(", profile: ") +
         profile.value_or(QStringLiteral("null")) + QStringLiteral(", confirmed: ") +
         (confirmed ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", exit: -)");
}

QCoro::Task<BootDecision> BootGuard::evaluate(const Json&) { co_return BootDecision{}; }

BootGuard& bootGuard() {
  static BootGuard guard;
  return guard;
}

// There is no default case, so a compiler can warn when a status is added without a name. A value
// that matches no case gives an empty string.
QString serviceProbeStatusName(ServiceProbeStatus status) {
  switch (status) {
    case ServiceProbeStatus::available: return QStringLiteral("available");
    case ServiceProbeStatus::unavailable: return QStringLiteral("unavailable");
    case ServiceProbeStatus::restricted: return QStringLiteral("restricted");
    case ServiceProbeStatus::disallowedIsp: return QStringLiteral("disallowedIsp");
    case ServiceProbeStatus::blocked: return QStringLiteral("blocked");
    case ServiceProbeStatus::unsupportedRegion: return QStringLiteral("unsupportedRegion");
    case ServiceProbeStatus::originalsOnly: return QStringLiteral("originalsOnly");
    case ServiceProbeStatus::comingSoon: return QStringLiteral("comingSoon");
    case ServiceProbeStatus::timeout: return QStringLiteral("timeout");
    case ServiceProbeStatus::failed: return QStringLiteral("failed");
  }
  return {};
}

// Zero or empty fields of the item become "no value" here: delay 0 is absent, delay 85 is kept.
// checkedAt is in milliseconds, so 1000 is one second past the 1970 epoch in UTC. Core epoch,
// route version, chains and hits are copied as they are, zero included.
ServiceCheck ServiceCheck::fromItem(ServiceProbeStatus status, const ServiceCheckItem& item) {
  ServiceCheck check;
  check.status = status;
  if (item.delay > 0) check.delay = item.delay;
  check.chains = item.chains;
  if (!item.region.isEmpty()) check.region = item.region;
  if (!item.ip.isEmpty()) check.ip = item.ip;
  if (item.checkedAt > 0) check.checkedAt = QDateTime::fromMSecsSinceEpoch(item.checkedAt, Qt::UTC);
  check.coreEpoch = item.coreEpoch;
  check.routeVersion = item.routeVersion;
  check.hits = item.hits;
  return check;
}

// The time counts too, so two checks with the same outcome at different times are unequal.
bool ServiceCheck::operator==(const ServiceCheck& o) const {
  return status == o.status && delay == o.delay && chains == o.chains && region == o.region && ip == o.ip &&
         checkedAt == o.checkedAt && coreEpoch == o.coreEpoch && routeVersion == o.routeVersion && hits == o.hits;
}

QString ServiceCheck::toString() const {
  auto orNull = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("null")); };
  return QStringLiteral("ServiceCheck(") + serviceProbeStatusName(status) + QStringLiteral(", delay: ") +
         (delay ? QString::number(*delay) : QStringLiteral("null")) + QStringLiteral(", node: ") + orNull(node()) +
         QStringLiteral(", region: ") + orNull(region) + QStringLiteral(", ip: ") + orNull(ip) + u')';
}

// Must not use a field that operator== ignores, or equal checks could hash differently; change the
// two together. Missing values hash as -1 or an empty string, which at worst causes a collision.
// Order counts: chains A, B and B, A feed the seed differently.
size_t qHash(const ServiceCheck& c, size_t seed) {
  seed = hashCombine(seed, ::qHash(int(c.status)));
  seed = hashCombine(seed, ::qHash(c.delay.value_or(-1)));
  for (const QString& s : c.chains) seed = hashCombine(seed, ::qHash(s));
  seed = hashCombine(seed, ::qHash(c.region.value_or(QString())));
  seed = hashCombine(seed, ::qHash(c.ip.value_or(QString())));
  seed = hashCombine(seed, ::qHash(c.checkedAt ? c.checkedAt->toMSecsSinceEpoch() : -1));
  seed = hashCombine(seed, ::qHash(c.coreEpoch));
  seed = hashCombine(seed, ::qHash(c.routeVersion));
  for (const RouteHit& h : c.hits) seed = hashCombine(seed, qHash(h));
  return seed;
}

}  // namespace ov
