#pragma once

// What the app derives from the stored profiles: the profile list as the container holds it, a
// profile by id, the current profile, the labels other profiles serve as proxy providers under,
// a profile's effective overrides, the inputs of a configuration setup of one profile, and the
// record that makes the proxies action rebuild the groups.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/provider.h"
#include "app/enum/proxies_view.h"
#include "app/models/clash_config.h"
#include "app/models/clash_provider.h"
#include "app/models/custom_proxy.h"
#include "app/models/profile.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/script.h"
#include "app/models/state.h"
#include "app/models/state_inputs.h"
#include "app/providers/copy_values.h"
#include "app/providers/state/container.h"

namespace ov {

class Profiles;

// The stored profiles in display order (keep-alive). The profiles copy feeds it
// (`bindProfilesCopy`); tests write it directly.
class ProfilesList final : public ValueNotifier<QList<Profile>> {};
extern const NotifierProvider<ProfilesList> profilesProvider;

// Writes the copy's list into `profilesProvider` now and after every change of the copy; the
// returned subscription ends that.
ProviderSubscription bindProfilesCopy(ProviderContainer& container, Profiles& copy);

extern const ProviderFamily<std::optional<qint64>, std::optional<Profile>> profileProvider;
extern const Provider<std::optional<Profile>> currentProfileProvider;
extern const Provider<ProfilesState> profilesStateProvider;
// Label (trimmed, else the default label) to id of every profile that is not custom; a later
// namesake wins and keeps the first position.
extern const Provider<OrderedMap<QString, qint64>> profileProvidersProvider;
extern const ProviderFamily<std::optional<qint64>, ProfileOverrides> profileOverridesProvider;

// The database reads behind a setup state; tests put fakes in.
struct SetupReaders {
  struct Normal {
    QList<Rule> addedRules;
    std::optional<Script> script;
  };
  struct Custom {
    QList<CustomProxy> appProxies;
    QList<ClashProvider> clashProviders;
    OrderedMap<qint64, QString> proxyDialers;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
  };
  std::function<QCoro::Task<Normal>(qint64 profileId, std::optional<qint64> scriptId)> normal;
  std::function<QCoro::Task<Custom>(qint64 profileId)> custom;

  // Each reads apart from the writer, through the app's database.
  static SetupReaders database();
};
extern const Provider<SetupReaders> setupReadersProvider;

// The inputs of a setup of that profile; the tables are read when it is built, not watched.
extern const Family<std::optional<qint64>, FutureProvider<SetupState>> setupStateProvider;

// The stored rule providers in their order; absent while they load.
class ClashProvidersList final : public ValueNotifier<std::optional<QList<ClashProvider>>> {};
extern const NotifierProvider<ClashProvidersList> clashProvidersProvider;

// The stored scripts in their order; absent while they load.
class ScriptsList final : public FollowedCopyValue<Scripts, QList<Script>> {
 public:
  std::optional<QList<Script>> build(Ref& ref) override;
};
extern const NotifierProvider<ScriptsList> scriptsProvider;

// A profile's outbounds as the core parsed them (read once, not watched); empty lists for a
// custom profile, without asking the core.
extern const Family<qint64, FutureProvider<ClashConfig>> clashConfigProvider;
// The configuration the profile's attached script makes of the profile's configuration, run in
// the native library's sandboxed script engine; absent without a script or with an empty one.
// A script that fails fails this with its error text; never retried.
extern const Family<qint64, FutureProvider<std::optional<ClashConfig>>> scriptOutboundsProvider;

// The target of the profile's last MATCH rule: from its script's outbounds when it has a script,
// else from the core's reading of its file; absent for a custom profile or none. Recomputed when
// the profile's type or update time changes, or its script outbounds; never retried.
extern const Family<qint64, FutureProvider<std::optional<QString>>> profileMatchTargetProvider;

// The names a custom profile's editors offer: profile labels for proxy providers, the labels of
// the stored rule providers for rule sets (none while they load).
extern const ProviderFamily<ProviderKind, SelectValue<OrderedSet<QString>>> appProviderNamesProvider;

struct NeedUpdateGroups {
  bool isProxies = false;
  qint64 sortNum = 0;
  ProxiesSortType sortType = ProxiesSortType::none;
  OV_RECORD(NeedUpdateGroups, field("isProxies", &NeedUpdateGroups::isProxies, kNoJson),
            field("sortNum", &NeedUpdateGroups::sortNum, kNoJson),
            field("sortType", &NeedUpdateGroups::sortType, kNoJson))
};
extern const Provider<NeedUpdateGroups> needUpdateGroupsProvider;

// The overrides a profile is set up with: a custom profile's own with the app's TUN override
// laid under them; for any other (or no) profile, the app-wide DNS override (restricted to the
// keys a profile of the core's own may take) and TUN override, with NTP, sniffer and providers
// at their defaults.
ProfileOverrides effectiveOverrides(const std::optional<Profile>& profile, const PatchClashConfig& patch);

}  // namespace ov
