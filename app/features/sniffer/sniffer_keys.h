#pragma once

// What the sniffer page shows of each sniffer override key (its name, its group, its help text),
// the three destination choices of a sniffed protocol and the summary of a protocol's ports.

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "app/enum/override_key.h"
#include "app/l10n/l10n.h"

namespace ov {

// The protocol keys show the protocol's name ("HTTP"), the same in every language.
QString snifferKeyLabel(SnifferOverrideKey key, const AppLocalizations& messages);
// "Protocols" for the protocol keys, "Options" for the rest.
QString snifferKeyGroup(SnifferOverrideKey key, const AppLocalizations& messages);
// Only "Force domains" has one.
std::optional<QString> snifferKeyDescription(SnifferOverrideKey key, const AppLocalizations& messages);
bool isSniffProtocolKey(SnifferOverrideKey key);

// "Default" for no ports, else the number of entries ("1 item", "3 items").
QString sniffPortsText(const AppLocalizations& messages, const QList<QString>& ports);

// Whether a protocol overrides the destination: unset (the section's choice), on or off.
enum class SniffDestination { inherit, enabled, disabled };
inline constexpr std::array kSniffDestinations{SniffDestination::inherit, SniffDestination::enabled,
                                               SniffDestination::disabled};
std::optional<bool> sniffDestinationValue(SniffDestination destination);
SniffDestination sniffDestinationOf(std::optional<bool> overrideDest);
QString sniffDestinationLabel(SniffDestination destination, const AppLocalizations& messages);

}  // namespace ov
