/*
 * Builds the configuration for the current profile, hands it to the core and remembers what the
 * core accepted. applyProfile queues _setupConfig, which settles the profile and the TUN
 * authorization, builds through getProfile, and sends the result through _sendToCore unless its
 * digest matches the one applied already. Authorization has to come before the build, because
 * _effectivePatchConfig reads its state to decide whether TUN stays on. _lastAppliedInputs,
 * _acceptedSetup and the applied digest and counts in globalState() describe the running setup
 * together, so a change to one usually needs the others changed too. ScriptApprovals is consulted
 * during the build and can stop it before anything reaches the core.
 */
#include "app/providers/actions/setup.h"

#include "app/providers/actions/core.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/actions/setup_refusal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "app/common/async.h"
#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/yaml_writer.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/l10n/locale.h"
#include "app/models/references.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/global_state.h"
#include "app/providers/vpn_state.h"

namespace ov {

// ---------------------------------------------------------------------------------------------
// Script approvals

ScriptApprovals::ScriptApprovals(QString filePath) : _filePath(std::move(filePath)) {}

// Reads the file at most once per object. _loaded is set before the attempt, so a missing or
// unreadable file counts as an empty list and is not tried again.
void ScriptApprovals::load() {
  if (_loaded) return;
  _loaded = true;
  QFile file(_filePath);
  if (!file.open(QIODevice::ReadOnly)) return;
  // Parsing runs with exceptions turned off: malformed text gives a discarded value, which fails
  // the is_object() test below and leaves the list empty.
  const Json stored = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (!stored.is_object()) return;
  // An entry whose value is not a string is skipped on its own; the other entries are still taken.
  for (auto it = stored.begin(); it != stored.end(); ++it)
    if (it->is_string()) _accepted.insert(fromUtf8(it.key()), fromUtf8(it->get<std::string>()));
}

// Writes the whole map to a neighbouring .tmp file and then renames it over the real one. If the
// write throws, the rename is not reached and the earlier file stays as it was.
void ScriptApprovals::save() const {
  Json out = Json::object();
  for (const auto& [id, md5] : _accepted) out[toUtf8(id)] = toUtf8(md5);
  const QString tmp = _filePath + QStringLiteral(".tmp");
  safeWriteAsString(tmp, fromUtf8(out.dump()));
  renameReplacing(tmp, _filePath);
}

// A script without an address passes without a look at the file. For one with an address, the
// first text seen is recorded and allowed, and later texts must have the same digest. For example,
// script 7 first seen with digest A stores "7": "A"; when its text changes to digest B the answer
// is false until accept(7, B) is called.
bool ScriptApprovals::allows(const Script& script, const QString& contentMd5) {
  if (!script.url || script.url->isEmpty()) return true;
  load();
  const QString key = QString::number(script.id);
  if (const QString* accepted = _accepted.find(key)) return *accepted == contentMd5;
  accept(script.id, contentMd5);
  return true;
}

// The stored entries must be loaded before the insert, since save() writes the whole map: without
// load() the file would be left with this one entry alone.
void ScriptApprovals::accept(qint64 scriptId, const QString& contentMd5) {
  load();
  _accepted.insert(QString::number(scriptId), contentMd5);
  save();
}

// ---------------------------------------------------------------------------------------------

const Provider<std::shared_ptr<SetupPorts>> setupPortsProvider(
    "setupPortsProvider",
    [](Ref&) -> std::shared_ptr<SetupPorts> { throwMustBeOverridden(QStringLiteral("setupPortsProvider")); },
    Lifetime::keepAlive);

const ActionProvider<SetupAction> setupActionProvider = actionProvider<SetupAction>("setupActionProvider");

namespace {

// Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, so callers
// test it first; an exception of another type simply gives false.
bool isConfigRejected(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CoreMethodException& e) {
    return e.code() == QStringLiteral("config_rejected");
  } catch (...) {
    return false;
  }
}

void logFailure(const QString& title, const std::exception_ptr& error) {
  commonPrint().log(title + QStringLiteral(" ===> ") + compactError(error), LogLevel::warning);
}

}  // namespace

SetupAction::SetupAction(Ref& ref) : Action(ref) {
  // The run-time ticker runs only while the window shows the traffic.
  ref.listen(appVisibleProvider, [this](const auto&, bool) { _syncRuntimeTicker(); });
  // The first notification has no previous value and counts as a change, so the ticker is brought
  // in line then too.
  ref.listen(appSettingProvider, [this](const std::optional<AppSettingProps>& previous, const AppSettingProps& next) {
    if (!previous || previous->showTrayTitle != next.showTrayTitle) _syncRuntimeTicker();
  });
}

SetupAction::~SetupAction() {
  *_alive = false;
  _stopRuntimeTicker();
}

// Turns the answer of requestAdmin around: true means that authorization was granted just now and
// the core has yet to be restarted for it.
QCoro::Task<bool> SetupAction::_authorizeTunBeforeRestart() {
  auto asking = requestAdmin(container().read(patchClashConfigProvider).tun.enable);
  const bool reconfigure = co_await std::move(asking);
  co_return !reconfigure;
}

// Back to none, the one state in which requestAdmin asks again.
void SetupAction::_forgetTunAuthorization() {
  container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::none);
}

SetupPorts& SetupAction::ports() const { return *container().read(setupPortsProvider); }

// Fills in the options alone. Both inputsApplied and _setupConfig take their snapshot from here,
// so the two compare equal as long as the core options have not changed.
SetupParams SetupAction::_appliedParams() const {
  SetupParams params;
  params.options = ports().coreOptions ? ports().coreOptions() : CoreOptions{};
  return params;
}

// Follows the time the last setup took, kept between 2 and 10 seconds. A setup of 0.4 s gives 2 s,
// one of 5 s gives 5 s, and one of 30 s gives 10 s.
std::chrono::microseconds SetupAction::debounceDelay() const {
  return std::clamp(_lastSetupDuration, std::chrono::microseconds(2'000'000), std::chrono::microseconds(10'000'000));
}

// Works on a copy, so the user's stored settings keep their values while the core gets the
// restricted ones. Safe mode turns off both TUN and the external controller, whatever the
// authorization or the secret.
PatchClashConfig SetupAction::_effectivePatchConfig(const PatchClashConfig& patch) const {
  PatchClashConfig out = patch;
  if (container().read(safeModeProvider)) {
    out.tun.enable = false;
    out.externalController = ExternalControllerStatus::close;
    return out;
  }
  // The wish for TUN is not enough: while authorization is none or unauthorized, the core is
  // configured without it.
  out.tun.enable =
      patch.tun.enable && container().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
  // Without a secret the external controller stays closed, even if the user's settings open it.
  if (patch.secret.isEmpty()) out.externalController = ExternalControllerStatus::close;
  return out;
}

// Gives a copy, or nothing when no profile is selected or the selected id is not in the list. A
// caller that edits the copy has to store it with putProfile, as changeMode does.
std::optional<Profile> SetupAction::_currentProfile() {
  const std::optional<qint64> id = container().read(currentProfileIdProvider);
  if (!id) return std::nullopt;
  for (const Profile& p : ports().profiles()) if (p.id == *id) return p;
  return std::nullopt;
}

// Acts only when an id is selected, the list is not empty and the id is not in it. With 5 selected
// and profiles 2 and 3 in the list, the selection moves to 2 and that profile is returned. An
// empty list leaves the selection alone.
std::optional<Profile> SetupAction::recoverMissingProfile() {
  const std::optional<qint64> stored = container().read(currentProfileIdProvider);
  const QList<Profile> profiles = ports().profiles();
  if (!stored || profiles.isEmpty()) return std::nullopt;
  for (const Profile& p : profiles) if (p.id == *stored) return std::nullopt;
  commonPrint().log(QStringLiteral("profile %1 is missing, falling back to %2").arg(*stored).arg(profiles.first().id),
                    LogLevel::warning);
  container().notifier(currentProfileIdProvider).setValue(profiles.first().id);
  return profiles.first();
}

// True means the caller may go on with its work; false means authorization was granted just now
// and the core must be restarted first. It asks only when TUN is wanted, safe mode is off and the
// state is none, so a call made after that restart finds authorized and returns true at once.
QCoro::Task<bool> SetupAction::requestAdmin(bool enable) {
  auto& state = container().notifier(authorizedTunEnableProvider);
  if (!enable || container().read(safeModeProvider) || state.value() != TunAuthorizationState::none) co_return true;
  // Set before the wait, so that a second call arriving meanwhile does not ask again. That call
  // goes on at once, and _effectivePatchConfig keeps TUN off for it.
  state.setValue(TunAuthorizationState::unauthorized);
  auto authorizing = ports().authorizeCore();
  const AuthorizeCode code = co_await std::move(authorizing);
  switch (code) {
    case AuthorizeCode::error: {
      // With the state back at none, the user can switch TUN on later and be asked again. The
      // setting itself is turned off too; otherwise the next setup would ask straight away.
      container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::none);
      container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.tun.enable = false;
        return p;
      });
      globalState().feedback().showErrorBanner(QStringLiteral("TUN could not be authorized, so it was turned off."));
      co_return true;
    }
    // No restart is asked for in this case: TUN counts as authorized and the caller goes on.
    case AuthorizeCode::none:
      container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::authorized);
      co_return true;
    case AuthorizeCode::success:
      container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::authorized);
      co_return false;
  }
  co_return true;
}

// Uses the port's restart when one is set and the core action otherwise. If the restart throws,
// the authorization is forgotten before the exception goes on, so the next attempt starts again
// from the question. A plain false leaves the authorization in place.
QCoro::Task<bool> SetupAction::_restartCoreAfterAuthorization() {
  bool restarted = false;
  std::exception_ptr failure;
  try {
    if (ports().restartCore) {
      restarted = co_await ports().restartCore();
    } else {
      auto restarting = container().read(coreActionProvider)->restartCore();
      restarted = co_await std::move(restarting);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    _forgetTunAuthorization();
    std::rethrow_exception(failure);
  }
  co_return restarted;
}

// Runs the setup as a task of _setupQueue. When that task ends with a fresh TUN authorization, the
// core is restarted here, after the task has finished, and the result of the restart becomes the
// answer. Otherwise false means that the setup failed.
QCoro::Task<bool> SetupAction::applyProfile(bool force, std::function<QCoro::Task<void>()> preloadInvoke,
                                            bool silence) {
  auto queued = _setupQueue.run([this, force, preloadInvoke, silence]() {
    return _setupConfig(force, preloadInvoke, silence);
  });
  const SetupTaskResult result = co_await std::move(queued);
  if (result == SetupTaskResult::handoffToCoreRestart) {
    auto restarting = _restartCoreAfterAuthorization();
    const bool restarted = co_await std::move(restarting);
    co_return restarted;
  }
  co_return result != SetupTaskResult::failed;
}

void SetupAction::applyProfileDebounce(bool force) {
  // Force adds up over the calls that the debounce merges: a forced call followed by an unforced
  // one within the delay still ends in a forced apply.
  _pendingForce = _pendingForce || force;
  // The coroutine takes the action as an argument: the debouncer drops this lambda once it ran.
  _debouncer.call(
      FunctionTag::applyProfile,
      [this]() -> QCoro::Task<void> {
        return [](SetupAction* self) -> QCoro::Task<void> {
          // The flag is taken and cleared before the apply starts, so a forced request that
          // arrives during the apply counts for the next one.
          const bool forced = std::exchange(self->_pendingForce, false);
          auto applying = self->applyProfile(forced, {}, true);
          co_await std::move(applying);
        }(this);
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(debounceDelay()));
}

// The flag has to go with the call; otherwise the next unforced apply would inherit the force of
// the cancelled one.
void SetupAction::cancelDebouncedApply() {
  _debouncer.cancel(FunctionTag::applyProfile);
  _pendingForce = false;
}

// Before the app is initialized this does nothing and reports success. Otherwise it drops the
// delay results, which belong to the setup being replaced, and applies by force, so that an
// unchanged digest does not skip the core. Exceptions are logged and come back as false.
QCoro::Task<bool> SetupAction::fullSetup() {
  if (!container().read(initProvider)) co_return true;
  if (ports().cancelDelayTests)
    ports().cancelDelayTests();
  else
    container().read(proxiesActionProvider)->cancelDelayTests();
  container().notifier(delayDataSourceProvider).setValue({});
  container().notifier(delayFailuresProvider).setValue({});
  // A QCoro task starts running when it is called, so the apply is already under way when the
  // runtime is reset on the next line; only its result is awaited further down.
  auto applying = applyProfile(true);
  resetRuntimeForFullSetup(container());
  bool result = false;
  std::exception_ptr failure;
  try {
    result = co_await std::move(applying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log(QStringLiteral("fullSetup ===> ") + compactError(failure), LogLevel::warning);
    co_return false;
  }
  co_return result;
}

// Tells whether a setup built now would have the same inputs as the last one applied. No record,
// or a state that cannot be read, gives false, so autoApplyProfile then applies rather than skips.
QCoro::Task<bool> SetupAction::inputsApplied() {
  if (!_lastAppliedInputs) co_return false;
  std::optional<SetupState> state;
  try {
    state = co_await ports().setupState(container().read(currentProfileIdProvider));
  } catch (...) {
    co_return false;
  }
  // Must be put together exactly as the candidate in _setupConfig. A field filled differently here
  // would never compare equal, and each automatic check would end in a new setup.
  const AppliedSetupInputs now{*state, _effectivePatchConfig(container().read(patchClashConfigProvider)),
                               container().read(networkSettingProvider), _appliedParams()};
  co_return now == *_lastAppliedInputs;
}

// Compares the inputs first, so nothing is built or sent when the running setup already matches
// them.
void SetupAction::autoApplyProfile() {
  runAfterFrame([this] {
    [](SetupAction* self) -> QCoro::Task<void> {
      auto checking = self->inputsApplied();
      const bool applied = co_await std::move(checking);
      if (applied) co_return;
      auto applying = self->applyProfile();
      co_await std::move(applying);
    }(this);
  });
}

// Goes by the profile's type alone: with a custom profile, or with none, no apply is scheduled.
void SetupAction::applyIfGlobalRulesUsed() {
  const std::optional<Profile> profile = _currentProfile();
  if (profile && profile->type != ProfileType::custom) applyProfileDebounce();
}

void SetupAction::updateConfigDebounce() {
  _debouncer.call(FunctionTag::updateConfig, [this]() { return updateConfig(); });
}

// The light way to pass on changed settings: the core gets the new parameters without a rebuild of
// the profile. TUN authorization is still settled first, since the parameters depend on it.
QCoro::Task<void> SetupAction::updateConfig() {
  auto run = globalState().safeRun([this]() -> QCoro::Task<void> {
    return [](SetupAction* self) -> QCoro::Task<void> {
      const PatchClashConfig patch = self->container().read(patchClashConfigProvider);
      auto asking = self->requestAdmin(patch.tun.enable);
      const bool reconfigure = co_await std::move(asking);
      // After a fresh authorization the core is restarted and this update is not sent.
      if (!reconfigure) {
        auto restarting = self->_restartCoreAfterAuthorization();
        co_await std::move(restarting);
        co_return;
      }
      const UpdateParams params = self->_effectivePatchConfig(patch).toUpdateParams(
          self->container().read(networkSettingProvider).authentication.credentials(), self->_appliedParams().options);
      auto handler = self->container().read(coreHandlerProvider);
      auto updating = handler->updateConfig(params);
      co_await std::move(updating);
      // The update may have switched TUN, so the value read earlier no longer counts.
      self->container().invalidate(coreTunStateProvider);
    }(this);
  });
  co_await std::move(run);
}

void SetupAction::changeMode(Mode mode) {
  container().notifier(patchClashConfigProvider).update([mode](PatchClashConfig p) {
    p.mode = mode;
    return p;
  });
  if (mode != Mode::global) return;
  // The proxies view opens on the group that global mode routes through.
  std::optional<Profile> profile = _currentProfile();
  // Without a profile, or with the group chosen already, nothing is stored.
  if (!profile || profile->currentGroupName == QStringLiteral("GLOBAL")) return;
  profile->currentGroupName = QStringLiteral("GLOBAL");
  ports().putProfile(*profile);
}

// ---------------------------------------------------------------------------------------------
// Building

QCoro::Task<Json> SetupAction::handleEvaluate(QString script, Json config) {
  // The script gets an object under this key even when the profile has none or holds null, so it
  // can add to it without a check of its own.
  if (!config.contains("proxy-providers") || config["proxy-providers"].is_null())
    config["proxy-providers"] = Json::object();
  QString answer;
  std::exception_ptr failure;
  const QString json = fromUtf8(config.dump());
  try {
    answer = co_await ports().evaluateScript(script, json);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever the evaluation threw is reduced to its message, so callers have one exception type to
  // handle for script errors. An exception not derived from std::exception passes through
  // unchanged.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const MessageException& e) {
      throw MessageException(e.message());
    } catch (const std::exception& e) {
      throw MessageException(QString::fromUtf8(e.what()));
    }
  }
  // Broken JSON, null and arrays all end in the same message, because the parse reports failure
  // through its value and not by throwing.
  Json result = Json::parse(toUtf8(answer), nullptr, false);
  if (!result.is_object()) throw MessageException(QStringLiteral("script did not return a configuration object"));
  co_return result;
}

QCoro::Task<ClashConfig> SetupAction::evaluateOutbounds(QString script, Json config) {
  auto evaluating = handleEvaluate(std::move(script), std::move(config));
  const Json answer = co_await std::move(evaluating);
  // Cuts the script's answer down before it is parsed as a ClashConfig: proxies and groups keep
  // only name and type, and of the rules only the MATCH ones stay. A missing list, or one of
  // another type, becomes an empty one.
  auto reducing = compute(
      [](const Json& a) {
        Json reduced = Json::object();
        for (const char* key : {"proxies", "proxy-groups"}) {
          Json list = Json::array();
          auto it = a.find(key);
          if (it != a.end() && it->is_array())
            for (const Json& e : *it)
              if (e.is_object()) list.push_back(Json{{"name", e.value("name", Json())}, {"type", e.value("type", Json())}});
          reduced[key] = std::move(list);
        }
        Json rules = Json::array();
        if (auto it = a.find("rules"); it != a.end() && it->is_array())
          for (const Json& r : *it)
            if (r.is_string()) {
              const QString line = fromUtf8(r.get<std::string>());
              // Compares the first comma-separated field without regard to case or outer spaces: "
              // match,Proxy" is kept, while "DOMAIN,match.example,DIRECT" is not.
              if (line.section(u',', 0, 0).trimmed().toUpper() == u"MATCH") rules.push_back(r);
            }
        reduced["rules"] = std::move(rules);
        return ClashConfig::fromJson(reduced);
      },
      answer);
  ClashConfig outbounds = co_await std::move(reducing);
  co_return outbounds;
}

// Keeps the names of one profile text at a time, keyed by its digest alone. The same digest
// answers without asking the core; another digest fetches the names and replaces the entry.
QCoro::Task<OrderedSet<QString>> SetupAction::_outboundNamesOf(qint64 profileId, QString digest) {
  if (_outboundNamesCache && _outboundNamesCache->first == digest) {
    OrderedSet<QString> cached = _outboundNamesCache->second;  // a copy: GCC 12 would move the member out
    co_return cached;
  }
  auto fetching = ports().controller->getProfileOutbounds(profileId);
  const CoreJsonMap outbounds = co_await std::move(fetching);
  Json map = Json::object();
  for (const auto& [key, value] : outbounds) map[toUtf8(key)] = value;
  OrderedSet<QString> names = outboundNamesOf(map);
  _outboundNamesCache = std::make_pair(digest, names);
  co_return names;
}

// Builds along one of three routes: a custom profile is put together from the app's own rows, a
// profile with a script is read in full and passed through it, and any other profile is left in
// the core's file with only the app's part built here. The returned base is set on the third route
// alone, and _sendToCore and _profileText depend on that.
QCoro::Task<SetupBuild> SetupAction::getProfile(PatchClashConfig effectivePatch, SetupState state) {
  SetupPorts& p = ports();
  const NetworkProps network = container().read(networkSettingProvider);
  // Without a profile the configuration consists of the inbound settings alone, and its digest is
  // taken straight from the text.
  if (!state.profileId) {
    const Json inbound = inboundConfigOf(effectivePatch, network.authentication.credentials());
    auto encoding = encodeYamlTask(inbound);
    const QString yaml = co_await std::move(encoding);
    co_return SetupBuild{std::nullopt, kEmptyConfigCounts, toMd5(yaml), yaml};
  }
  const qint64 profileId = *state.profileId;
  const bool custom = state.profileType == ProfileType::custom;
  std::optional<QString> script;
  if (!custom && state.script) {
    auto reading = readTextFileTask(state.script->path());
    std::optional<QString> content = co_await std::move(reading);
    // A script file that is missing or empty counts as no script, so the profile is then built on
    // its base.
    if (content && !content->isEmpty()) {
      // Checked against the text just read, which is the same text that is evaluated below. A
      // refusal throws here, before the script runs; in a setup, the core then keeps what it has.
      if (p.approvals && !p.approvals->allows(*state.script, toMd5(*content)))
        throw MessageException(QStringLiteral("The script \"%1\" changed since it was accepted; review and accept it "
                                              "before it is applied")
                                   .arg(state.script->label));
      script = content;
    }
  }
  const bool baseMode = !custom && !script;
  std::optional<ProfileBase> base;
  QString basePath;
  Json raw = Json::object();
  if (custom) {
    Json list = Json::array();
    for (const Json& proxy : appProxiesPayload(state.appProxies, state.proxyDialers, state.proxyGroups))
      list.push_back(proxy);
    raw["proxies"] = std::move(list);
  } else if (baseMode) {
    auto parsing = p.controller->getProfileBase(profileId);
    std::pair<ProfileBase, QString> parsed = co_await std::move(parsing);
    base = parsed.first;
    basePath = parsed.second;
    for (const auto& [key, value] : parsed.first.config) raw[toUtf8(key)] = value;
  } else {
    auto reading = p.controller->readConfig(profileId);
    const CoreJsonMap read = co_await std::move(reading);
    for (const auto& [key, value] : read) raw[toUtf8(key)] = value;
  }
  if (script) {
    auto evaluating = handleEvaluate(*script, std::move(raw));
    raw = co_await std::move(evaluating);
  }

  // Providers that a field-by-field profile pulls in from other profiles and the store.
  OrderedMap<QString, Json> injectedProxies, injectedRules;
  if (custom) {
    OrderedSet<QString> usedProviders, usedRuleSets;
    for (const ProxyGroup& g : state.proxyGroups)
      for (const QString& name : g.use.value_or(QList<QString>())) usedProviders.insert(name);
    for (const Rule& r : state.rules)
      for (const QString& name : RuleReferences::ruleSets(r)) usedRuleSets.insert(name);
    for (const QString& name : ProfileOverridesReferences::ruleSets(state.overrides)) usedRuleSets.insert(name);
    for (const auto& [name, id] : state.profileProviders) {
      // Only providers that some group uses are written into the configuration.
      if (!usedProviders.contains(name)) continue;
      Json definition = Json{{"type", "file"}, {"path", toUtf8(p.profilePath(id))}};
      // The options are laid over the file definition, so an option with the same key replaces the
      // value set above.
      if (const ProxyProviderOptions* options = state.overrides.proxyProviders.find(name))
        for (auto [key, value] : options->definition().items()) definition[key] = value;
      injectedProxies.insert(name, definition);
    }
    for (const ClashProvider& provider : state.clashProviders) {
      // Rule sets count as used when a rule or an override names them. The test comes before
      // prepareRuleProvider, so unused ones are not prepared at all.
      if (!usedRuleSets.contains(provider.label)) continue;
      auto preparing = p.prepareRuleProvider(provider);
      Json definition = co_await std::move(preparing);
      injectedRules.insert(provider.label, definition);
    }
  }

  MakeRealProfileState input;
  input.profilesPath = p.profilesPath;
  input.profileId = profileId;
  input.realPatchConfig = effectivePatch;
  input.overrides = state.overrides;
  input.bypassPrivateRoute = network.bypassPrivateRoute;
  input.appendSystemDns = network.appendSystemDns;
  if (custom) {
    input.proxyGroups = state.proxyGroups;
    input.rules = state.rules;
  }
  input.addedRules = state.addedRules;
  input.defaultUA = p.defaultUA;
  input.authentication = network.authentication.credentials();
  input.injectedProxyProviders = injectedProxies;
  input.injectedRuleProviders = injectedRules;
  input.exitTargets = state.exitTargets;
  if (base) {
    // The outbound names may cost another call to the core, so they are fetched only when an added
    // rule has a custom exit.
    const bool needsOutbounds = std::any_of(state.addedRules.cbegin(), state.addedRules.cend(),
                                            [](const Rule& r) { return r.customExit; });
    if (needsOutbounds) {
      auto naming = _outboundNamesOf(profileId, base->digest);
      input.outboundNames = co_await std::move(naming);
    }
    input.defaultExitTarget = lastMatchTarget(base->matchRules);
  }
  input.safeMode = container().read(safeModeProvider);
  input.mitmModules = state.mitmModules;
  input.rawConfig = std::move(raw);
  auto building = makeRealProfileTask(std::move(input));
  const FinalConfig built = co_await std::move(building);
  // Without a base the text is complete, so its own digest and counts stand for the whole
  // configuration.
  if (!base) co_return SetupBuild{std::nullopt, built.counts, built.md5, built.yaml, built.moduleRules};
  // The base's proxies and groups are in the built configuration already; only its rules stay
  // in the core's copy of the file.
  const AppliedConfigCounts counts{built.counts.groups, built.counts.proxies, built.counts.rules + base->rules};
  // The digest joins both parts, so a change in the profile's file alone or in the app's part
  // alone gives a new one, and _setupConfig does not skip it. The rule counts are added: 40 rules
  // built here and 1200 in the base give 1240.
  co_return SetupBuild{SetupBase{basePath, built.yaml}, counts, toMd5(built.md5 + base->digest), built.yaml,
                       built.moduleRules};
}

QCoro::Task<QString> SetupAction::_profileText(qint64 profileId) {
  auto reading = ports().setupState(profileId);
  const SetupState state = co_await std::move(reading);
  auto building = getProfile(container().read(patchClashConfigProvider), state);
  const SetupBuild build = co_await std::move(building);
  // With a base, the built text is only the app's part, so the controller has to join it with the
  // profile's file. The callback reads the text from a path, and an unreadable file gives an empty
  // text.
  if (!build.base) co_return build.yaml;
  auto full = ports().controller->buildProfile(*build.base, [](QString path) -> QCoro::Task<QString> {
    auto spilled = readTextFileTask(path);
    std::optional<QString> content = co_await std::move(spilled);
    co_return content.value_or(QString());
  });
  QString text = co_await std::move(full);
  co_return text;
}

// Reports a failure in a banner and returns an empty text, so a caller has no exception to handle
// but must expect the empty string.
QCoro::Task<QString> SetupAction::getProfileWithId(qint64 profileId) {
  QString text;
  std::exception_ptr failure;
  try {
    text = co_await _profileText(profileId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    globalState().feedback().showErrorBanner(globalState().feedback().userFacingErrorMessage(failure));
    co_return QString();
  }
  co_return text;
}

// ---------------------------------------------------------------------------------------------
// The setup

QCoro::Task<std::pair<SetupState, SetupBuild>> SetupAction::_readAndBuild(std::optional<qint64> profileId,
                                                                         PatchClashConfig effective) {
  // The state is returned with the build, so the inputs recorded later are the very ones that were
  // built and not a second reading that may have changed.
  auto reading = ports().setupState(profileId);
  SetupState state = co_await std::move(reading);
  auto building = getProfile(effective, state);
  SetupBuild build = co_await std::move(building);
  co_return std::make_pair(std::move(state), std::move(build));
}

QCoro::Task<void> SetupAction::_sendToCore(SetupParams params, QString yaml, std::optional<Profile> profile,
                                           std::function<QCoro::Task<void>()> preloadInvoke) {
  // Without a base the full text goes into the configuration file, and the write has to finish
  // before setupConfig is called. With a base, the parameters carry the app's part and the file is
  // not touched.
  if (!params.base) {
    auto writing = writeAsStringAtomically(ports().configFilePath, yaml);
    co_await std::move(writing);
  }
  if (profile) {
    // Missing directories are only logged; the setup goes on without them.
    try {
      appPath().ensureProviderDirs(profile->id);
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("provider directories unavailable: ") + compactError(e), LogLevel::warning);
    }
  }
  // The preload is started here and handed over as a shared future, so it runs alongside the
  // core's setup instead of after it.
  std::optional<SharedFuture<void>> alongside;
  if (preloadInvoke) alongside = share(preloadInvoke());
  auto setting = ports().controller->setupConfig(params, alongside);
  co_await std::move(setting);
}

// Used when a setup is refused or cannot be built. It puts the digest, counts and inputs of the
// accepted setup back, since _setupConfig clears them before sending, and returns the message for
// the user. If the accepted setup belongs to another profile, the selection goes back to it: with
// 3 running and 5 refused, 3 is selected again.
QString SetupAction::_keepAccepted(const std::optional<Profile>& refused, const QString& reason) {
  if (_acceptedSetup) {
    globalState().appliedConfigMd5 = _acceptedSetup->md5;
    globalState().appliedConfigCounts = _acceptedSetup->counts;
    _lastAppliedInputs = _acceptedSetup->inputs;
  }
  // With no profile to name, the reason itself is the whole message.
  if (!refused) return reason;
  const AppLocalizations t = currentAppLocalizations();
  const std::optional<qint64> runningId = _acceptedSetup ? _acceptedSetup->profileId : std::nullopt;
  if (runningId && *runningId != refused->id) {
    for (const Profile& running : ports().profiles()) {
      if (running.id != *runningId) continue;
      // Unless the user has chosen yet another profile meanwhile.
      if (container().read(currentProfileIdProvider) == std::optional<qint64>(refused->id))
        container().notifier(currentProfileIdProvider).setValue(running.id);
      return profileNotAppliedMessage(refused->realLabel(), StillRunning::other, running.realLabel(), reason, t);
    }
  }
  const StillRunning kept = runningId == std::optional<qint64>(refused->id) ? StillRunning::sameEarlier : StillRunning::nothing;
  return profileNotAppliedMessage(refused->realLabel(), kept, QString(), reason, t);
}

QCoro::Task<void> SetupAction::refreshGroupsAndProviders() {
  auto updating = ports().updateGroups ? ports().updateGroups() : container().read(proxiesActionProvider)->updateGroups();
  co_await std::move(updating);
  if (ports().syncProviders) {
    auto syncing = ports().syncProviders();
    co_await std::move(syncing);
  } else {
    auto syncing = container().notifier(providersProvider).syncProviders();
    co_await std::move(syncing);
  }
}

// One complete setup run. It ends as completed, as failed, or as a handoff when TUN was authorized
// just now. When a preload was passed, a failure of the core step is thrown instead of returned.
QCoro::Task<SetupTaskResult> SetupAction::_setupConfig(bool force, std::function<QCoro::Task<void>()> preloadInvoke,
                                                       bool silence) {
  SetupPorts& p = ports();
  std::optional<Profile> profile = _currentProfile();
  if (!profile) profile = recoverMissingProfile();

  // Gives a downloaded profile the chance to be renewed first. Without a renewed copy, the setup
  // goes on with the profile as it is.
  if (profile && profile->type == ProfileType::url && p.checkAndUpdateAndCopy) {
    auto redownload = globalState().safeRun([&p, current = *profile]() { return p.checkAndUpdateAndCopy(current); },
                                            RunOptions{});
    const auto updated = co_await std::move(redownload);
    if (updated && *updated) {
      profile = **updated;
      p.putProfile(*profile);
    }
  }
  commonPrint().log(QStringLiteral("setup ===> ") + (profile ? profile->realLabel() : QStringLiteral("null")));

  const PatchClashConfig patch = container().read(patchClashConfigProvider);
  auto asking = requestAdmin(patch.tun.enable);
  const bool reconfigure = co_await std::move(asking);
  // Nothing has been built or cleared yet, so leaving here changes no record; applyProfile does
  // the restart.
  if (!reconfigure) co_return SetupTaskResult::handoffToCoreRestart;

  // Measured from here, so a slow download or a user who takes long to answer does not lengthen
  // the debounce delay.
  const qint64 started = appClock().monotonicMicros();
  // Has to follow requestAdmin, which sets the authorization. patch was read earlier and still
  // asks for TUN if the authorization failed, but the state is none in that case, so TUN is off in
  // the effective copy.
  const PatchClashConfig effective = _effectivePatchConfig(patch);
  const NetworkProps network = container().read(networkSettingProvider);

  // Build
  std::optional<std::pair<SetupState, SetupBuild>> built;
  {
    std::exception_ptr failure;
    try {
      built = co_await _readAndBuild(profile ? std::optional<qint64>(profile->id) : std::nullopt, effective);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The log gets the original error, while the banner gets the wording meant for the user.
      logFailure(QStringLiteral("build profile"), failure);
      // The core's reads during the build are of the profile's file alone.
      const QString reason = refusalInUserTerms(failure, {}, RefusedRead::profileFile, currentAppLocalizations())
                                 .value_or(globalState().feedback().userFacingErrorMessage(failure));
      globalState().feedback().showErrorBanner(_keepAccepted(profile, reason));
    }
  }
  // Nothing was built: the core keeps the configuration it runs, and nothing is written.
  if (!built) {
    // A failed build counts for the debounce delay too.
    _lastSetupDuration = std::chrono::microseconds(appClock().monotonicMicros() - started);
    co_return SetupTaskResult::failed;
  }

  const SetupState& state = built->first;
  const SetupBuild& build = built->second;
  SetupParams params;
  params.base = build.base;
  params.selectedMap = p.selectedMap ? p.selectedMap() : OrderedMap<QString, QString>{};
  params.options = _appliedParams().options;
  const AppliedSetupInputs candidate{state, effective, network, _appliedParams()};
  const std::optional<qint64> profileId = profile ? std::optional<qint64>(profile->id) : std::nullopt;
  const AcceptedSetup accepting{profileId, build.md5, build.counts, candidate};
  const bool custom = state.profileType == ProfileType::custom;
  // Lets a refusal by the core be explained in terms of where the rules came from. The second
  // value is true when the build is neither custom nor on a base, which means a script's output or
  // no profile.
  const SetupRuleOrigins origins{state.profileType, !custom && !build.base, build.moduleRules,
                                 custom ? state.rules : state.addedRules};

  // The core already runs this text, so it is not sent again. The inputs can still differ while
  // giving the same text, so they are recorded as applied; otherwise inputsApplied would keep
  // answering false. A preload is still run, because its caller relies on it.
  if (!force && globalState().appliedConfigMd5 == build.md5) {
    _lastAppliedInputs = candidate;
    _acceptedSetup = accepting;
    globalState().appliedConfigCounts = build.counts;
    if (preloadInvoke) {
      auto preloading = preloadInvoke();
      co_await std::move(preloading);
    }
    co_return SetupTaskResult::completed;
  }

  // Cleared before the core is asked. If the send fails with an unknown outcome, a later unforced
  // apply then finds no matching digest and sends again; after a plain refusal, _keepAccepted puts
  // the values back.
  _lastAppliedInputs.reset();
  globalState().appliedConfigMd5.reset();
  globalState().appliedConfigCounts.reset();
  std::exception_ptr saved;
  const auto coreStep = [&, this]() -> QCoro::Task<void> {
    // The inner coroutine gets its values as copies in its own parameters. Only saved is a
    // pointer, to a local of _setupConfig, which stays alive because it awaits this step.
    return [](SetupAction* self, SetupParams params, AcceptedSetup accepting, QString yaml, SetupRuleOrigins origins,
              std::optional<Profile> profile, std::function<QCoro::Task<void>()> preloadInvoke,
              std::exception_ptr* saved) -> QCoro::Task<void> {
      std::exception_ptr failure;
      try {
        co_await self->_sendToCore(params, yaml, profile, preloadInvoke);
      } catch (...) {
        // The language does not allow co_await inside a catch handler, so the exception is kept
        // and dealt with below, where the refresh can be awaited.
        failure = std::current_exception();
      }
      if (failure && isConfigRejected(failure)) {
        // The core refuses before it changes anything: it runs the accepted configuration still.
        if (!self->_acceptedSetup) globalState().appliedConfigCounts = kEmptyConfigCounts;
        const QString reason = refusalInUserTerms(failure, origins, RefusedRead::setup, currentAppLocalizations())
                                   .value_or(QString());
        const QString message = self->_keepAccepted(profile, reason);
        auto refreshing = globalState().safeRun([self]() { return self->refreshGroupsAndProviders(); });
        co_await std::move(refreshing);
        // From here on the failure carries the full message for the user in place of the core's
        // own error.
        failure = std::make_exception_ptr(MessageException(message));
      } else if (failure) {
        self->_acceptedSetup.reset();  // what the core runs now is not known
      }
      if (failure) {
        // Kept aside only for a caller with a preload, who gets the exception itself at the end;
        // others see only the failed result.
        if (preloadInvoke) *saved = failure;
        std::rethrow_exception(failure);
      }
      // Recorded only once the core has accepted the setup, and before the refresh, so a refresh
      // that fails does not make an accepted configuration look unapplied.
      globalState().appliedConfigMd5 = accepting.md5;
      // Rules and TUN state read under the earlier configuration no longer hold.
      self->container().invalidate(activeRulesProvider);
      self->container().invalidate(coreTunStateProvider);
      globalState().appliedConfigCounts = accepting.counts;
      self->_lastAppliedInputs = accepting.inputs;
      self->_acceptedSetup = accepting;
      auto refreshing = self->refreshGroupsAndProviders();
      co_await std::move(refreshing);
    }(this, params, accepting, build.yaml, origins, profile, preloadInvoke, &saved);
  };
  // A silent run, such as the debounced apply, passes no loading tag.
  auto running =
      globalState().loadingRun(coreStep, silence ? std::nullopt : std::optional(LoadingTag::proxies), true);
  const auto stepResult = co_await std::move(running);
  _lastSetupDuration = std::chrono::microseconds(appClock().monotonicMicros() - started);
  // An empty stepResult alone would hide the cause from a caller who passed a preload, so the kept
  // exception is thrown here, after the duration has been recorded.
  if (saved) std::rethrow_exception(saved);
  co_return stepResult ? SetupTaskResult::completed : SetupTaskResult::failed;
}

}  // namespace ov
