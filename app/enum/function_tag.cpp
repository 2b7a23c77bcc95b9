#include "app/enum/function_tag.h"

namespace ov {

QString functionTagName(FunctionTag tag) {
    switch (tag) {
    case FunctionTag::applyProfile: return QStringLiteral("applyProfile");
    case FunctionTag::updateGroups: return QStringLiteral("updateGroups");
    case FunctionTag::loadedProvider: return QStringLiteral("loadedProvider");
    case FunctionTag::updateDelay: return QStringLiteral("updateDelay");
    case FunctionTag::networkChange: return QStringLiteral("networkChange");
    case FunctionTag::savePreferences: return QStringLiteral("savePreferences");
    case FunctionTag::suspend: return QStringLiteral("suspend");
    case FunctionTag::updateConfig: return QStringLiteral("updateConfig");
    case FunctionTag::autoLaunch: return QStringLiteral("autoLaunch");
    case FunctionTag::dialerLoopNotifier: return QStringLiteral("dialerLoopNotifier");
    case FunctionTag::coreErrorNotifier: return QStringLiteral("coreErrorNotifier");
    case FunctionTag::changeProxy: return QStringLiteral("changeProxy");
    case FunctionTag::requests: return QStringLiteral("requests");
    case FunctionTag::dnsQueries: return QStringLiteral("dnsQueries");
    }
    return QString::number(static_cast<int>(tag));
}

QString toString(FunctionTag tag) { return QStringLiteral("FunctionTag.") + functionTagName(tag); }

}  // namespace ov
