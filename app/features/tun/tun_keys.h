#pragma once

// What the TUN override pages show of each TUN key: its name, its help text, the keys offered
// for adding, the check of the number-list entries, and the footer line for a route-exclude list
// that a running MITM module takes over.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/validators/validators.h"
#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"
#include "app/providers/mitm.h"

namespace ov {

// The longest "udp-timeout" the core takes: a day, in seconds.
inline constexpr qint64 kTunUdpTimeoutMax = 86400;

// The keys offered for adding, in enumeration order: the core reads every other key too, but
// GSO, the interface lists and the user-ID and port lists are kept only for entries that reach a
// key set another way.
const QList<TunOverrideKey>& offeredTunOverrideKeys();

QString tunKeyLabel(TunOverrideKey key, const AppLocalizations& messages);
std::optional<QString> tunKeyDescription(TunOverrideKey key, const AppLocalizations& messages);

// One entry of a number list ("Included user IDs", "Excluded source ports"): trimmed, an integer
// from min to max, both inclusive.
ValidationResult validateTunNumberEntry(const QString& entry, const QString& label, qint64 min, qint64 max,
                                        const AppLocalizations& messages);
// The number-list entries as the model keeps them; entries have passed validateTunNumberEntry.
QList<qint64> tunNumbersOf(const QList<QString>& entries);
QList<QString> tunNumberTexts(const QList<qint64>& numbers);

// The section's note when `keys` show the route-exclude list and a module claims it.
QList<QString> tunTakeoverNotes(const QList<TunOverrideKey>& keys, const MitmTakeover& takeover,
                                const AppLocalizations& messages);

}  // namespace ov
