#pragma once

// The general core options a user can force for every profile: the test URL, unified delay, TCP
// concurrency, IPv6 and the geodata loader. Their section record is the whole settings patch with
// its general override keys.

#include <QList>
#include <QString>

#include <optional>

#include "app/enum/override_key.h"
#include "app/common/overrides/override_target.h"
#include "app/l10n/l10n.h"
#include "app/models/patch_clash_config.h"

namespace ov {

using GeneralOverrideRecord = OverrideRecord<GeneralOverrideKey, PatchClashConfig>;

// Every key, in declared order.
QList<GeneralOverrideKey> generalOverrideKeys();
// "IPv6" in every language; the others from the message table.
QString generalOverrideLabel(GeneralOverrideKey key, const AppLocalizations& messages);
// Only IPv6 has one.
std::optional<QString> generalOverrideDescription(GeneralOverrideKey key, const AppLocalizations& messages);

GeneralOverrideRecord generalOverridesOf(const PatchClashConfig& patch);
// The record's model with its key set; the patch passed in is not used, the model is a whole patch.
PatchClashConfig withGeneralOverrides(const PatchClashConfig& patch, const GeneralOverrideRecord& record);

// Nothing for a web URL (http, https or ftp with a host), else "Test URL must be a URL".
std::optional<QString> validateTestUrl(const std::optional<QString>& text, const AppLocalizations& messages);

// The geodata loader as the switch shows it: on while it is `memconservative`.
bool geoLowMemory(const PatchClashConfig& patch);
PatchClashConfig withGeoLowMemory(const PatchClashConfig& patch, bool on);

}  // namespace ov
