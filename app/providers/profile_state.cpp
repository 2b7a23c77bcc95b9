/*
 * Derives from the stored profiles what the app and the core setup need to know about each one.
 * bindProfilesCopy feeds the profile list into its provider, and profileProvider picks single
 * profiles out of it for the providers below. Narrow providers pass on just the fields their
 * dependents need, so unrelated edits do not restart slow work. The future providers watch the
 * inputs that should restart them, merely read the rest, and hand plain values to coroutines that
 * query the database or the core.
 */
#include "app/providers/profile_state.h"

#include "app/common/async.h"
#include "app/common/exception.h"
#include "app/common/json_text.h"
#include "app/core/core_handler_interface.h"
#include "app/core/desktop/core_service.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/delay.h"

namespace ov {

const NotifierProvider<ProfilesList> profilesProvider("profilesProvider", Lifetime::keepAlive);
const NotifierProvider<ClashProvidersList> clashProvidersProvider("clashProvidersProvider", Lifetime::keepAlive);

// Writes the present value once, then again on each change of the copy, until the returned
// subscription ends. The container and the copy are captured by reference, so both must outlive
// the subscription.
ProviderSubscription bindProfilesCopy(ProviderContainer& container, Profiles& copy) {
  auto write = [&container, &copy] { container.notifier(profilesProvider).setValue(copy.value()); };
  write();
  const int id = copy.listeners().listen(write);
  return ProviderSubscription([&copy, id] { copy.listeners().unlisten(id); });
}

namespace {

// Gives none both for a null id and for an id no longer in the list, so callers cannot tell the
// two apart.
std::optional<Profile> profileIn(const QList<Profile>& profiles, const std::optional<qint64>& id) {
  if (!id) return std::nullopt;
  for (const Profile& p : profiles)
    if (p.id == *id) return p;
  return std::nullopt;
}

// The app-wide parts of the patch that overrides depend on, so that other settings do not
// recompute them.
struct OverridePatch {
  Dns dns;
  OrderedSet<DnsOverrideKey> dnsOverrideKeys;
  ProfileTun tunOverride;
  OrderedSet<TunOverrideKey> tunOverrideKeys;
  OV_RECORD(OverridePatch, field("dns", &OverridePatch::dns, kNoJson),
            field("dnsOverrideKeys", &OverridePatch::dnsOverrideKeys, kNoJson),
            field("tunOverride", &OverridePatch::tunOverride, kNoJson),
            field("tunOverrideKeys", &OverridePatch::tunOverrideKeys, kNoJson))
};

// This watches the whole patch, but overrides depend on the four copied fields alone. A field that
// overridesFrom starts to use must be added to the record, here and in effectiveOverrides.
const Provider<OverridePatch> overridePatchProvider("overridePatchProvider", [](Ref& ref) {
  const PatchClashConfig patch = ref.watch(patchClashConfigProvider);
  return OverridePatch{patch.dns, patch.dnsOverrideKeys, patch.tunOverride, patch.tunOverrideKeys};
});

// The DNS keys a profile of the core's own may take from the app-wide override.
const OrderedSet<DnsOverrideKey>& appDnsKeys() {
  using K = DnsOverrideKey;
  // A key missing from this set is filtered out in overridesFrom, even when the app-wide override
  // names it.
  static const OrderedSet<DnsOverrideKey> keys{K::listen,          K::useHosts,          K::useSystemHosts,
                                               K::ipv6,            K::respectRules,      K::preferH3,
                                               K::cacheAlgorithm,  K::enhancedMode,      K::fakeIpFilter,
                                               K::fakeIpFilterMode, K::defaultNameserver, K::nameserver,
                                               K::fallback,        K::proxyServerNameserver,
                                               K::directNameserver};
  return keys;
}

// Chooses whose overrides apply. A custom profile uses its own, laid over the app-wide tun
// settings, and takes nothing from the app-wide DNS override. Other profiles, and a missing one,
// use the app-wide DNS and tun, and their own stored overrides are not consulted.
ProfileOverrides overridesFrom(const std::optional<Profile>& profile, const OverridePatch& patch) {
  if (profile && profile->type == ProfileType::custom)
    return profile->overrides.overAppTun(patch.tunOverride, patch.tunOverrideKeys);
  ProfileOverrides overrides;
  overrides.dns = patch.dns;
  // The DNS values are copied whole while the key list is filtered. With nameserver and a key
  // outside the set overridden, only nameserver is listed as overridden.
  for (DnsOverrideKey key : patch.dnsOverrideKeys)
    if (appDnsKeys().contains(key)) overrides.dnsOverrideKeys.insert(key);
  overrides.tun = patch.tunOverride;
  overrides.tunOverrideKeys = patch.tunOverrideKeys;
  return overrides;
}

}  // namespace

// Applies the rules of profileOverridesProvider for a caller that already holds the profile and
// patch, without a container.
ProfileOverrides effectiveOverrides(const std::optional<Profile>& profile, const PatchClashConfig& patch) {
  return overridesFrom(profile, OverridePatch{patch.dns, patch.dnsOverrideKeys, patch.tunOverride, patch.tunOverrideKeys});
}

const ProviderFamily<std::optional<qint64>, std::optional<Profile>> profileProvider(
    "profileProvider", providerMembers<std::optional<qint64>, std::optional<Profile>>(
                           [](Ref& ref, const std::optional<qint64>& id) {
                             return profileIn(ref.watch(profilesProvider), id);
                           }));

// Watches the id and then that id's profile, so it follows both a switch of profile and an edit of
// the current one.
const Provider<std::optional<Profile>> currentProfileProvider("currentProfileProvider", [](Ref& ref) {
  return ref.watch(profileProvider(ref.watch(currentProfileIdProvider)));
});

const Provider<ProfilesState> profilesStateProvider("profilesStateProvider", [](Ref& ref) {
  return ProfilesState{ref.watch(profilesProvider), ref.watch(currentProfileIdProvider)};
});

// Maps the label of each profile that is not custom to its id, which lets a custom profile refer
// to others by name. Labels are trimmed, and a blank one gives way to the default label: " Home "
// is listed as "Home". If two profiles end up with the same label, the later one in the list takes
// it.
const Provider<OrderedMap<QString, qint64>> profileProvidersProvider("profileProvidersProvider", [](Ref& ref) {
  OrderedMap<QString, qint64> labels;
  for (const Profile& p : ref.watch(profilesProvider)) {
    if (p.type == ProfileType::custom) continue;
    const QString label = p.label.trimmed();
    labels.insert(label.isEmpty() ? p.defaultLabel().trimmed() : label, p.id);
  }
  return labels;
});

const ProviderFamily<std::optional<qint64>, ProfileOverrides> profileOverridesProvider(
    "profileOverridesProvider", providerMembers<std::optional<qint64>, ProfileOverrides>(
                                    [](Ref& ref, const std::optional<qint64>& id) {
                                      const auto profile = ref.watch(profileProvider(id));
                                      return overridesFrom(profile, ref.watch(overridePatchProvider));
                                    }));

// Builds the two readers on the app database. Each does its queries in a single readApart call on
// one connection, so a setup state is filled by one database task rather than one per table.
SetupReaders SetupReaders::database() {
  SetupReaders readers;
  // The lambda captures nothing and takes its arguments by value, so the coroutine stays valid
  // after the reader object is gone.
  readers.normal = [](qint64 profileId, std::optional<qint64> scriptId) -> QCoro::Task<Normal> {
    auto task = ov::database().readApart([profileId, scriptId](SqliteConnection& c) {
      Normal read;
      read.addedRules = RulesDao::queryAddedRules(c, profileId);
      // Without a script id the script stays unset, and no query is made for it.
      if (scriptId) read.script = ScriptsDao::get(c, *scriptId);
      return read;
    });
    Normal read = co_await task;
    co_return read;
  };
  readers.custom = [](qint64 profileId) -> QCoro::Task<Custom> {
    auto task = ov::database().readApart([profileId](SqliteConnection& c) {
      Custom read;
      read.rules = RulesDao::queryProfileRules(c, profileId);
      read.proxyGroups = ProxyGroupsDao::query(c, profileId);
      // Clash providers and app proxies are queried without a profile id: they belong to the app,
      // while rules, groups and dialers belong to the profile.
      read.clashProviders = ClashProvidersDao::query(c);
      read.appProxies = CustomProxiesDao::query(c);
      // Keyed by proxy, so if a proxy has several dialer rows the last one read counts.
      for (const ProxyDialer& d : ProxyDialersDao::query(c, profileId)) read.proxyDialers.insert(d.proxyId, d.target);
      return read;
    });
    Custom read = co_await task;
    co_return read;
  };
  return readers;
}

const Provider<SetupReaders> setupReadersProvider("setupReadersProvider",
                                                  [](Ref&) { return SetupReaders::database(); });

namespace {

// Fills in the database part of a setup state whose other fields are already set. A null profile
// id returns the state unchanged, with no query. The readers are taken by value so that the called
// function object lives in this coroutine's frame through the await.
QCoro::Task<SetupState> readSetupState(SetupReaders readers, SetupState state, std::optional<qint64> scriptId) {
  if (!state.profileId) co_return state;
  if (state.profileType == ProfileType::custom) {
    SetupReaders::Custom read = co_await readers.custom(*state.profileId);
    state.rules = std::move(read.rules);
    state.proxyGroups = std::move(read.proxyGroups);
    state.clashProviders = std::move(read.clashProviders);
    state.appProxies = std::move(read.appProxies);
    state.proxyDialers = std::move(read.proxyDialers);
  } else {
    // The script id is used on this branch alone; a custom profile's script is not read.
    SetupReaders::Normal read = co_await readers.normal(*state.profileId, scriptId);
    state.addedRules = std::move(read.addedRules);
    state.script = std::move(read.script);
    state.profileProviders = {};
  }
  co_return state;
}

}  // namespace

const NotifierProvider<ScriptsList> scriptsProvider("scriptsProvider", Lifetime::keepAlive);

std::optional<QList<Script>> ScriptsList::build(Ref& ref) {
  return follow(ref, [](const CopyStorage& s) { return std::make_unique<Scripts>(*s.database); });
}

namespace {

Json jsonOf(const CoreJsonMap& map) {
  // Starts as an object because a default Json is null, and an empty map must still come out as an
  // empty object.
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key.toStdString()] = value;
  return out;
}

// Asks the core for the outbounds of the profile file and parses them through compute. A failure
// of either step leaves the coroutine as an exception and becomes the error of the future
// provider.
QCoro::Task<ClashConfig> outboundsOf(std::shared_ptr<CoreHandlerInterface> core, QString path) {
  const CoreJsonMap outbounds = co_await core->getProfileOutbounds(path);
  auto task = compute([](Json json) { return ClashConfig::fromJson(json); }, jsonOf(outbounds));
  ClashConfig config = co_await task;
  co_return config;
}

// Lets the custom branch return the same kind of task without asking the core.
QCoro::Task<ClashConfig> noOutbounds() { co_return ClashConfig(); }

// Runs the profile's script over its configuration and parses the result. None means there was
// nothing to run: the id is not in the list, or the script has no content. matchTargetFor relies
// on that difference, since none sends it to the core while a config, even an empty one, does not.
QCoro::Task<std::optional<ClashConfig>> scriptOutboundsOf(QList<Script> scripts, qint64 scriptId,
                                                          std::shared_ptr<CoreHandlerInterface> core, QString path) {
  std::optional<Script> script;
  for (const Script& s : scripts)
    if (s.id == scriptId) script = s;
  if (!script) co_return std::nullopt;
  const std::optional<QString> content = co_await script->content();
  if (!content || content->isEmpty()) co_return std::nullopt;
  const CoreJsonMap config = co_await core->readConfig(path);
  QString evaluated;
  // Only the script's own errors are turned into a message exception. Failures while reading the
  // config or parsing the script's output keep their types.
  try {
    evaluated = co_await evaluateScript(*content, QString::fromStdString(jsonOf(config).dump()));
  } catch (const std::exception& e) {
    throw MessageException(QString::fromUtf8(e.what()));
  }
  auto task = compute([](QString text) { return ClashConfig::fromJson(parseJsonText(text)); }, evaluated);
  std::optional<ClashConfig> outbounds = co_await task;
  co_return outbounds;
}

}  // namespace

// Both the profile and the core handler are read, not watched, so an edited or updated profile
// does not by itself load the outbounds again.
const Family<qint64, FutureProvider<ClashConfig>> clashConfigProvider(
    "clashConfigProvider", [](const qint64& id, QString name) {
      return std::make_unique<FutureProvider<ClashConfig>>(std::move(name), [id](Ref& ref) {
        const auto profile = ref.read(profileProvider(id));
        if (profile && profile->type == ProfileType::custom) return noOutbounds();
        // An id without a stored profile still needs a path, so a blank profile carrying that id
        // supplies it.
        Profile file;
        file.id = id;
        return outboundsOf(ref.read(coreHandlerProvider), (profile ? *profile : file).filePath());
      });
    });

namespace {
// Narrows a profile to the script that applies to it: none for a missing or custom profile, even
// if a script id is stored there. Edits to other fields leave the value equal.
const ProviderFamily<qint64, std::optional<qint64>> profileScriptIdProvider(
    "profileScriptIdProvider", providerMembers<qint64, std::optional<qint64>>([](Ref& ref, const qint64& id) {
      const auto profile = ref.watch(profileProvider(id));
      return profile && profile->type != ProfileType::custom ? profile->scriptId : std::nullopt;
    }));
}  // namespace

const Family<qint64, FutureProvider<std::optional<ClashConfig>>> scriptOutboundsProvider(
    "scriptOutboundsProvider", [](const qint64& id, QString name) {
      // The builder is a plain function that returns a task, not a coroutine itself, so its
      // watches and reads all happen before any asynchronous work starts and `ref` is not used
      // after an await.
      return std::make_unique<FutureProvider<std::optional<ClashConfig>>>(
          std::move(name), [id](Ref& ref) -> QCoro::Task<std::optional<ClashConfig>> {
            const auto scriptId = ref.watch(profileScriptIdProvider(id));
            // The lambda is called on the spot to make a finished task holding none. It returns
            // before the script list is watched, so profiles without a script do not depend on
            // that list.
            if (!scriptId) return []() -> QCoro::Task<std::optional<ClashConfig>> { co_return std::nullopt; }();
            const auto scripts = ref.watch(scriptsProvider);
            // Read for its path alone; the script id watched above already follows the changes
            // that matter here.
            const auto profile = ref.read(profileProvider(id));
            // While the scripts load there is no script to run; the list's arrival rebuilds this.
            return scriptOutboundsOf(scripts.value_or(QList<Script>()), *scriptId, ref.read(coreHandlerProvider),
                                     profile ? profile->filePath() : QString());
          });
    });

namespace {

// The two facts that should make the match target be looked up again: a change of type, or newly
// fetched content. Renaming a profile changes neither.
struct TypeAndUpdate {
  std::optional<ProfileType> type;
  std::optional<qint64> lastUpdateMillis;
  OV_RECORD(TypeAndUpdate, field("type", &TypeAndUpdate::type, kNoJson),
            field("lastUpdateMillis", &TypeAndUpdate::lastUpdateMillis, kNoJson))
};
const ProviderFamily<qint64, TypeAndUpdate> profileTypeAndUpdateProvider(
    "profileTypeAndUpdateProvider", providerMembers<qint64, TypeAndUpdate>([](Ref& ref, const qint64& id) {
      const auto profile = ref.watch(profileProvider(id));
      // An empty type marks a missing profile, while an empty update time with a type set means a
      // profile that was never updated.
      if (!profile) return TypeAndUpdate{};
      return TypeAndUpdate{profile->type, profile->lastUpdateDate
                                              ? std::optional<qint64>(profile->lastUpdateDate->millisecondsSinceEpoch())
                                              : std::nullopt};
    }));

QCoro::Task<std::optional<QString>> noMatchTarget() { co_return std::nullopt; }

// Finds the match target in the script's rules if a script produced a config, and otherwise asks
// the core. Once there is a config its answer is final, even when its rules have no match target.
// An error from the script outbounds is passed on without asking the core.
QCoro::Task<std::optional<QString>> matchTargetFor(SharedFuture<std::optional<ClashConfig>> outbounds,
                                                   std::shared_ptr<CoreHandlerInterface> core, qint64 profileId) {
  const std::optional<ClashConfig> config = co_await outbounds;
  if (config) co_return matchTargetOf(config->rules);
  // The controller refers to the core, so both are kept in this frame until the reading ends: the
  // controller as a local, the core through the shared pointer.
  CoreController controller(*core);
  auto reading = controller.getProfileMatchTarget(profileId);
  std::optional<QString> target = co_await std::move(reading);
  co_return target;
}

}  // namespace

const Family<qint64, FutureProvider<std::optional<QString>>> profileMatchTargetProvider(
    "profileMatchTargetProvider", [](const qint64& id, QString name) {
      return std::make_unique<FutureProvider<std::optional<QString>>>(
          std::move(name), [id](Ref& ref) -> QCoro::Task<std::optional<QString>> {
            const TypeAndUpdate key = ref.watch(profileTypeAndUpdateProvider(id));
            // Custom and missing profiles finish with none, before any script or core work is
            // started.
            if (!key.type || *key.type == ProfileType::custom) return noMatchTarget();
            // The inputs of the script outbounds, not their loading state: their arrival would
            // otherwise ask the core a second time.
            if (ref.watch(profileScriptIdProvider(id))) ref.watch(scriptsProvider);
            // The watches above repeat the inputs of scriptOutboundsProvider. An input added there
            // has to be watched here as well, or this target would stay on the old outbounds.
            auto outbounds = ref.container().future(scriptOutboundsProvider(id));
            return matchTargetFor(std::move(outbounds), ref.read(coreHandlerProvider), id);
          });
    });

// Gathers all that is known without the database, then lets readSetupState add the rest. The
// profile, its overrides and the profile labels are watched; rules, groups and scripts are only
// read, so a change to those rows does not by itself rebuild the state.
const Family<std::optional<qint64>, FutureProvider<SetupState>> setupStateProvider(
    "setupStateProvider", [](const std::optional<qint64>& id, QString name) {
      return std::make_unique<FutureProvider<SetupState>>(std::move(name), [id](Ref& ref) {
        const auto profile = ref.watch(profileProvider(id));
        SetupState state;
        state.profileId = id;
        // For an id without a profile the type and dates keep their defaults, and the app-wide
        // overrides below still apply.
        if (profile) {
          state.profileType = profile->type;
          if (profile->lastUpdateDate) state.profileLastUpdateDate = profile->lastUpdateDate->millisecondsSinceEpoch();
          state.exitTargets = profile->exitTargets;
        }
        state.overrides = ref.watch(profileOverridesProvider(id));
        // The labels are watched for profiles of any type but stored just for custom ones, the
        // type that can refer to other profiles.
        const auto labels = ref.watch(profileProvidersProvider);
        if (state.profileType == ProfileType::custom && profile) state.profileProviders = labels;
        const auto scriptId = profile ? profile->scriptId : std::nullopt;
        return readSetupState(ref.read(setupReadersProvider), std::move(state), scriptId);
      });
    });

// Lists the names already taken by providers of one kind: profile labels for proxies, clash
// provider labels otherwise. While the clash providers are not loaded the set is empty, which
// looks the same as having none. Equal names appear once.
const ProviderFamily<ProviderKind, SelectValue<OrderedSet<QString>>> appProviderNamesProvider(
    "appProviderNamesProvider", providerMembers<ProviderKind, SelectValue<OrderedSet<QString>>>(
                                    [](Ref& ref, const ProviderKind& kind) {
                                      OrderedSet<QString> names;
                                      if (kind == ProviderKind::proxy) {
                                        for (const auto& [label, id] : ref.watch(profileProvidersProvider)) names.insert(label);
                                      } else if (const auto providers = ref.watch(clashProvidersProvider)) {
                                        for (const ClashProvider& p : *providers) names.insert(p.label);
                                      }
                                      return SelectValue<OrderedSet<QString>>{names};
                                    }));

namespace {
// Reduced to a yes or no, so moving between two other pages leaves the value at false and does not
// disturb needUpdateGroupsProvider.
const Provider<bool> onProxiesPageProvider("onProxiesPageProvider", [](Ref& ref) {
  return ref.watch(currentPageLabelProvider) == PageLabel::proxies;
});
// Picks the sort type out of the style settings, so a change to another style field leaves this
// value equal.
const Provider<ProxiesSortType> sortTypeProvider("sortTypeProvider", [](Ref& ref) {
  return ref.watch(proxiesStyleSettingProvider).sortType;
});
}  // namespace

// Combines the three inputs into one value, so a listener is told when the proxies page is entered
// or left, or when the sort number or sort type changes.
const Provider<NeedUpdateGroups> needUpdateGroupsProvider("needUpdateGroupsProvider", [](Ref& ref) {
  return NeedUpdateGroups{ref.watch(onProxiesPageProvider), ref.watch(sortNumProvider), ref.watch(sortTypeProvider)};
});

}  // namespace ov
