/*
 * Turns sniffer override keys, port lists and destination choices into the texts the sniffer page
 * shows. A key that has a parent counts as a protocol key, and that alone decides its group. The
 * destination choice converts to an optional bool and back, with none standing for inherit.
 */
#include "app/features/sniffer/sniffer_keys.h"

namespace ov {

namespace {
using S = SnifferOverrideKey;
}

bool isSniffProtocolKey(SnifferOverrideKey key) { return keyParent(key).has_value(); }

QString snifferKeyLabel(SnifferOverrideKey key, const AppLocalizations& m) {
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // key; until it gets a case here, it shows its keyText.
  switch (key) {
    case S::enable: return m.status();
    case S::overrideDest: return m.overrideDestination();
    case S::forceDnsMapping: return m.forceDnsMapping();
    case S::parsePureIp: return m.parsePureIp();
    case S::forceDomain: return m.forceDomain();
    case S::skipDomain: return m.skipDomain();
    case S::skipSrcAddress: return m.skipSrcAddress();
    case S::skipDstAddress: return m.skipDstAddress();
    case S::sniffHttp:
    case S::sniffTls:
    case S::sniffQuic: return keyField(key);
  }
  return keyText(key);
}

QString snifferKeyGroup(SnifferOverrideKey key, const AppLocalizations& m) {
  return isSniffProtocolKey(key) ? m.sniffProtocols() : m.options();
}

std::optional<QString> snifferKeyDescription(SnifferOverrideKey key, const AppLocalizations& m) {
  if (key == S::forceDomain) return m.forceDomainDesc();
  return std::nullopt;
}

QString sniffPortsText(const AppLocalizations& m, const QList<QString>& ports) {
  return ports.isEmpty() ? m.defaultText() : m.itemsCount(ports.size());
}

std::optional<bool> sniffDestinationValue(SniffDestination destination) {
  switch (destination) {
    case SniffDestination::enabled: return true;
    case SniffDestination::disabled: return false;
    case SniffDestination::inherit: break;
  }
  return std::nullopt;
}

SniffDestination sniffDestinationOf(std::optional<bool> overrideDest) {
  // Inverts sniffDestinationValue by trying each choice, so the mapping is written down only once.
  // For false, inherit gives none and enabled gives true, neither of which matches, and disabled
  // is returned.
  for (SniffDestination d : kSniffDestinations)
    if (sniffDestinationValue(d) == overrideDest) return d;
  // Not reached while the array holds all three choices, since they cover none, true and false.
  return SniffDestination::inherit;
}

QString sniffDestinationLabel(SniffDestination destination, const AppLocalizations& m) {
  switch (destination) {
    case SniffDestination::enabled: return m.enabled();
    case SniffDestination::disabled: return m.disabled();
    case SniffDestination::inherit: break;
  }
  return m.defaultText();
}

}  // namespace ov
