#pragma once

// What the NTP page shows of each NTP override key: its name and its help text.

#include <QString>

#include <optional>

#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"

namespace ov {

QString ntpKeyLabel(NtpOverrideKey key, const AppLocalizations& messages);
// Only "Write to system" has one.
std::optional<QString> ntpKeyDescription(NtpOverrideKey key, const AppLocalizations& messages);

}  // namespace ov
