#include "app/features/general/general_settings.h"

#include "app/common/snowflake.h"

namespace ov {

const QList<qint64>& delayTestTimeoutOptions() {
  static const QList<qint64> options{500, 1000, 2000, 5000, 8000};
  return options;
}

QString delayTestTimeoutText(qint64 milliseconds) { return QString::number(milliseconds) + QStringLiteral(" ms"); }

PatchClashConfig withExternalController(const PatchClashConfig& patch, bool open) {
  PatchClashConfig out = patch;
  out.externalController = open ? ExternalControllerStatus::open : ExternalControllerStatus::close;
  return out.ensureControllerSecret();
}

AuthenticationProps withAuthenticationEnabled(const AuthenticationProps& authentication, bool enable) {
  AuthenticationProps out = authentication;
  out.enable = enable;
  if (enable && out.username.isEmpty()) {
    out.username = generateRandomSecret(4);
    out = out.withPassword(generateRandomSecret(8));
  }
  return out;
}

std::optional<QString> normalizedAccount(const QString& text) { return text.trimmed().remove(u':'); }

bool alwaysFindsProcess(const PatchClashConfig& patch) { return patch.findProcessMode == FindProcessMode::always; }

PatchClashConfig withAlwaysFindProcess(const PatchClashConfig& patch, bool always) {
  PatchClashConfig out = patch;
  out.findProcessMode = always ? FindProcessMode::always : FindProcessMode::strict;
  return out;
}

QString connectionFooter(const AppLocalizations& m) {
  return m.autoCloseConnections() + QStringLiteral(": ") + m.autoCloseConnectionsCoreNote();
}

QList<InputPair> hostPairsOf(const OrderedMap<QString, QString>& hosts) {
  QList<InputPair> pairs;
  for (const auto& [host, address] : hosts) pairs.append({host, address});
  return pairs;
}

OrderedMap<QString, QString> hostsOfPairs(const QList<InputPair>& pairs) {
  OrderedMap<QString, QString> hosts;
  for (const InputPair& pair : pairs) hosts.insert(pair.first, pair.second);
  return hosts;
}

}  // namespace ov
