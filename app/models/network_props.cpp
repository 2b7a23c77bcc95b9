#include "app/models/network_props.h"

#include "app/common/snowflake.h"
#include "app/models/json_read.h"
#include "app/models/protected_password.h"

namespace ov {

const QList<QString>& defaultBypassDomain() {
  static const QList<QString> list = [] {
    // System services of the desktop that keep working when the proxy is down.
    QList<QString> out{QStringLiteral("*.windowsupdate.com"),
                       QStringLiteral("*.microsoft.com"),
                       QStringLiteral("*.apple.com"),
                       QStringLiteral("*.icloud.com"),
                       QStringLiteral("time.windows.com"),
                       QStringLiteral("localhost"),
                       QStringLiteral("*.local"),
                       QStringLiteral("127.*"),
                       QStringLiteral("10.*")};
    for (int i = 16; i <= 31; ++i) out.append(QStringLiteral("172.%1.*").arg(i));
    out.append(QStringLiteral("192.168.*"));
    return out;
  }();
  return list;
}

const QString& defaultPacScript() {
  static const QString script = QStringLiteral(
      "function FindProxyForURL(url, host) {\n"
      "  if (isPlainHostName(host)) {\n"
      "    return \"DIRECT\";\n"
      "  }\n"
      "  return \"PROXY 127.0.0.1:%mixed-port%; SOCKS5 127.0.0.1:%mixed-port%; DIRECT\";\n"
      "}\n");
  return script;
}

AuthenticationProps AuthenticationProps::fromJson(const Json& json) {
  detail::requireObject(json);
  AuthenticationProps props;
  props.enable = detail::readKey<bool>(json, "enable", false);
  props.username = detail::readKey<QString>(json, "username", {});
  const StoredPassword stored = readStoredPassword(json, /*allowScrambled=*/false);
  props.password = stored.password;
  props.lockedPassword = stored.locked;
  return props;
}

Json AuthenticationProps::toJson() const {
  Json out = Json::object();
  out["enable"] = enable;
  out["username"] = toUtf8(username);
  out["protectedPassword"] = toUtf8(storedPasswordText(password, lockedPassword));
  return out;
}

QString AuthenticationProps::toText() const {
  return QStringLiteral("AuthenticationProps(enable: %1, username: %2, password: ***)")
      .arg(textOf(enable), username);
}

AuthenticationProps AuthenticationProps::withPassword(const QString& newPassword) const {
  AuthenticationProps out = *this;
  out.password = newPassword;
  out.lockedPassword.clear();
  return out;
}

QList<QString> AuthenticationProps::credentials() const {
  if (!enable || username.isEmpty()) return {};
  if (!password.isEmpty()) return {username + u':' + password};
  static const QString lockout = generateRandomSecret(32);
  return {username + u':' + lockout};
}

}  // namespace ov
