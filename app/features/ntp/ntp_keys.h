#pragma once

// What the NTP page shows of each NTP override key: its name, its help text and what the core
// does not carry out.

#include <QList>
#include <QString>

#include <optional>

#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"

namespace ov {

QString ntpKeyLabel(NtpOverrideKey key, const AppLocalizations& messages);
// Only "Write to system" has one.
std::optional<QString> ntpKeyDescription(NtpOverrideKey key, const AppLocalizations& messages);
// The footer line for the one key the core refuses, "Write to system", when `keys` holds it: its
// label, ": " and why; nothing otherwise.
QList<QString> ntpCoreNotes(const QList<NtpOverrideKey>& keys, const AppLocalizations& messages);

}  // namespace ov
