#pragma once

// What the profile and provider actions use of the rest of the program, gathered in one value
// that start-up provides: the table copies, the downloads, the core's profile operations, the
// setup action and the screens' prompts. Each part is an interface so that tests put fakes in.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

#include "app/core/core_handler_interface.h"
#include "app/enum/provider.h"
#include "app/providers/state/container.h"

namespace ov {

class ClashProviders;
class CoreController;
class CustomProxies;
class Database;
class Profiles;
class Request;

// The core's side of profiles and rule sets.
class ProfileCore {
 public:
  virtual ~ProfileCore() = default;
  // The core's complaint about a profile file (decrypting an age-encrypted one with the key and
  // reading proxies of another format first), or none when it takes it.
  // AgeSecretKeyRequiredException when an encrypted file comes without a key.
  virtual QCoro::Task<std::optional<QString>> validateProfile(QString path, QString ageSecretKey) = 0;
  // "config.validate" alone.
  virtual QCoro::Task<std::optional<QString>> validateConfig(QString path) = 0;
  virtual QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes) = 0;
  virtual QCoro::Task<QList<QList<CoreJsonMap>>> decodeShareLinks(QList<QString> lines) = 0;
  virtual QCoro::Task<void> clearEffect(qint64 profileId) = 0;
  // Compiles the rule set `name` of the rule-provider folder, downloading it from `url` first
  // when given; answers what the core detected.
  virtual QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(QString name,
                                                                                       std::optional<QString> url) = 0;
  // "provider.update" of one provider the running configuration names.
  virtual QCoro::Task<void> updateExternalProvider(QString name) = 0;
};

// The running program's: through the core controller and the core handler.
std::shared_ptr<ProfileCore> controllerProfileCore(CoreController& controller, CoreHandlerInterface& handler);

// What the profile actions ask of the setup action (configuration assembly).
class ProfileSetup {
 public:
  virtual ~ProfileSetup() = default;
  // Applies the current profile once the debounce of setups has passed.
  virtual void applyProfileDebounce(bool force) = 0;
  // Switches the proxy on or off.
  virtual QCoro::Task<void> setRunning(bool running) = 0;
  // The final configuration text that an apply of the profile would hand to the core.
  virtual QCoro::Task<QString> getProfileWithId(qint64 profileId) = 0;
};

// What the profile actions ask of the screens.
class ProfilePrompts {
 public:
  virtual ~ProfilePrompts() = default;
  // The age secret key dialog; none when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> askAgeSecretKey() = 0;
  // Pops the root navigator down to its first route.
  virtual void popToFirstRoute() = 0;
};

struct ProfilesEnvironment {
  // Owned by start-up; they outlive the state container.
  Database* database = nullptr;
  Profiles* profiles = nullptr;
  ClashProviders* clashProviders = nullptr;
  CustomProxies* customProxies = nullptr;
  Request* request = nullptr;
  std::shared_ptr<ProfileCore> core;
  std::shared_ptr<ProfileSetup> setup;
  std::shared_ptr<ProfilePrompts> prompts;
};

// Start-up overrides it; reading it without the override fails.
extern const Provider<std::shared_ptr<ProfilesEnvironment>> profilesEnvironmentProvider;

}  // namespace ov
