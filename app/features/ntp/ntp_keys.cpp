#include "app/features/ntp/ntp_keys.h"

namespace ov {

QString ntpKeyLabel(NtpOverrideKey key, const AppLocalizations& m) {
  switch (key) {
    case NtpOverrideKey::enable: return m.status();
    case NtpOverrideKey::server: return m.server();
    case NtpOverrideKey::port: return m.port();
    case NtpOverrideKey::interval: return m.ntpInterval();
    case NtpOverrideKey::dialerProxy: return m.dialerProxy();
    case NtpOverrideKey::writeToSystem: return m.writeToSystem();
  }
  return keyText(key);
}

std::optional<QString> ntpKeyDescription(NtpOverrideKey key, const AppLocalizations& m) {
  if (key == NtpOverrideKey::writeToSystem) return m.writeToSystemDesc();
  return std::nullopt;
}

QList<QString> ntpCoreNotes(const QList<NtpOverrideKey>& keys, const AppLocalizations& m) {
  if (!keys.contains(NtpOverrideKey::writeToSystem)) return {};
  return {ntpKeyLabel(NtpOverrideKey::writeToSystem, m) + QStringLiteral(": ") + m.writeToSystemCoreNote()};
}

}  // namespace ov
