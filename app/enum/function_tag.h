#pragma once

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

// The value's name, such as "updateGroups".
QString functionTagName(FunctionTag tag);
// Text form: "FunctionTag." and the name.
QString toString(FunctionTag tag);

}  // namespace ov
