/*
 * Holds the texts, number conversions and takeover note that the TUN override pages share. Number
 * lists are edited as texts, so entries are first checked, then parsed for the model, and turned
 * back into texts for display. The functions keep no state beyond one constant list of keys.
 */
#include "app/features/tun/tun_keys.h"

#include "app/common/overrides/override_checks.h"

namespace ov {

namespace {
using T = TunOverrideKey;
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const QList<TunOverrideKey>& offeredTunOverrideKeys() {
  static const QList<TunOverrideKey> keys{T::mtu,       T::congestionController, T::strictRoute, T::routeAddress,
                                          T::routeExcludeAddress, T::dnsHijack,  T::udpTimeout,
                                          T::disableIcmpForwarding};
  return keys;
}

// Names more keys than are offered for adding, since an entry already present still needs a label.
// The switch has no default, which lets a compiler warn about a missing key; a value outside the
// cases falls back to its key text.
QString tunKeyLabel(TunOverrideKey key, const AppLocalizations& m) {
  switch (key) {
    case T::mtu: return QStringLiteral("MTU");
    case T::congestionController: return m.congestionController();
    case T::strictRoute: return m.strictRoute();
    case T::routeAddress: return m.routeAddress();
    case T::routeExcludeAddress: return m.routeExcludeAddress();
    case T::dnsHijack: return m.dnsHijacking();
    case T::udpTimeout: return m.udpTimeout();
    case T::disableIcmpForwarding: return m.disableIcmpForwarding();
    case T::gso: return QStringLiteral("GSO");
    case T::includeInterface: return m.includeInterface();
    case T::excludeInterface: return m.excludeInterface();
    case T::includeUid: return m.includeUid();
    case T::excludeUid: return m.excludeUid();
    case T::excludeSrcPort: return m.excludeSrcPort();
    case T::excludeDstPort: return m.excludeDstPort();
  }
  return keyText(key);
}

// None means the key has no help text, as for the MTU, which callers can tell apart from an empty
// text.
std::optional<QString> tunKeyDescription(TunOverrideKey key, const AppLocalizations& m) {
  switch (key) {
    case T::congestionController: return m.congestionControllerDesc();
    case T::strictRoute: return m.strictRouteDesc();
    case T::dnsHijack: return m.dnsHijackDesc();
    case T::udpTimeout: return m.udpTimeoutDesc();
    case T::disableIcmpForwarding: return m.disableIcmpForwardingDesc();
    case T::includeInterface: return m.includeInterfaceDesc();
    default: return std::nullopt;
  }
}

ValidationResult validateTunNumberEntry(const QString& entry, const QString& label, qint64 min, qint64 max,
                                        const AppLocalizations& m) {
  return overrideNumberIssue(entry, label, min, max, m);
}

QList<qint64> tunNumbersOf(const QList<QString>& entries) {
  QList<qint64> out;
  out.reserve(entries.size());
  // Qt's conversion gives 0 for text that is no number, which would pass for a real user ID, hence
  // the check beforehand. " 443 " becomes 443.
  for (const QString& e : entries) out.append(e.trimmed().toLongLong());
  return out;
}

QList<QString> tunNumberTexts(const QList<qint64>& numbers) {
  QList<QString> out;
  out.reserve(numbers.size());
  for (qint64 n : numbers) out.append(QString::number(n));
  return out;
}

QList<QString> tunTakeoverNotes(const QList<TunOverrideKey>& keys, const MitmTakeover& takeover,
                                const AppLocalizations& m) {
  if (!keys.contains(T::routeExcludeAddress)) return {};
  // A null pointer here means that no module claims the route-exclude list; otherwise it points to
  // the text put into the note.
  const QString* module = takeover.keys.find(MitmNetworkKey::routeExcludeAddress);
  if (!module) return {};
  return {tunKeyLabel(T::routeExcludeAddress, m) + QStringLiteral(": ") + m.mitmChangeReplacedBy(*module)};
}

}  // namespace ov
