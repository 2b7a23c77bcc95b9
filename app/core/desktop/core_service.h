#pragma once

// The one object the app talks to about the core: it owns the pipe transport, the lifecycle
// with its launchers and the RPC client, implements CoreHandlerInterface over that client, and
// turns the loss of a running core into a crash event. Beside it: the controller's composite
// operations, the boot guard and the record of one service check.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/core_handler_interface.h"
#include "app/core/core_rpc_client.h"
#include "app/core/core_transport.h"
#include "app/core/desktop/helper_client.h"
#include "app/core/desktop/launchers.h"
#include "app/core/desktop/lifecycle.h"
#include "app/models/common/group.h"

namespace ov {

class CoreService final : public CoreHandlerInterface {
 public:
  struct Parts {
    QString address;                                         // the pipe name
    CorePipeBind bind;                                       // the pipe server
    std::function<std::shared_ptr<DesktopCoreLauncherResolver>()> resolver;
    QString spillFolder;
    CoreEventManager* events = nullptr;
    Clock* clock = nullptr;
    DesktopCoreTimeouts timeouts;
  };
  // The process's pipe name, the native pipe server, the helper-or-direct resolver over the
  // core beside the program, the app's spill folder, event manager and clock.
  static Parts defaultParts();

  explicit CoreService(Parts parts = defaultParts());
  ~CoreService() override;
  CoreService(const CoreService&) = delete;
  CoreService& operator=(const CoreService&) = delete;

  SharedFuture<CoreLifecycleResult> start() { return _lifecycle->start(); }
  SharedFuture<CoreLifecycleResult> restart() { return _lifecycle->restart(); }
  // Closes the lifecycle (stopping the core and the transport), then the RPC client. Once.
  SharedFuture<CoreLifecycleResult> close();

  DesktopCoreLifecycle& lifecycle() { return *_lifecycle; }
  CoreRpcClient& rpcClient() { return *_client; }
  DesktopCoreTransport& transport() { return *_transport; }

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds> timeout) override;

 private:
  QCoro::Task<CoreLifecycleResult> _close();

  CoreEventManager& _events;
  std::unique_ptr<IpcCoreTransport> _transport;
  std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
  std::unique_ptr<CoreRpcClient> _client;
  Broadcast<DesktopCoreFailure>::Subscription _crashSubscription;
  std::optional<SharedFuture<CoreLifecycleResult>> _closeResult;
};

// The process-wide service, built on first use; nothing is launched until `start`.
CoreService& coreService();

// The text of the crash event for a lost session: the stopped-core message with the cause's
// text as the reason, or the generic one without a cause.
QString coreSessionLostMessage(const std::exception_ptr& cause);

// A profile is age-encrypted and no key was given to open it.
class AgeSecretKeyRequiredException : public std::runtime_error {
 public:
  AgeSecretKeyRequiredException() : std::runtime_error("An age secret key is required to open this profile") {}
};

// Composite operations over the core handler.
class CoreController final {
 public:
  struct Settings {
    // Where the geodata files are copied from when missing in the home folder.
    QString geoAssetFolder;
  };
  static Settings defaultSettings();

  explicit CoreController(CoreHandlerInterface& handler, Settings settings = defaultSettings());

  // The home folder (created when missing), the geodata copied in, then "core.init".
  QCoro::Task<void> init(qint64 version);
  QCoro::Task<void> setupConfig(SetupParams params, std::optional<SharedFuture<void>> alongside = std::nullopt);
  QCoro::Task<std::optional<QString>> validateProfile(QString path, QString ageSecretKey);
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes);
  QCoro::Task<CoreJsonMap> getProfileOutbounds(qint64 profileId);
  // The answer's "rule" moves to "rules".
  QCoro::Task<CoreJsonMap> readConfig(qint64 profileId);
  // The base's configuration without its "rule" key, with the profile's path.
  QCoro::Task<std::pair<ProfileBase, QString>> getProfileBase(qint64 profileId);
  // The target of the last MATCH rule of the profile's base that names one; absent without.
  QCoro::Task<std::optional<QString>> getProfileMatchTarget(qint64 profileId);
  // The core's groups ("proxy.list"), built and sorted on a background worker; `delays` is by
  // test URL, then proxy name, and `testUrl` serves the groups without their own.
  QCoro::Task<QList<Group>> getProxiesGroups(QString testUrl, DelayMap delays, OrderedMap<QString, QString> selectedMap,
                                             ProxiesSortType sortType);
  QCoro::Task<CoreIssueMap> validateProxies(QList<Json> proxies);
  QCoro::Task<CoreIssueMap> validateFilters(QList<QString> filters);
  QCoro::Task<QList<QString>> encodeShareLinks(QList<Json> proxies);
  QCoro::Task<QList<QList<CoreJsonMap>>> decodeShareLinks(QList<QString> lines);
  // "profile.build" answers with a spill file; its text is read and the file deleted.
  QCoro::Task<QString> buildProfile(SetupBase setup, std::function<QCoro::Task<QString>(QString)> readSpilled);

  // Copies each missing geodata file from the asset folder; never overwrites.
  void initGeo(const QString& homeDir) const;

 private:
  CoreHandlerInterface& _handler;
  Settings _settings;
};

// The process-wide controller over coreService().
CoreController& coreController();

enum class BootRecovery { none };

struct BootDecision {
  BootRecovery recovery = BootRecovery::none;
  qint64 failures = 0;
  std::optional<QString> profile;
  bool confirmed = false;
  bool operator==(const BootDecision&) const = default;
  QString toString() const;
};

// Start-up asks it whether to start in a recovery mode; it always answers no.
class BootGuard final {
 public:
  QCoro::Task<BootDecision> evaluate(const Json& config);
};
BootGuard& bootGuard();

enum class ServiceProbeStatus {
  available, unavailable, restricted, disallowedIsp, blocked, unsupportedRegion, originalsOnly, comingSoon,
  timeout, failed,
};
QString serviceProbeStatusName(ServiceProbeStatus status);

struct ServiceCheck {
  ServiceProbeStatus status = ServiceProbeStatus::failed;
  std::optional<qint64> delay;  // ms; none when the core reported 0 or less
  QList<QString> chains;
  std::optional<QString> region;
  std::optional<QString> ip;
  std::optional<QDateTime> checkedAt;
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  QList<RouteHit> hits;

  // From the core's item, with its status already mapped.
  static ServiceCheck fromItem(ServiceProbeStatus status, const ServiceCheckItem& item);
  std::optional<QString> node() const { return chains.isEmpty() ? std::nullopt : std::optional(chains.first()); }
  bool operator==(const ServiceCheck& other) const;
  QString toString() const;
};
size_t qHash(const ServiceCheck& check, size_t seed = 0);

}  // namespace ov
