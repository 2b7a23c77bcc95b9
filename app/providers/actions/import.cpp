#include "app/providers/actions/import.h"

#include "app/providers/actions/custom_profile_import.h"

#include <QtConcurrent/QtConcurrent>
#include <QCoro/QCoroFuture>
#include <memory>

#include "app/common/print.h"
#include "app/common/snowflake.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/copies/rule_copies.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/models/references.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/providers.h"
#include "app/providers/global_state.h"

namespace ov {

const ActionProvider<ProfileImportAction> profileImportActionProvider =
    actionProvider<ProfileImportAction>("profileImportActionProvider");

namespace {

struct Existing {
  QList<ClashProvider> providers;
  QList<CustomProxy> proxies;
  QList<QString> groupNames;
};

QList<QString> namesIn(const QHash<qint64, QSet<QString>>& byProfile, qint64 id) {
  const QSet<QString> names = byProfile.value(id);
  return QList<QString>(names.begin(), names.end());
}

}  // namespace

ProfilesEnvironment& ProfileImportAction::env() const { return *ref().read(profilesEnvironmentProvider); }

QCoro::Task<CustomProfileImport> ProfileImportAction::readCustomImport(qint64 profileId, QByteArray bytes,
                                                                       CustomImportReader reader) {
  ProfilesEnvironment& e = env();
  const Existing existing = co_await e.database->run([profileId](SqliteConnection& c) {
    return Existing{ClashProvidersDao::query(c), CustomProxiesDao::query(c), ProxyGroupsDao::names(c, profileId)};
  });
  CustomImportInput input;
  for (const Profile& p : e.profiles->value()) {
    input.profileLabels.insert(p.label);
    input.profileLabels.insert(p.realLabel());
    if (p.type == ProfileType::url) input.profileSources.insert({p.ageSecretKey, p.url}, p.realLabel());
  }
  for (const ClashProvider& p : existing.providers) {
    input.ruleProviderLabels.insert(p.label);
    if (p.isRemote()) input.ruleProviderSources.insert({QString(), p.url}, p.label);
  }
  for (const CustomProxy& p : existing.proxies) input.proxies << p.definition;
  input.groupNames = QSet<QString>(existing.groupNames.begin(), existing.groupNames.end());
  // Named future: GCC 12 mishandles co_await on the call itself.
  // A worker's exception crosses QFuture only as a QException; it travels as a pointer instead.
  // Held by a pointer: awaiting a future copies its result, and a deep copy of a large plan
  // on this thread would stall frames.
  using Reading = std::pair<CustomProfileImport, std::exception_ptr>;
  QFuture<std::shared_ptr<Reading>> reading = QtConcurrent::run(
      [reader = std::move(reader)](CustomImportInput in, QByteArray data) {
        auto r = std::make_shared<Reading>();
        try {
          r->first = reader(std::move(in), std::move(data));
        } catch (...) {
          r->second = std::current_exception();
        }
        return r;
      },
      std::move(input), std::move(bytes));
  const std::shared_ptr<Reading> result = co_await reading;
  if (result->second) {
    try {
      std::rethrow_exception(result->second);
    } catch (const CustomImportException& failure) {
      throw MessageException(customImportMessage(failure));
    }
  }
  CustomProfileImport plan = std::move(result->first);
  co_return plan;
}

QCoro::Task<void> ProfileImportAction::importCustomProfile(qint64 profileId, CustomProfileImport plan) {
  ProfilesEnvironment& e = env();
  using Load = std::function<QCoro::Task<void>()>;
  QList<std::pair<QString, Load>> loads;
  ProfilesAction* profiles = container().read(profilesActionProvider).get();
  ClashProvidersAction* providers = container().read(clashProvidersActionProvider).get();

  for (const CustomImportProfile& entry : plan.profiles) {
    Profile profile = Profile::normal(entry.label, entry.url, entry.ageSecretKey);
    e.profiles->put(profile);
    const QByteArray content = entry.content.toUtf8();
    loads.append({entry.label, [profiles, profile, content, core = e.core, list = e.profiles]() -> QCoro::Task<void> {
                    if (profile.type == ProfileType::url) return profiles->updateProfile(profile, true);
                    return [](Profile profile, QByteArray content, std::shared_ptr<ProfileCore> core,
                              Profiles* list) -> QCoro::Task<void> {
                      ProfileCheck check = [core](QString path, QString key) {
                        return core->validateProfile(std::move(path), std::move(key));
                      };
                      std::optional<Profile> saved;
                      std::exception_ptr failure;
                      try {
                        saved = co_await profile.saveFile(content, std::move(check));
                      } catch (...) {
                        failure = std::current_exception();
                      }
                      if (saved) {
                        list->put(*saved);
                        co_return;
                      }
                      // Without a file and without an address it could never be loaded again.
                      std::exception_ptr removal;
                      try {
                        co_await list->del(profile.id);
                      } catch (...) {
                        removal = std::current_exception();
                      }
                      if (removal) commonPrint().log(QStringLiteral("remove imported ") + profile.label +
                                                         QStringLiteral(" failed: ") + compactError(removal),
                                                     LogLevel::warning);
                      std::rethrow_exception(failure);
                    }(profile, content, core, list);
                  }});
  }
  for (const CustomImportRuleProvider& entry : plan.ruleProviders) {
    ClashProvider provider = ClashProvider::create(entry.label, entry.url);
    e.clashProviders->put(provider);
    const QByteArray content = entry.content.toUtf8();
    loads.append({entry.label, [providers, provider, content]() -> QCoro::Task<void> {
                    return [](ClashProvidersAction* providers, ClashProvider provider,
                              QByteArray content) -> QCoro::Task<void> {
                      if (provider.isRemote()) {
                        co_await providers->syncRemote(provider);
                        co_return;
                      }
                      std::exception_ptr failure;
                      try {
                        co_await providers->putProvider(provider, content);
                      } catch (...) {
                        failure = std::current_exception();
                      }
                      if (!failure) co_return;
                      // A local rule set whose content did not compile has nothing to load.
                      providers->delProvider(provider);
                      std::rethrow_exception(failure);
                    }(providers, provider, content);
                  }});
  }

  const QList<CustomProxy> before =
      co_await e.database->run([](SqliteConnection& c) { return CustomProxiesDao::query(c); });
  QList<CustomProxy> added;
  for (const Json& definition : plan.proxies) {
    CustomProxy proxy;
    proxy.id = snowflake().id();
    proxy.definition = definition;
    added << proxy;
  }
  if (!added.isEmpty()) e.customProxies->putAll(added);
  QHash<QString, qint64> idOfName;
  for (const CustomProxy& p : before + added) idOfName.insert(p.name(), p.id);

  QList<ProxyGroup> groups = plan.groups;
  for (ProxyGroup& g : groups) g.id = snowflake().id();
  ProxyGroups(*e.database, *e.profiles, profileId).setAll(groups);
  QList<Rule> rules = plan.rules;
  for (Rule& r : rules) r.id = snowflake().id();
  ProfileRules(*e.database, profileId).setAll(rules);
  DialerTargets dialers;
  for (const auto& [proxyName, dialer] : plan.dialers)
    if (const auto it = idOfName.constFind(proxyName); it != idOfName.constEnd()) dialers.append({*it, dialer});
  ProxyDialers(*e.database, profileId).setAll(dialers);
  const ProfileOverrides overrides = plan.overrides;
  e.profiles->updateProfile(profileId, [overrides](const Profile& p) {
    Profile next = p;
    next.overrides = overrides;
    return next;
  });

  auto run = [](const std::pair<QString, Load>& load) { return load.second(); };
  auto labelOf = [](const std::pair<QString, Load>& load) { return load.first; };
  co_await globalState().batchRun(loads, run, labelOf, std::nullopt);
}

QCoro::Task<QList<Profile>> ProfileImportAction::proxyUsers(QSet<QString> names) {
  ProfilesEnvironment& e = env();
  struct Targets {
    QHash<qint64, QSet<QString>> rules;
    QHash<qint64, QSet<QString>> dialers;
  };
  // Named: GCC 12 destroys a capturing temporary inside co_await twice.
  auto readTargets = [names](SqliteConnection& c) {
    return Targets{RulesDao::targetsNaming(c, names), ProxyDialersDao::targetsNaming(c, names)};
  };
  QCoro::Task<Targets> reading = e.database->run(std::move(readTargets));
  const Targets targets = co_await std::move(reading);
  QList<Profile> out;
  const QList<Profile> profiles = e.profiles->value();
  for (const Profile& p : profiles) {
    if (p.type != ProfileType::custom) continue;
    const qint64 id = p.id;
    const QList<ProxyGroup> groups =
        co_await e.database->run([id](SqliteConnection& c) { return ProxyGroupsDao::query(c, id); });
    OrderedSet<QString> candidates;
    QSet<QString> own;
    for (const ProxyGroup& g : groups) own.insert(g.name);
    for (const QString& name : names)
      if (!own.contains(name)) candidates.insert(name);
    if (candidates.isEmpty()) continue;
    if (!proxyNamesInUse(candidates, namesIn(targets.dialers, id), groups, p.overrides, namesIn(targets.rules, id)).isEmpty())
      out << p;
  }
  co_return out;
}

QCoro::Task<QList<Profile>> ProfileImportAction::providerUsers(Profile profile) {
  if (profile.type == ProfileType::custom) co_return QList<Profile>();
  ClashProvidersAction* providers = container().read(clashProvidersActionProvider).get();
  const QList<Profile> users = co_await providers->profilesReferencing(ProviderKind::proxy, profile.realLabel());
  QList<Profile> out;
  for (const Profile& p : users)
    if (p.id != profile.id) out << p;
  co_return out;
}

QCoro::Task<OrderedSet<QString>> ProfileImportAction::groupsInUse(qint64 profileId, QSet<qint64> groupIds) {
  ProfilesEnvironment& e = env();
  const QList<ProxyGroup> groups =
      co_await e.database->run([profileId](SqliteConnection& c) { return ProxyGroupsDao::query(c, profileId); });
  OrderedSet<QString> names;
  QList<ProxyGroup> remaining;
  for (const ProxyGroup& g : groups) {
    if (groupIds.contains(g.id)) {
      names.insert(g.name);
    } else {
      remaining << g;
    }
  }
  const QSet<QString> asked(names.begin(), names.end());
  using Targets = std::pair<QHash<qint64, QSet<QString>>, QHash<qint64, QSet<QString>>>;
  auto readTargets = [asked](SqliteConnection& c) {
    return Targets(RulesDao::targetsNaming(c, asked), ProxyDialersDao::targetsNaming(c, asked));
  };
  QCoro::Task<Targets> reading = e.database->run(std::move(readTargets));
  const Targets targets = co_await std::move(reading);
  const auto& rules = targets.first;
  const auto& dialers = targets.second;
  const std::optional<Profile> profile = getProfile(e.profiles->value(), profileId);
  const ProfileOverrides overrides = profile ? profile->overrides : ProfileOverrides();
  co_return proxyNamesInUse(names, namesIn(dialers, profileId), remaining, overrides, namesIn(rules, profileId));
}

}  // namespace ov
