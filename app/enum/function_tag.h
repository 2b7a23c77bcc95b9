#pragma once

#include "app/common/record.h"

#include <QString>

namespace ov {

// Names the debounced and throttled call sites of the app (keys of debouncer and throttler).
enum class FunctionTag {
    applyProfile,
    updateGroups,
    loadedProvider,
    updateDelay,
    networkChange,
    savePreferences,
    suspend,
    updateConfig,
    autoLaunch,
    dialerLoopNotifier,
    coreErrorNotifier,
    changeProxy,
    requests,
    dnsQueries,
};

template<>
struct EnumTraits<FunctionTag> {
    static constexpr std::string_view typeName = "FunctionTag";
    static constexpr std::array<EnumEntry<FunctionTag>, 14> entries{{
        {FunctionTag::applyProfile, "applyProfile", "applyProfile"},
        {FunctionTag::updateGroups, "updateGroups", "updateGroups"},
        {FunctionTag::loadedProvider, "loadedProvider", "loadedProvider"},
        {FunctionTag::updateDelay, "updateDelay", "updateDelay"},
        {FunctionTag::networkChange, "networkChange", "networkChange"},
        {FunctionTag::savePreferences, "savePreferences", "savePreferences"},
        {FunctionTag::suspend, "suspend", "suspend"},
        {FunctionTag::updateConfig, "updateConfig", "updateConfig"},
        {FunctionTag::autoLaunch, "autoLaunch", "autoLaunch"},
        {FunctionTag::dialerLoopNotifier, "dialerLoopNotifier", "dialerLoopNotifier"},
        {FunctionTag::coreErrorNotifier, "coreErrorNotifier", "coreErrorNotifier"},
        {FunctionTag::changeProxy, "changeProxy", "changeProxy"},
        {FunctionTag::requests, "requests", "requests"},
        {FunctionTag::dnsQueries, "dnsQueries", "dnsQueries"},
    }};
};

// Text form: "FunctionTag." and the value's name, such as "FunctionTag.updateGroups".
inline QString toString(FunctionTag tag) { return QStringLiteral("FunctionTag.") + enumName(tag); }

}  // namespace ov
