#pragma once

// The inputs of the app's main road and its bulk imports: what a configuration setup of one
// profile depends on (SetupState), the copy handed to the background build of the final
// configuration (MakeRealProfileState), a MITM module's text for its parser (MitmModuleSource),
// and the settings and rows carried in by a migration or a restore (MigrationData).
//
// Plain values only, so that they cross into a worker by copy. Equality is the generated one;
// for SetupState it decides whether a setup was already applied, so every field counts.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"
#include "app/common/record.h"
#include "app/enum/profile.h"
#include "app/models/clash_provider.h"
#include "app/models/custom_proxy.h"
#include "app/models/mitm_module.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_dialer.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/script.h"

namespace ov {

struct MitmModuleSource {
  QString content;                         // the module file's text
  OrderedMap<QString, QString> arguments;  // the user's argument values
  OrderedMap<QString, QString> resources;  // resource key to stored file name

  OV_RECORD(MitmModuleSource, field("content", &MitmModuleSource::content),
            field("arguments", &MitmModuleSource::arguments),
            field("resources", &MitmModuleSource::resources))
};

struct SetupState {
  std::optional<qint64> profileId;
  std::optional<qint64> profileLastUpdateDate;  // milliseconds since the epoch
  ProfileType profileType = ProfileType::file;
  QList<Rule> rules;               // custom profiles
  QList<ProxyGroup> proxyGroups;   // custom profiles
  QList<Rule> addedRules;          // file and url profiles
  std::optional<Script> script;    // file and url profiles
  ProfileOverrides overrides;
  QList<ClashProvider> clashProviders;           // custom profiles: every stored provider
  OrderedMap<QString, qint64> profileProviders;  // custom profiles: label to id of other profiles
  QList<CustomProxy> appProxies;                 // custom profiles
  OrderedMap<qint64, QString> proxyDialers;      // custom profiles: proxy id to target
  OrderedMap<QString, QString> exitTargets;
  QList<MitmModuleSource> mitmModules;           // never filled by the builder

  OV_RECORD(SetupState, field("profileId", &SetupState::profileId),
            field("profileLastUpdateDate", &SetupState::profileLastUpdateDate),
            field("profileType", &SetupState::profileType), field("rules", &SetupState::rules),
            field("proxyGroups", &SetupState::proxyGroups), field("addedRules", &SetupState::addedRules),
            field("script", &SetupState::script), field("overrides", &SetupState::overrides),
            field("clashProviders", &SetupState::clashProviders),
            field("profileProviders", &SetupState::profileProviders),
            field("appProxies", &SetupState::appProxies), field("proxyDialers", &SetupState::proxyDialers),
            field("exitTargets", &SetupState::exitTargets), field("mitmModules", &SetupState::mitmModules))

  QString toText() const;
};

struct MakeRealProfileState {
  QString profilesPath;
  qint64 profileId = 0;
  Json rawConfig = Json::object();  // the configuration the build starts from
  PatchClashConfig realPatchConfig;
  ProfileOverrides overrides;
  bool bypassPrivateRoute = false;
  bool appendSystemDns = false;
  QList<ProxyGroup> proxyGroups;
  QList<Rule> rules;
  QList<Rule> addedRules;
  QString defaultUA;
  QList<QString> authentication;  // "user:password" credentials: shown as "***"
  OrderedMap<QString, Json> injectedProxyProviders;
  OrderedMap<QString, Json> injectedRuleProviders;
  OrderedMap<QString, QString> exitTargets;
  std::optional<OrderedSet<QString>> outboundNames;
  std::optional<QString> defaultExitTarget;
  bool safeMode = false;
  QList<MitmModuleSource> mitmModules;

  OV_RECORD(MakeRealProfileState, field("profilesPath", &MakeRealProfileState::profilesPath),
            field("profileId", &MakeRealProfileState::profileId),
            field("rawConfig", &MakeRealProfileState::rawConfig),
            field("realPatchConfig", &MakeRealProfileState::realPatchConfig),
            field("overrides", &MakeRealProfileState::overrides),
            field("bypassPrivateRoute", &MakeRealProfileState::bypassPrivateRoute),
            field("appendSystemDns", &MakeRealProfileState::appendSystemDns),
            field("proxyGroups", &MakeRealProfileState::proxyGroups),
            field("rules", &MakeRealProfileState::rules),
            field("addedRules", &MakeRealProfileState::addedRules),
            field("defaultUA", &MakeRealProfileState::defaultUA),
            field("authentication", "authentication", &MakeRealProfileState::authentication, kSecret),
            field("injectedProxyProviders", &MakeRealProfileState::injectedProxyProviders),
            field("injectedRuleProviders", &MakeRealProfileState::injectedRuleProviders),
            field("exitTargets", &MakeRealProfileState::exitTargets),
            field("outboundNames", &MakeRealProfileState::outboundNames),
            field("defaultExitTarget", &MakeRealProfileState::defaultExitTarget),
            field("safeMode", &MakeRealProfileState::safeMode),
            field("mitmModules", &MakeRealProfileState::mitmModules))
};

struct MigrationData {
  std::optional<Json> configMap;  // the app settings document to take over
  QList<Rule> rules;
  QList<Script> scripts;
  QList<Profile> profiles;
  QList<DisabledRule> disabledRules;
  QList<ProxyGroup> proxyGroups;
  QList<ClashProvider> clashProviders;
  QList<CustomProxy> customProxies;
  QList<ProxyDialer> proxyDialers;
  QList<MitmModule> mitmModules;

  OV_RECORD(MigrationData, field("configMap", &MigrationData::configMap), field("rules", &MigrationData::rules),
            field("scripts", &MigrationData::scripts), field("profiles", &MigrationData::profiles),
            field("disabledRules", &MigrationData::disabledRules),
            field("proxyGroups", &MigrationData::proxyGroups),
            field("clashProviders", &MigrationData::clashProviders),
            field("customProxies", &MigrationData::customProxies),
            field("proxyDialers", &MigrationData::proxyDialers), field("mitmModules", &MigrationData::mitmModules))

  QString toText() const;
};

}  // namespace ov
