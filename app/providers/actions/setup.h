#pragma once

// The setup action: turns the current profile and the user's settings into the configuration
// the core runs and hands it to the core, one setup at a time on its setup queue. A setup
// gathers the profile's inputs (the core's parse of the profile file, the profile's script,
// its overrides, added rules and field-by-field parts), builds the final configuration on a
// background worker, and stops there when the digest equals the one the core last accepted.
//
// A build that fails sends nothing: the core keeps running the configuration it has, and the
// user sees why. Neither then nor when the core refuses the configuration does the profile
// become current: the one the core still runs stays current, and the user reads why in terms of
// what they wrote. A remote script runs only in the script sandbox, and only the content the user
// accepted: the first content is taken as accepted, a changed one waits for the user.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/function.h"
#include "app/core/rpc_records.h"
#include "app/enum/authorization.h"
#include "app/models/clash_config.h"
#include "app/models/network_props.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile.h"
#include "app/models/state_inputs.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/background_tasks.h"
#include "app/providers/actions/final_config.h"

namespace ov {

class CoreController;

enum class SetupTaskResult { completed, failed, handoffToCoreRestart };

// What one build gives the setup: an overlay on the profile file when the core parsed it.
struct SetupBuild {
  std::optional<SetupBase> base;
  AppliedConfigCounts counts;
  QString md5;
  QString yaml;
  int moduleRules = 0;  // the MITM modules' rules ahead of the others
  OV_RECORD(SetupBuild, field("base", &SetupBuild::base), field("counts", &SetupBuild::counts),
            field("md5", &SetupBuild::md5), field("yaml", &SetupBuild::yaml),
            field("moduleRules", &SetupBuild::moduleRules))
};

// What the last setup that reached the core (or was short-circuited) was built from.
struct AppliedSetupInputs {
  SetupState setupState;
  PatchClashConfig patch;
  NetworkProps network;
  SetupParams params;  // without base and selections: a change of selections is no change
  OV_RECORD(AppliedSetupInputs, field("setupState", &AppliedSetupInputs::setupState),
            field("patch", &AppliedSetupInputs::patch), field("network", &AppliedSetupInputs::network),
            field("params", &AppliedSetupInputs::params))
};

// The configuration the core last accepted. The core keeps running it when it refuses a later
// one, and so does the app: that profile stays the current one.
struct AcceptedSetup {
  std::optional<qint64> profileId;
  QString md5;
  AppliedConfigCounts counts;
  AppliedSetupInputs inputs;
};

// The accepted content digest of each remote script, kept in a file of the data folder.
class ScriptApprovals {
 public:
  explicit ScriptApprovals(QString filePath);
  // True when this content may run: the script has no url (the user's own), or its content is
  // the accepted one, or nothing was accepted yet (then this content becomes the accepted one).
  bool allows(const Script& script, const QString& contentMd5);
  // The user accepted this content.
  void accept(qint64 scriptId, const QString& contentMd5);

 private:
  void load();
  void save() const;
  QString _filePath;
  bool _loaded = false;
  OrderedMap<QString, QString> _accepted;  // script id to content MD5
};

// What the setup reads and calls beyond the state container. The start-up fills it from the
// profiles, scripts, proxies and desktop parts; tests fill it with their own.
struct SetupPorts {
  CoreController* controller = nullptr;
  std::function<QList<Profile>()> profiles;
  std::function<void(const Profile&)> putProfile;
  std::function<QCoro::Task<SetupState>(std::optional<qint64> profileId)> setupState;
  std::function<OrderedMap<QString, QString>()> selectedMap;
  std::function<CoreOptions()> coreOptions;
  // Downloads a url profile whose file is missing; none when nothing was needed.
  std::function<QCoro::Task<std::optional<Profile>>(Profile)> checkAndUpdateAndCopy;
  std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
  std::function<QCoro::Task<bool>()> restartCore;  // none: the core action's restart
  std::function<QCoro::Task<void>()> updateGroups;    // none: the proxies action's
  std::function<QCoro::Task<void>()> syncProviders;  // none: the providers list's own sync
  std::function<void()> cancelDelayTests;            // none: the proxies action's
  // The native script evaluator: script text and configuration JSON to configuration JSON.
  std::function<QCoro::Task<QString>(QString script, QString config)> evaluateScript;
  // Makes a stored rule provider's file ready; answers its definition for the core.
  std::function<QCoro::Task<Json>(ClashProvider)> prepareRuleProvider;
  std::function<QString(qint64 profileId)> profilePath;
  QString profilesPath;
  QString configFilePath;
  QString defaultUA;
  std::shared_ptr<ScriptApprovals> approvals;
};

// Overridden by the start-up; reading it without an override is an error.
extern const Provider<std::shared_ptr<SetupPorts>> setupPortsProvider;

class SetupAction final : public Action {
 public:
  explicit SetupAction(Ref& ref);
  ~SetupAction() override;

  // Queues one setup; true unless it failed. `preloadInvoke` runs beside the core's call and
  // makes failures reach the caller; `silence` shows no loading indicator.
  QCoro::Task<bool> applyProfile(bool force = false, std::function<QCoro::Task<void>()> preloadInvoke = {},
                                 bool silence = false);
  // A silent apply once the inputs have been quiet for the last setup's duration (2 to 10 s).
  void applyProfileDebounce(bool force = false);
  // Empties the runtime lists and applies with force; true before the app is initialised.
  QCoro::Task<bool> fullSetup();
  QCoro::Task<bool> inputsApplied();
  void autoApplyProfile();
  void applyIfGlobalRulesUsed();
  void updateConfigDebounce();
  QCoro::Task<void> updateConfig();
  void changeMode(Mode mode);
  QCoro::Task<bool> requestAdmin(bool enable);
  std::optional<Profile> recoverMissingProfile();
  // Stopping the proxy drops a waiting debounced apply.
  void cancelDebouncedApply();

  QCoro::Task<SetupBuild> getProfile(PatchClashConfig effectivePatch, SetupState state);
  QCoro::Task<QString> getProfileWithId(qint64 profileId);
  QCoro::Task<Json> handleEvaluate(QString script, Json config);
  QCoro::Task<ClashConfig> evaluateOutbounds(QString script, Json config);

  PatchClashConfig _effectivePatchConfig(const PatchClashConfig& patch) const;
  std::chrono::microseconds debounceDelay() const;

  // Whether the TUN authorisation has just installed the helper (the core is about to restart).
  QCoro::Task<bool> _authorizeTunBeforeRestart();
  void _forgetTunAuthorization();
  // The proxy groups, then the providers, read again from the core.
  QCoro::Task<void> refreshGroupsAndProviders();

  // Running state and listening. The proxy is on while the core listens; every request shows
  // its state at once and rolls back on failure only while it is still the latest request.
  QCoro::Task<bool> setRunning(bool running, bool initialize = false);
  QCoro::Task<bool> _run(bool running, bool initialize);
  // "listener.start" or "listener.stop".
  QCoro::Task<void> setCoreRunning(bool listening);
  void resetCoreTraffic();
  // Listening follows the excluded Wi-Fi networks (debounced, on the run queue).
  void syncSuspend();
  // The connected core crashed: the proxy shows off and switches on again after the restart.
  void onCoreLost();
  void resumeOnRestart() { _resumeOnRestart = true; }
  bool resumesOnRestart() const { return _resumeOnRestart; }
  // Restores the running state once at start-up; waits until the initial run has settled.
  QCoro::Task<void> initStatus();
  // A time-out, a core that never answered, or a service that refused the core.
  static bool _isUnanswered(const std::exception_ptr& error);

 private:
  struct RunRequest {
    bool running = false;
    bool initialize = false;
    std::optional<qint64> previousStartMicros;  // the local start time before this request
  };
  using RunRequestPtr = std::shared_ptr<const RunRequest>;
  bool _isCurrent(const RunRequestPtr& request) const { return _currentRun == request; }
  QCoro::Task<bool> _start(RunRequestPtr request);
  QCoro::Task<bool> _stop(RunRequestPtr request);
  void _rollbackRunning(const RunRequestPtr& request);
  QCoro::Task<void> _startCoreRunning(RunRequestPtr request);
  QCoro::Task<void> _setCoreRunning(RunRequestPtr request);
  QCoro::Task<void> _setListening(bool listening);
  QCoro::Task<void> _restoreStatus();
  void _setLocalRunning(bool running);
  void _syncRuntimeTicker();
  void _stopRuntimeTicker();
  void _refreshRunningState();
  void _updateRunTime();
  bool _isTrafficShown() const;

  QCoro::Task<SetupTaskResult> _setupConfig(bool force, std::function<QCoro::Task<void>()> preloadInvoke,
                                            bool silence);
  QCoro::Task<std::pair<SetupState, SetupBuild>> _readAndBuild(std::optional<qint64> profileId,
                                                               PatchClashConfig effective);
  // Writes "config.yaml" when the core does not read the profile file itself, then "config.setup".
  QCoro::Task<void> _sendToCore(SetupParams params, QString yaml, std::optional<Profile> profile,
                                std::function<QCoro::Task<void>()> preloadInvoke);
  QCoro::Task<QString> _profileText(qint64 profileId);
  // After a setup that left the core on the accepted configuration: the state names that one
  // again, and the profile that was not applied is no longer current when the accepted one is
  // another profile. Answers the banner around `reason`.
  QString _keepAccepted(const std::optional<Profile>& refused, const QString& reason);
  QCoro::Task<bool> _restartCoreAfterAuthorization();
  QCoro::Task<OrderedSet<QString>> _outboundNamesOf(qint64 profileId, QString digest);
  std::optional<Profile> _currentProfile();
  SetupPorts& ports() const;
  SetupParams _appliedParams() const;

  SerialTaskScheduler _setupQueue;
  std::optional<AppliedSetupInputs> _lastAppliedInputs;
  std::optional<AcceptedSetup> _acceptedSetup;
  std::chrono::microseconds _lastSetupDuration{0};
  bool _pendingForce = false;
  std::optional<std::pair<QString, OrderedSet<QString>>> _outboundNamesCache;
  Debouncer _debouncer;

  SerialTaskScheduler _runQueue;
  RunRequestPtr _currentRun;
  std::optional<qint64> _localStartMicros;      // monotonic, while the proxy is on
  std::optional<qint64> _lastRunTimeUpdateMicros;
  TimerHandle _runTimeTicker;
  bool _tickerRunning = false;
  bool _resumeOnRestart = false;
  std::optional<SharedFuture<void>> _initialRun;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const ActionProvider<SetupAction> setupActionProvider;

// The counts of a configuration with nothing in it.
inline constexpr AppliedConfigCounts kEmptyConfigCounts{0, 0, 0};

}  // namespace ov
