#pragma once

// Keys of debouncers, throttlers, shared queries and loading indicators.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The key of a process-wide debouncer or throttler.
enum class FunctionTag {
  applyProfile, autoLaunch, changeProxy, coreErrorNotifier, dialerLoopNotifier, dnsQueries,
  loadedProvider, networkChange, requests, savePreferences, suspend, updateConfig, updateDelay,
  updateGroups
};

// The key of a shared query.
enum class QueryTag { proxies };

// The key of a loading indicator.
enum class LoadingTag {
  profiles, proxies, ruleProviders, scripts, iconSets, mitm, checkUpdate, backup_restore
};

template <>
struct EnumTraits<FunctionTag> {
  static constexpr std::string_view typeName = "FunctionTag";
  static constexpr std::array<EnumEntry<FunctionTag>, 14> entries{{
      {FunctionTag::applyProfile, "applyProfile", "applyProfile"},
      {FunctionTag::autoLaunch, "autoLaunch", "autoLaunch"},
      {FunctionTag::changeProxy, "changeProxy", "changeProxy"},
      {FunctionTag::coreErrorNotifier, "coreErrorNotifier", "coreErrorNotifier"},
      {FunctionTag::dialerLoopNotifier, "dialerLoopNotifier", "dialerLoopNotifier"},
      {FunctionTag::dnsQueries, "dnsQueries", "dnsQueries"},
      {FunctionTag::loadedProvider, "loadedProvider", "loadedProvider"},
      {FunctionTag::networkChange, "networkChange", "networkChange"},
      {FunctionTag::requests, "requests", "requests"},
      {FunctionTag::savePreferences, "savePreferences", "savePreferences"},
      {FunctionTag::suspend, "suspend", "suspend"},
      {FunctionTag::updateConfig, "updateConfig", "updateConfig"},
      {FunctionTag::updateDelay, "updateDelay", "updateDelay"},
      {FunctionTag::updateGroups, "updateGroups", "updateGroups"}}};
};

template <>
struct EnumTraits<QueryTag> {
  static constexpr std::string_view typeName = "QueryTag";
  static constexpr std::array<EnumEntry<QueryTag>, 1> entries{{
      {QueryTag::proxies, "proxies", "proxies"}}};
};

template <>
struct EnumTraits<LoadingTag> {
  static constexpr std::string_view typeName = "LoadingTag";
  static constexpr std::array<EnumEntry<LoadingTag>, 8> entries{{
      {LoadingTag::profiles, "profiles", "profiles"},
      {LoadingTag::proxies, "proxies", "proxies"},
      {LoadingTag::ruleProviders, "ruleProviders", "ruleProviders"},
      {LoadingTag::scripts, "scripts", "scripts"},
      {LoadingTag::iconSets, "iconSets", "iconSets"},
      {LoadingTag::mitm, "mitm", "mitm"},
      {LoadingTag::checkUpdate, "checkUpdate", "checkUpdate"},
      {LoadingTag::backup_restore, "backup_restore", "backup_restore"}}};
};

}  // namespace ov
