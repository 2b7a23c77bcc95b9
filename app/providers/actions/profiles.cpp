#include "app/providers/actions/profiles.h"

#include <QFileInfo>
#include <QSet>

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/http_headers.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/common/string.h"
#include "app/common/yaml_writer.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/profiles_copy.h"
#include "app/l10n/locale.h"
#include "app/models/share_link.h"
#include "app/providers/actions/providers.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/progress.h"

namespace ov {

const Provider<std::shared_ptr<ProfilesEnvironment>> profilesEnvironmentProvider(
    "profilesEnvironmentProvider",
    [](Ref&) -> std::shared_ptr<ProfilesEnvironment> {
      throwMustBeOverridden(QStringLiteral("profilesEnvironmentProvider"));
    },
    Lifetime::keepAlive);

const ActionProvider<ProfilesAction> profilesActionProvider = actionProvider<ProfilesAction>("profilesActionProvider");

namespace {

class ControllerProfileCore final : public ProfileCore {
 public:
  ControllerProfileCore(CoreController& controller, CoreHandlerInterface& handler)
      : _controller(controller), _handler(handler) {}
  QCoro::Task<std::optional<QString>> validateProfile(QString path, QString key) override {
    return _controller.validateProfile(std::move(path), std::move(key));
  }
  QCoro::Task<std::optional<QString>> validateConfig(QString path) override {
    return _handler.validateConfig(std::move(path));
  }
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes) override {
    return _controller.validateConfigWithData(std::move(bytes));
  }
  QCoro::Task<QList<QList<CoreJsonMap>>> decodeShareLinks(QList<QString> lines) override {
    return _controller.decodeShareLinks(std::move(lines));
  }
  QCoro::Task<void> clearEffect(qint64 profileId) override { return _handler.clearEffect(profileId); }
  QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(
      QString name, std::optional<QString> url) override {
    return _handler.compileRuleSet(std::move(name), std::move(url));
  }
  QCoro::Task<void> updateExternalProvider(QString name) override {
    return _handler.updateExternalProvider(std::move(name));
  }

 private:
  CoreController& _controller;
  CoreHandlerInterface& _handler;
};

Json jsonOf(const CoreJsonMap& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[toUtf8(key)] = value;
  return out;
}

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

std::shared_ptr<ProfileCore> controllerProfileCore(CoreController& controller, CoreHandlerInterface& handler) {
  return std::make_shared<ControllerProfileCore>(controller, handler);
}

QString proxiesProfileLabel(const QString& firstName, qsizetype count) {
  return firstName + QStringLiteral(" and others (") + QString::number(count) + QStringLiteral(" proxies)");
}

ProfilesEnvironment& ProfilesAction::env() const { return *ref().read(profilesEnvironmentProvider); }

void ProfilesAction::showProfiles() const {
  if (env().prompts) env().prompts->popToFirstRoute();
  container().notifier(currentPageLabelProvider).toProfiles();
}

void ProfilesAction::putProfile(const Profile& profile) {
  env().profiles->put(profile);
  if (!container().read(currentProfileIdProvider)) container().notifier(currentProfileIdProvider).setValue(profile.id);
}

qint64 ProfilesAction::addCustomProfile(const QString& label) {
  const Profile profile = Profile::custom(label);
  putProfile(profile);
  return profile.id;
}

QCoro::Task<Profile> ProfilesAction::download(Profile profile) {
  ProfilesEnvironment& e = env();
  Request* request = e.request;
  std::shared_ptr<ProfileCore> core = e.core;
  FileFetch fetch = [request](QString url) { return request->getFileResponseForUrl(std::move(url), {}, kMaxProfileBytes); };
  ProfileCheck check = [core](QString path, QString key) { return core->validateProfile(std::move(path), std::move(key)); };
  Profile updated = co_await profile.update(std::move(fetch), std::move(check));
  co_return updated;
}

QCoro::Task<Profile> ProfilesAction::fromShareLinks(Profile profile, QList<QString> links) {
  std::shared_ptr<ProfileCore> core = env().core;
  const QList<QList<CoreJsonMap>> decoded = co_await core->decodeShareLinks(links);
  QSet<QString> taken(kReservedProxyNames.begin(), kReservedProxyNames.end());
  Json proxies = Json::array();
  QString firstName;
  for (qsizetype i = 0; i < links.size(); ++i) {
    const QList<CoreJsonMap> definitions = decoded.value(i);
    if (definitions.isEmpty()) {
      if (links.size() == 1) throw MessageException(QString::fromLatin1(kShareLinksInvalid));
      throw MessageException(QString::fromLatin1(kShareLinkUnreadable) + links[i]);
    }
    for (const CoreJsonMap& map : definitions) {
      Json definition = jsonOf(map);
      const QString name = freeProxyName(linkProxyName(definition), taken);
      if (proxies.empty()) firstName = name;
      definition["name"] = toUtf8(name);
      proxies.push_back(std::move(definition));
    }
  }
  const qsizetype count = qsizetype(proxies.size());
  const QString candidate = count == 1 ? firstName : proxiesProfileLabel(firstName, count);
  Json document = Json::object();
  document["proxies"] = std::move(proxies);
  QCoro::Task<QString> encoding = encodeYamlTask(std::move(document));
  const QString text = co_await std::move(encoding);
  Profile labelled = profile;
  if (isBlank(labelled.label)) labelled.label = candidate;
  ProfileCheck check = [core](QString path, QString) { return core->validateConfig(std::move(path)); };
  Profile saved = co_await labelled.saveFile(text.toUtf8(), std::move(check));
  co_return saved;
}

QCoro::Task<Profile> ProfilesAction::withAgeSecretKey(Profile profile,
                                                      std::function<QCoro::Task<Profile>(Profile)> load) {
  std::exception_ptr first;
  try {
    Profile loaded = co_await load(profile);
    co_return loaded;
  } catch (const AgeSecretKeyRequiredException&) {
    first = std::current_exception();
  }
  std::shared_ptr<ProfilePrompts> prompts = env().prompts;
  std::optional<QString> key;
  if (prompts) key = co_await prompts->askAgeSecretKey();
  if (!key || isBlank(*key)) std::rethrow_exception(first);
  Profile keyed = profile.withAgeSecretKey(key->trimmed());
  Profile loaded = co_await load(std::move(keyed));
  co_return loaded;
}

QCoro::Task<void> ProfilesAction::addProfileFromLink(QString url, QString label, QString ageSecretKey) {
  co_await addLink(std::move(url), std::move(label), std::move(ageSecretKey), true);
}

QCoro::Task<void> ProfilesAction::addProfilesFromLinks(QList<QString> links) { co_await addLinks(std::move(links), true); }

QCoro::Task<bool> ProfilesAction::addProfilesFromForm(QList<QString> links, QString label, QString ageSecretKey) {
  if (links.size() == 1) {
    const bool stored = co_await addLink(links.first(), std::move(label), std::move(ageSecretKey), false);
    co_return stored;
  }
  const bool stored = co_await addLinks(std::move(links), false);
  co_return stored;
}

QCoro::Task<bool> ProfilesAction::addLink(QString url, QString label, QString ageSecretKey, bool showPage) {
  if (showPage) showProfiles();
  auto task = [this, url, label, ageSecretKey]() -> QCoro::Task<void> {
    return [](ProfilesAction* self, QString url, QString label, QString key) -> QCoro::Task<void> {
      std::optional<Profile> profile;
      if (isShareLink(url)) {
        QList<QString> links{url};
        QCoro::Task<Profile> reading = self->fromShareLinks(Profile::normal(label), std::move(links));
        profile = co_await std::move(reading);
      } else {
        std::function<QCoro::Task<Profile>(Profile)> load = [self](Profile p) { return self->download(std::move(p)); };
        QCoro::Task<Profile> loading = self->withAgeSecretKey(Profile::normal(label, url, key), std::move(load));
        profile = co_await std::move(loading);
      }
      self->putProfile(*profile);
    }(this, url, label, ageSecretKey);
  };
  const auto done = co_await globalState().loadingRun(task, LoadingTag::profiles, false, QString::fromLatin1(kAddProfileTitle));
  co_return done.has_value();
}

QCoro::Task<bool> ProfilesAction::addLinks(QList<QString> links, bool showPage) {
  if (showPage) showProfiles();
  struct Item {
    Profile profile;
    QList<QString> shareLinks;
  };
  QList<Item> items;
  qsizetype shareItem = -1;
  for (const QString& link : links) {
    if (isShareLink(link)) {
      if (shareItem < 0) {
        shareItem = items.size();
        items.append({Profile::normal(), {}});
      }
      items[shareItem].shareLinks.append(link);
    } else {
      items.append({Profile::normal(QString(), link), {}});
    }
  }
  auto stored = std::make_shared<qsizetype>(0);
  auto run = [this, stored](Item item) -> QCoro::Task<void> {
    return [](ProfilesAction* self, std::shared_ptr<qsizetype> stored, Item item) -> QCoro::Task<void> {
      std::optional<Profile> profile;
      if (!item.shareLinks.isEmpty()) {
        profile = co_await self->fromShareLinks(item.profile, item.shareLinks);
      } else {
        profile = co_await self->download(item.profile);
      }
      self->putProfile(*profile);
      ++*stored;
    }(this, stored, std::move(item));
  };
  auto labelOf = [](const Item& item) {
    return item.shareLinks.isEmpty() ? redactedUrl(item.profile.url) : item.shareLinks.first();
  };
  co_await globalState().batchRun(items, run, labelOf, LoadingTag::profiles);
  co_return *stored == items.size();
}

QCoro::Task<void> ProfilesAction::addProfileFromFile(QString fileName, QByteArray bytes) {
  showProfiles();
  auto task = [this, fileName, bytes]() -> QCoro::Task<void> {
    return [](ProfilesAction* self, QString fileName, QByteArray bytes) -> QCoro::Task<void> {
      std::shared_ptr<ProfileCore> core = self->env().core;
      std::function<QCoro::Task<Profile>(Profile)> load = [core, bytes](Profile p) {
        ProfileCheck check = [core](QString path, QString key) { return core->validateProfile(std::move(path), std::move(key)); };
        return p.saveFile(bytes, std::move(check));
      };
      QCoro::Task<Profile> loading = self->withAgeSecretKey(Profile::normal(fileName), std::move(load));
      const Profile saved = co_await std::move(loading);
      self->putProfile(saved);
    }(this, fileName, bytes);
  };
  co_await globalState().loadingRun(task, LoadingTag::profiles, false, QString::fromLatin1(kAddProfileTitle));
}

Profile withUpdateEdits(const Profile& before, const Profile& given, const Profile& now) {
  Profile next = now;
  if (given.label != before.label) next.label = given.label;
  if (given.url != before.url) next.url = given.url;
  if (given.ageSecretKey != before.ageSecretKey || given.lockedAgeSecretKey != before.lockedAgeSecretKey) {
    next.ageSecretKey = given.ageSecretKey;
    next.lockedAgeSecretKey = given.lockedAgeSecretKey;
  }
  if (given.autoUpdate != before.autoUpdate) next.autoUpdate = given.autoUpdate;
  if (given.autoUpdateDuration != before.autoUpdateDuration) next.autoUpdateDuration = given.autoUpdateDuration;
  return next;
}

QCoro::Task<void> ProfilesAction::updateSteps(Profile profile) {
  ProfilesEnvironment& e = env();
  // The record as it stood: what `profile` changes of it (an address or key from the editor) is
  // stored only once the new content has been fetched and read, so a failure keeps it all.
  const std::optional<Profile> before = getProfile(e.profiles->value(), profile.id);
  // Compared as it would be stored: an empty label is stored as the default one.
  const Profile wanted = e.profiles->labeled(profile);
  const Profile downloaded = co_await download(profile);
  const std::optional<Profile> now = getProfile(e.profiles->value(), profile.id);
  if (before && !now) {
    // Deleted while downloading: the file just written must not stay behind.
    co_await clearEffect(profile.id);
    co_return;
  }
  Profile next = before && now ? withUpdateEdits(*before, wanted, *now) : now.value_or(profile);
  if (isBlank(next.label)) next.label = downloaded.label;
  next.lastUpdateDate = downloaded.lastUpdateDate;
  next.subscriptionInfo = downloaded.subscriptionInfo;
  e.profiles->put(next);
  if (container().read(currentProfileIdProvider) == std::optional<qint64>(next.id)) {
    if (e.setup) e.setup->applyProfileDebounce(false);
  } else {
    const QSet<QString> labels{e.profiles->labeled(next).realLabel()};
    QCoro::Task<void> applying =
        container().read(clashProvidersActionProvider)->applyIfReferenced(ProviderKind::proxy, labels, true);
    co_await std::move(applying);
  }
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading) {
  std::optional<qint64> token;
  const QString key = profile.updatingKey();
  if (showLoading) token = container().notifier(updatingKeysProvider).start(key);
  std::exception_ptr failure;
  try {
    co_await updateSteps(std::move(profile));
  } catch (...) {
    failure = std::current_exception();
  }
  if (token) container().notifier(updatingKeysProvider).stop(key, *token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProfilesAction::updateProfiles() {
  QList<qint64> ids;
  for (const Profile& p : env().profiles->value()) ids << p.id;
  for (qint64 id : ids) {
    const std::optional<Profile> profile = getProfile(env().profiles->value(), id);
    if (!profile || profile->type != ProfileType::url) continue;
    co_await updateProfile(*profile, true);
  }
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles() {
  QList<qint64> ids;
  for (const Profile& p : env().profiles->value()) ids << p.id;
  for (qint64 id : ids) {
    const std::optional<Profile> profile = getProfile(env().profiles->value(), id);
    if (!profile || !profile->autoUpdate) continue;
    if (profile->lastUpdateDate && !(*profile->lastUpdateDate + profile->autoUpdateDuration.value < DateTime::now()))
      continue;
    if (profile->type != ProfileType::url) continue;
    std::exception_ptr failure;
    try {
      co_await updateProfile(*profile);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    commonPrint().log(compactError(failure), LogLevel::warning);
    // The profile keeps its last content; the user learns which subscription is stale.
    RunFeedback& feedback = globalState().feedback();
    feedback.showWarningBanner(currentAppLocalizations().failedItem(profile->realLabel(), feedback.userFacingErrorMessage(failure)));
  }
}

QCoro::Task<void> ProfilesAction::clearEffect(qint64 id) {
  const QString path = appPath().getProfilePath(id);
  std::exception_ptr failure;
  try {
    if (QFileInfo::exists(path)) safeDelete(path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) commonPrint().log(QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ") + compactError(failure), LogLevel::warning);
  std::shared_ptr<ProfileCore> core = env().core;
  failure = nullptr;
  try {
    co_await core->clearEffect(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ") + compactError(failure),
                      isUnansweredCoreError(failure) ? LogLevel::debug : LogLevel::warning);
}

QCoro::Task<void> ProfilesAction::deleteProfile(qint64 id) {
  ProfilesEnvironment& e = env();
  co_await e.profiles->del(id);
  co_await clearEffect(id);
  if (container().read(currentProfileIdProvider) != std::optional<qint64>(id)) co_return;
  const QList<Profile>& remaining = e.profiles->value();
  if (!remaining.isEmpty()) {
    container().notifier(currentProfileIdProvider).setValue(remaining.first().id);
    co_return;
  }
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  if (e.setup) co_await e.setup->setRunning(false);
}

void ProfilesAction::touchProfile(qint64 id) {
  env().profiles->updateProfile(id, [](const Profile& p) {
    Profile next = p;
    next.lastUpdateDate = DateTime::now();
    return next;
  });
}

void ProfilesAction::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName) {
  const std::optional<qint64> current = container().read(currentProfileIdProvider);
  if (!current) return;
  const std::optional<Profile> profile = getProfile(env().profiles->value(), current);
  if (!profile) return;
  if (const QString* picked = profile->selectedMap.find(groupName); picked && *picked == proxyName) return;
  Profile next = *profile;
  next.selectedMap.insert(groupName, proxyName);
  env().profiles->put(next);
}

QCoro::Task<Profile> ProfilesAction::saveProfileFile(Profile profile, QByteArray bytes) {
  std::shared_ptr<ProfileCore> core = env().core;
  ProfileCheck check = [core](QString path, QString key) { return core->validateProfile(std::move(path), std::move(key)); };
  Profile saved = co_await profile.saveFile(std::move(bytes), std::move(check));
  co_return saved;
}

QCoro::Task<std::optional<QString>> ProfilesAction::validateConfigWithData(QByteArray bytes) {
  std::shared_ptr<ProfileCore> core = env().core;
  std::optional<QString> message = co_await core->validateConfigWithData(std::move(bytes));
  co_return message;
}

}  // namespace ov
